// MiniMapRoads: a pool of small images, laid out afresh every frame.
#include "game/world/minimap_roads.h"

#include <algorithm>
#include <cmath>

#include "engine/core/world.h"
#include "engine/render_components/scene_components.h"
#include "engine/ui/widgets.h"

namespace game {

void MiniMapRoads::Awake() {
  const int n = std::clamp(maxDots, 0, 2000);
  for (int i = 0; i < n; ++i) {
    engine::GameObject& dot = world().CreateGameObject("Dot", &gameObject());
    auto& rt = dot.AddComponent<engine::RectTransform>();
    rt.anchorMin = rt.anchorMax = rt.pivot = {0.5f, 0.5f};
    rt.sizeDelta = {dotSize, dotSize};
    dot.AddComponent<engine::Image>().raycastTarget = false;
    dot.SetActive(false);
    dots_.emplace_back(&dot);
  }
}

bool MiniMapRoads::Place(glm::vec2 point, const engine::Color& color) {
  if (std::abs(point.x) > 0.97f || std::abs(point.y) > 0.97f) return true;  // off the map: skipped
  if (used_ >= dots_.size()) return false;
  engine::GameObject* dot = dots_[used_].Get();
  if (!dot) return false;
  const auto* own = gameObject().GetComponent<engine::RectTransform>();
  const glm::vec2 half = (own ? engine::RectOf(gameObject()).size : glm::vec2(180)) * 0.5f;
  auto* rt = dot->GetComponent<engine::RectTransform>();
  rt->anchoredPosition = {point.x * half.x, -point.y * half.y};  // the map's +y is up
  dot->GetComponent<engine::Image>()->color = color;
  dot->SetActive(true);
  ++used_;
  return true;
}

void MiniMapRoads::LateUpdate() {
  used_ = 0;
  roadDots_ = routeDots_ = 0;
  const engine::MiniMap* m = map.Get();
  if (m && m->MapPoint(m->transform().Position())) {
    const float step = std::max(roadStep, 0.5f);
    bool room = true;
    world().ForEachEnabled<engine::RoadRenderer>([&](engine::RoadRenderer& road) {
      const engine::Transform& t = road.transform();
      for (size_t i = 1; i < road.points.size() && room; ++i) {
        const glm::vec3 a = t.TransformPoint(road.points[i - 1]), b = t.TransformPoint(road.points[i]);
        const int n = std::max(1, int(glm::length(b - a) / step));
        for (int k = 0; k < n && room; ++k) {
          const auto p = m->MapPoint(a + (b - a) * (float(k) / float(n)));
          if (!p) continue;
          const size_t before = used_;
          room = Place(*p, roadColor);
          roadDots_ += int(used_ - before);
        }
      }
    });
    // The route: straight on from the bus to the next stop, the way the marker points.
    std::optional<glm::vec2> stop;
    for (const auto& marker : m->Markers())
      if (!marker.item->rotateWithObject && (!stop || glm::length(marker.point) < glm::length(*stop)))
        stop = engine::MiniMap::AtEdge(marker.point, 0.08f);
    if (stop)
      for (int k = 1; k <= 8 && room; ++k) {
        const size_t before = used_;
        room = Place(*stop * (float(k) / 9.0f), routeColor);
        routeDots_ += int(used_ - before);
      }
  }
  for (size_t i = used_; i < dots_.size(); ++i)
    if (engine::GameObject* dot = dots_[i].Get(); dot && dot->activeSelf()) dot->SetActive(false);
}

}  // namespace game
