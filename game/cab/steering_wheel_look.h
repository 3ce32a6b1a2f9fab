// Draws the on-screen steering wheel as a wheel: its spokes (rows of dots, children named
// "Spoke_<degrees>_<k>") are placed round the centre at the wheel's turn, so the wheel is seen to
// turn as it is dragged and to spring back. The rim is the wheel's own round sprite.
#pragma once

#include "engine/core/reflection.h"

namespace game {

class SteeringWheelLook : public engine::Component {
 public:
  float spokeStep = 0.09f;  // distance between a spoke's dots, as a share of the wheel's size

  void LateUpdate() override;

  static void Describe(engine::TypeBuilder<SteeringWheelLook>& t) {
    t.Field("spokeStep", &SteeringWheelLook::spokeStep);
  }
};

}  // namespace game
