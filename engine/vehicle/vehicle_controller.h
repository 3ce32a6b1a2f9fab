// The player vehicle's driving state: speed, engine, driver inputs, top speed and fuel.
// The driving physics that moves the body and writes `speed` plugs in here later; until then
// the state is what the game reads and writes.
#pragma once

#include "engine/core/reflection.h"

namespace engine {

class VehicleController : public Component {
 public:
  // Authored.
  float maximumSpeed = 100;      // km/h; cruise control writes it too
  float fuelTank = 100;          // the vehicle's own fuel quantity
  bool engineRunning = false;    // also the state the vehicle starts in

  // Driving state, read by the dashboard, the fuel tank and the stops.
  float speed = 0;               // km/h, never negative (reverse is a direction, not a sign)
  float brakeInput = 0;          // 0..1
  float handbrakeInput = 0;      // 0..1
  bool permanentThrottle = false;  // cruise control holds the throttle down

  void StartEngine();
  void StopEngine();
  // Driver inputs are clamped into 0..1.
  void SetBrakeInput(float value);
  void SetHandbrakeInput(float value);

  static void Describe(TypeBuilder<VehicleController>& t) {
    t.Field("maximumSpeed", &VehicleController::maximumSpeed)
        .Field("fuelTank", &VehicleController::fuelTank)
        .Field("engineRunning", &VehicleController::engineRunning)
        .Method("StartEngine", &VehicleController::StartEngine)
        .Method("StopEngine", &VehicleController::StopEngine)
        .Method("SetBrakeInput", &VehicleController::SetBrakeInput)
        .Method("SetHandbrakeInput", &VehicleController::SetHandbrakeInput);
  }
};

void RegisterVehicleTypes();

}  // namespace engine
