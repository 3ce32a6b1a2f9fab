// VehicleController: engine switch and clamped inputs.
#include "engine/vehicle/vehicle_controller.h"

#include <algorithm>

#include "engine/vehicle/vehicle_camera.h"

namespace engine {

void VehicleController::StartEngine() { engineRunning = true; }

void VehicleController::StopEngine() { engineRunning = false; }

void VehicleController::SetBrakeInput(float value) { brakeInput = std::clamp(value, 0.0f, 1.0f); }

void VehicleController::SetHandbrakeInput(float value) { handbrakeInput = std::clamp(value, 0.0f, 1.0f); }

void RegisterVehicleTypes() {
  RegisterComponent<VehicleController>("VehicleController");
  RegisterComponent<VehicleCamera>("VehicleCamera");
}

}  // namespace engine
