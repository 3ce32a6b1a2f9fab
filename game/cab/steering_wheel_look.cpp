// SteeringWheelLook: the spokes follow the wheel control's angle each frame.
#include "game/cab/steering_wheel_look.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <string>

#include "engine/ui/widgets.h"
#include "engine/vehicle/vehicle_controls.h"

namespace game {

void SteeringWheelLook::LateUpdate() {
  const auto* wheel = gameObject().GetComponent<engine::SteeringWheelControl>();
  const auto* own = gameObject().GetComponent<engine::RectTransform>();
  if (!wheel || !own) return;
  const float size = std::min(own->sizeDelta.x, own->sizeDelta.y);
  for (const auto& child : gameObject().children()) {
    // "Spoke_<degrees from the top>_<k>": the k-th dot out from the hub along that spoke.
    const std::string& name = child->name();
    if (name.rfind("Spoke_", 0) != 0) continue;
    const auto split = name.find('_', 6);
    if (split == std::string::npos) continue;
    const float offset = float(std::atof(name.substr(6, split - 6).c_str()));
    const int k = std::atoi(name.c_str() + split + 1);
    auto* rt = child->GetComponent<engine::RectTransform>();
    if (!rt) continue;
    const float a = (wheel->angle() + offset) * 3.14159265f / 180.0f;
    const float r = size * spokeStep * float(k + 1);
    rt->anchoredPosition = {std::sin(a) * r, -std::cos(a) * r};
  }
}

}  // namespace game
