// MiniMapRoads: a pool of small images, the roads sampled once and laid out again when the map has
// moved far enough to show.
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
    dotParts_.push_back({&rt, dot.GetComponent<engine::Image>()});
  }
}

bool MiniMapRoads::Place(glm::vec2 point, const engine::Color& color, glm::vec2 half) {
  if (std::abs(point.x) > 0.97f || std::abs(point.y) > 0.97f) return true;  // off the map: skipped
  if (used_ >= dots_.size()) return false;
  engine::GameObject* dot = dots_[used_].Get();
  if (!dot) return false;
  const DotParts& parts = dotParts_[used_];  // alive with their dot
  parts.rect->anchoredPosition = {point.x * half.x, -point.y * half.y};  // the map's +y is up
  parts.image->color = color;
  if (!dot->activeSelf()) dot->SetActive(true);
  ++used_;
  return true;
}

void MiniMapRoads::SampleRoads() {
  // The roads do not move: their dots' world points are found once, in the order they are laid.
  roadPoints_.clear();
  const float step = std::max(roadStep, 0.5f);
  world().ForEachEnabled<engine::RoadRenderer>([&](engine::RoadRenderer& road) {
    const engine::Transform& t = road.transform();
    for (size_t i = 1; i < road.points.size(); ++i) {
      const glm::vec3 a = t.TransformPoint(road.points[i - 1]), b = t.TransformPoint(road.points[i]);
      const int n = std::max(1, int(glm::length(b - a) / step));
      for (int k = 0; k < n; ++k) roadPoints_.push_back(a + (b - a) * (float(k) / float(n)));
    }
  });
  sampled_ = true;
}

bool MiniMapRoads::MovedEnough(const engine::MiniMap::View& view, glm::vec2 half) const {
  if (!laid_ || view.range != laidView_.range || half != laidHalf_) return true;
  // The most any shown dot moved since it was laid: the shift of the centre, and the turn times
  // the farthest a shown dot lies from it (a corner, 0.97 * sqrt(2) of the half size).
  const float scale = std::max(half.x, half.y);
  const float shift = glm::length(glm::vec2(view.centre.x - laidView_.centre.x, view.centre.z - laidView_.centre.z)) / view.range;
  const float turn = glm::length(glm::vec2(view.c - laidView_.c, view.s - laidView_.s));
  return (shift + turn * 1.372f) * scale >= minShift;
}

void MiniMapRoads::LateUpdate() {
  const engine::MiniMap* m = map.Get();
  const std::optional<engine::MiniMap::View> view = m ? m->CurrentView() : std::nullopt;
  if (!view) {
    used_ = 0;
    roadDots_ = routeDots_ = 0;
    roadsFull_ = false;
    laid_ = false;
  } else {
    if (!sampled_) SampleRoads();
    const auto* own = gameObject().GetComponent<engine::RectTransform>();
    const glm::vec2 half = (own ? engine::RectOf(gameObject()).size : glm::vec2(180)) * 0.5f;
    // The road dots move only with the map, and only once the move would show: a bus standing
    // still (boarding) keeps them as they are, a driving one lays them every few frames.
    if (MovedEnough(*view, half)) {
      used_ = 0;
      roadDots_ = 0;
      roadsFull_ = false;
      for (const glm::vec3& w : roadPoints_) {
        const size_t before = used_;
        if (!Place((*view)(w), roadColor, half)) {
          roadsFull_ = true;
          break;
        }
        roadDots_ += int(used_ - before);
      }
      laid_ = true;
      laidView_ = *view;
      laidHalf_ = half;
    }
    used_ = size_t(roadDots_);
    routeDots_ = 0;
    // The route: straight on from the bus to the next stop, the way the marker points.
    std::optional<glm::vec2> stop;
    m->ForEachMarker([&](const engine::MiniMap::Marker& marker) {
      if (!marker.item->rotateWithObject && (!stop || glm::length(marker.point) < glm::length(*stop)))
        stop = engine::MiniMap::AtEdge(marker.point, 0.08f);
    });
    bool room = !roadsFull_;
    if (stop)
      for (int k = 1; k <= 8 && room; ++k) {
        const size_t before = used_;
        room = Place(*stop * (float(k) / 9.0f), routeColor, half);
        routeDots_ += int(used_ - before);
      }
  }
  // Only this layer shows its dots, and it shows them from the front: those shown last frame
  // past this frame's are the ones to hide.
  for (size_t i = used_; i < std::min(shown_, dots_.size()); ++i)
    if (engine::GameObject* dot = dots_[i].Get(); dot && dot->activeSelf()) dot->SetActive(false);
  shown_ = used_;
}

}  // namespace game
