// CockpitInstruments: each frame after the physics, the wheel and the needles take their angles.
#include "game/bus/cockpit_instruments.h"

#include <algorithm>

#include <glm/gtc/quaternion.hpp>

#include "engine/core/world.h"
#include "engine/vehicle/vehicle_controller.h"
#include "game/bus/fuel_handler.h"

namespace game {

engine::VehicleController* CockpitInstruments::Bus() const {
  for (engine::GameObject* go = &gameObject(); go; go = go->parent())
    if (auto* bus = go->GetComponent<engine::VehicleController>()) return bus;
  return nullptr;
}

void CockpitInstruments::Start() {
  if (auto* w = SteeringWheel.Get()) wheelRest_ = w->transform().LocalRotation();
  if (auto* n = SpeedNeedle.Get()) speedRest_ = n->transform().LocalRotation();
  if (auto* n = FuelNeedle.Get()) fuelRest_ = n->transform().LocalRotation();
}

float CockpitInstruments::NeedleAngle(float share) const {
  // The dial's Z looks at the driver, so a turn about it is seen mirrored: negative is leftwards.
  return needleSweep * std::clamp(share, 0.0f, 1.0f) - needleSweep / 2;
}

void CockpitInstruments::LateUpdate() {
  const engine::VehicleController* bus = Bus();
  if (!bus) return;
  // The column's axis points up at the driver: a turn to the right is clockwise to them.
  if (auto* w = SteeringWheel.Get()) {
    const float degrees = -bus->SteerAngleDegrees() * wheelTurnRatio;
    w->transform().SetLocalRotation(wheelRest_ * glm::angleAxis(glm::radians(degrees), glm::vec3(0, 1, 0)));
  }
  if (auto* n = SpeedNeedle.Get()) {
    const float share = speedDialMax > 0 ? bus->speed / speedDialMax : 0.0f;
    n->transform().SetLocalRotation(speedRest_ *
                                    glm::angleAxis(glm::radians(NeedleAngle(share)), glm::vec3(0, 0, 1)));
  }
  if (auto* n = FuelNeedle.Get()) {
    const float fuel = bus->Fuel();
    fullTank_ = std::max(fullTank_, fuel);
    const FuelHandler* tank = world().FindObjectOfType<FuelHandler>();
    const float full = tank && tank->maxFuel > 0 ? tank->maxFuel : fullTank_;
    const float share = full > 0 ? fuel / full : 0.0f;
    n->transform().SetLocalRotation(fuelRest_ * glm::angleAxis(glm::radians(NeedleAngle(share)), glm::vec3(0, 0, 1)));
  }
}

}  // namespace game
