// The minimap's roads and route: dots laid along every road of the level and from the bus to the
// next stop, placed each frame through the map's own projection and drawn under its markers.
#pragma once

#include <optional>
#include <vector>

#include "engine/core/reflection.h"
#include "engine/minimap/minimap.h"

namespace game {

class MiniMapRoads : public engine::Component {
 public:
  engine::Ref<engine::MiniMap> map;
  engine::Color roadColor{0.55f, 0.6f, 0.58f, 1};
  engine::Color routeColor{1, 0.8f, 0.25f, 1};
  float dotSize = 5;       // canvas units
  float roadStep = 7;      // metres between a road's dots
  int maxDots = 320;
  // How far (canvas units) the map must move a dot before the road dots are laid again: less
  // than this does not show, and a driving bus moves them a fraction of a unit a frame.
  float minShift = 0.5f;

  void Awake() override;
  void LateUpdate() override;

  static void Describe(engine::TypeBuilder<MiniMapRoads>& t) {
    t.Field("map", &MiniMapRoads::map)
        .Field("roadColor", &MiniMapRoads::roadColor)
        .Field("routeColor", &MiniMapRoads::routeColor)
        .Field("dotSize", &MiniMapRoads::dotSize)
        .Field("roadStep", &MiniMapRoads::roadStep)
        .Field("maxDots", &MiniMapRoads::maxDots)
        .Field("minShift", &MiniMapRoads::minShift);
  }

  // How many dots the last frame showed: road ones, then route ones.
  int roadDots() const { return roadDots_; }
  int routeDots() const { return routeDots_; }

 private:
  bool MovedEnough(const engine::MiniMap::View& view, glm::vec2 half) const;
  bool Place(glm::vec2 point, const engine::Color& color, glm::vec2 half);
  void SampleRoads();
  std::vector<engine::Ref<engine::GameObject>> dots_;
  std::vector<glm::vec3> roadPoints_;  // every road dot's world point, found on the first frame
  bool sampled_ = false;
  size_t used_ = 0;
  size_t shown_ = 0;  // dots from the front that may be showing
  int roadDots_ = 0, routeDots_ = 0;
  struct DotParts {
    engine::RectTransform* rect;
    engine::Image* image;
  };
  std::vector<DotParts> dotParts_;  // each dot's own parts, found once
  // What the road dots were last laid for: the map's view and half size. While the view is within
  // minShift of it, the road dots stay where they are.
  bool laid_ = false, roadsFull_ = false;
  engine::MiniMap::View laidView_{};
  glm::vec2 laidHalf_{0};
};

}  // namespace game
