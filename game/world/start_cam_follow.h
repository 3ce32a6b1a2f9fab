// The intro camera's hook for the gameplay manager: where the intro flight takes its path from.
// The flight itself (points, waits, glide, hand-over) belongs to this component as well.
#pragma once

#include "engine/core/reflection.h"

namespace game {

class StartCamFollow : public engine::Component {
 public:
  // Parent whose direct children are the path points; set 0.5 s into the level from the first stop.
  engine::Ref<engine::GameObject> pointsParent;
  // The pose the flight ends at; set with pointsParent.
  engine::Ref<engine::GameObject> finalPosition;

  static void Describe(engine::TypeBuilder<StartCamFollow>& t) {
    t.Field("pointsParent", &StartCamFollow::pointsParent).Field("finalPosition", &StartCamFollow::finalPosition);
  }
};

// Registers the world components the scene files name.
void RegisterWorldTypes();

}  // namespace game
