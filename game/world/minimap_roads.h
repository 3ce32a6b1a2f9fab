// The minimap's roads and route: dots laid along every road of the level and from the bus to the
// next stop, placed each frame through the map's own projection and drawn under its markers.
#pragma once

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

  void Awake() override;
  void LateUpdate() override;

  static void Describe(engine::TypeBuilder<MiniMapRoads>& t) {
    t.Field("map", &MiniMapRoads::map)
        .Field("roadColor", &MiniMapRoads::roadColor)
        .Field("routeColor", &MiniMapRoads::routeColor)
        .Field("dotSize", &MiniMapRoads::dotSize)
        .Field("roadStep", &MiniMapRoads::roadStep)
        .Field("maxDots", &MiniMapRoads::maxDots);
  }

  // How many dots the last frame showed: road ones, then route ones.
  int roadDots() const { return roadDots_; }
  int routeDots() const { return routeDots_; }

 private:
  bool Place(glm::vec2 point, const engine::Color& color);
  std::vector<engine::Ref<engine::GameObject>> dots_;
  size_t used_ = 0;
  int roadDots_ = 0, routeDots_ = 0;
};

}  // namespace game
