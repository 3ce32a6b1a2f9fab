// The cockpit's moving parts: the steering wheel turned with the front wheels' lock, and the speed
// and fuel needles. Everything else of the cockpit (the lamps, the display) the bus rig drives.
#pragma once

#include "engine/core/reflection.h"

namespace engine {
class VehicleController;
}

namespace game {

class CockpitInstruments : public engine::Component {
 public:
  engine::Ref<engine::GameObject> SteeringWheel;  // turns about its local Y (the column)
  engine::Ref<engine::GameObject> SpeedNeedle;    // each turns about its local Z (the dial's face)
  engine::Ref<engine::GameObject> FuelNeedle;
  float wheelTurnRatio = 8;    // steering-wheel degrees per degree of front-wheel lock
  float speedDialMax = 120;    // km/h at the end of the dial
  float needleSweep = 240;     // degrees from empty to full, centred on straight up

  void Start() override;
  void LateUpdate() override;

  // Degrees a needle stands at for a reading of `share` (0..1) of its dial: from the lower left
  // (empty) round through straight up to the lower right (full), as the driver sees it.
  float NeedleAngle(float share) const;

  static void Describe(engine::TypeBuilder<CockpitInstruments>& t) {
    t.Field("SteeringWheel", &CockpitInstruments::SteeringWheel)
        .Field("SpeedNeedle", &CockpitInstruments::SpeedNeedle)
        .Field("FuelNeedle", &CockpitInstruments::FuelNeedle)
        .Field("wheelTurnRatio", &CockpitInstruments::wheelTurnRatio)
        .Field("speedDialMax", &CockpitInstruments::speedDialMax)
        .Field("needleSweep", &CockpitInstruments::needleSweep);
  }

 private:
  engine::VehicleController* Bus() const;
  glm::quat wheelRest_{1, 0, 0, 0};
  glm::quat speedRest_{1, 0, 0, 0};
  glm::quat fuelRest_{1, 0, 0, 0};
  float fullTank_ = 0;  // the most fuel seen: the dial's full mark when no tank says
};

}  // namespace game
