// A traffic lane: a path vehicles follow one way, authored as points in its object's local space.
// Lanes run beside a level's route, clear of the stops' bays; a closed lane (loop) turns round at
// the route's ends, so vehicles never reach an end in sight of the player. On an open lane they
// leave at its end.
#pragma once

#include <vector>

#include "engine/core/reflection.h"

namespace engine {

class TrafficLane : public Component {
 public:
  std::vector<glm::vec3> points;  // in this object's local space, in driving order
  bool loop = false;              // the last point joins the first
  float speed = 10;               // m/s on the straight; curves slow vehicles down by themselves

  // The points in world space, as the object stands now.
  std::vector<glm::vec3> WorldPoints() const;

  void OnEnable() override;
  void OnDisable() override;

  static void Describe(TypeBuilder<TrafficLane>& t) {
    t.Field("points", &TrafficLane::points).Field("loop", &TrafficLane::loop).Field("speed", &TrafficLane::speed);
  }
};

}  // namespace engine
