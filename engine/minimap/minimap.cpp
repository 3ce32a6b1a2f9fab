// MiniMap: world points into map space around the target, and the marker list for drawing.
#include "engine/minimap/minimap.h"

#include <algorithm>
#include <cmath>

#include "engine/core/world.h"

namespace engine {
// Projects world positions onto a flat map around the target and words the distance to the nearest
// marked place. CurrentView takes centre, rotation and scale from the target; MapPoint and Markers
// both depend on it, so without a view both come back empty. Update goes through
// NearestPlaceDistance instead, which needs a target but ignores range. Yaw is 0 along +Z and 90
// along +X.
float MiniMap::YawOf(const Transform& t) {
  const glm::vec3 f = t.Forward();
  return glm::degrees(std::atan2(f.x, f.z));
}

float MiniMap::Heading() const {
  if (!rotateWithTarget) return 0;
  GameObject* t = target.Get();
  return t ? YawOf(t->transform()) : 0;
}

std::optional<MiniMap::View> MiniMap::CurrentView() const {
  GameObject* t = target.Get();
  if (!t || range <= 0) return std::nullopt;
  // Turned by minus the heading so that the target's forward is map up.
  const float a = glm::radians(Heading());
  // At heading 90 the cosine is 0 and the sine 1, so a point `range` away along +X lands on (0,
  // 1), the top edge.
  return View{t->transform().Position(), std::cos(a), std::sin(a), range};
}

std::optional<glm::vec2> MiniMap::MapPoint(const glm::vec3& worldPoint) const {
  const std::optional<View> view = CurrentView();
  if (!view) return std::nullopt;
  return (*view)(worldPoint);
}

std::vector<MiniMap::Marker> MiniMap::Markers() const {
  std::vector<Marker> out;
  ForEachMarker([&](const Marker& m) { out.push_back(m); });
  return out;
}

std::optional<float> MiniMap::NearestPlaceDistance() const {
  GameObject* t = target.Get();
  if (!t) return std::nullopt;
  const glm::vec3 centre = t->transform().Position();
  std::optional<float> best;
  world().ForEachEnabled<MiniMapItem>([&](const MiniMapItem& item) {
    // The target's own marker would otherwise win at 0 m.
    if (item.rotateWithObject || &item.gameObject() == t) return;
    const glm::vec3 d = item.gameObject().transform().Position() - centre;
    const float metres = std::sqrt(d.x * d.x + d.z * d.z);
    if (!best || metres < *best) best = metres;
  });
  return best;
}

std::string MiniMap::DistanceWords(float metres) {
  if (!std::isfinite(metres) || metres < 0) metres = 0;
  // 99.4 gives 99, 104 gives 100 and 105 gives 110; the cap keeps huge distances within what
  // lround can return.
  const long m = metres < 99.5f ? std::lround(metres) : 10 * std::lround(std::min(metres, 1e6f) / 10);
  return std::to_string(m) + " m";
}

void MiniMap::Update() {
  Text* text = distanceText.Get();
  if (!text) return;
  const std::optional<float> d = NearestPlaceDistance();
  std::string words = d ? (distanceLabel.empty() ? "" : distanceLabel + " ") + DistanceWords(*d) : "";
  // Assigned only when the wording changes, so an unchanged distance leaves the widget untouched.
  if (words != shownDistance_) text->text = shownDistance_ = std::move(words);
}

glm::vec2 MiniMap::AtEdge(glm::vec2 point, float inset) {
  const float limit = 1.0f - std::clamp(inset, 0.0f, 1.0f);
  const float far = std::max(std::abs(point.x), std::abs(point.y));
  if (!(far > limit) || !std::isfinite(far)) return std::isfinite(far) ? point : glm::vec2(0);
  // Scaling both axes alike keeps the direction: (3, 1.5) with inset 0.1 becomes (0.9, 0.45).
  return point * (limit / far);
}

void RegisterMinimapTypes() {
  RegisterComponent<MiniMap>("MiniMap");
  RegisterComponent<MiniMapItem>("MiniMapItem");
}

}  // namespace engine
