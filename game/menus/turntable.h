// Turns the garage's display models about their vertical axis. A plain rotation until the
// world's ObjectRotator is there to do it.
#pragma once

#include "engine/core/reflection.h"

namespace game {

class Turntable : public engine::Component {
 public:
  float DegreesPerSecond = 20;
  void Update() override;
  static void Describe(engine::TypeBuilder<Turntable>& t) { t.Field("DegreesPerSecond", &Turntable::DegreesPerSecond); }
};

}  // namespace game
