// Holds the reading a test gives a bus's speedometer when its body alone would read otherwise
// (no body, or a bus standing still): written after every physics step as the vehicle's own step
// would.
#pragma once

#include "engine/core/world.h"
#include "engine/physics/physics_world.h"
#include "engine/vehicle/vehicle_controller.h"

namespace cab_test {

class SpeedHold : engine::PhysicsWorld::StepListener {
 public:
  void Set(engine::World& world, engine::VehicleController& bus, float kmh) {
    if (!listening_) engine::PhysicsWorld::Of(world).AddStepListener(this);
    listening_ = true;
    bus_ = &bus;
    kmh_ = kmh;
    bus.speed = kmh;
  }
  // Before the world goes.
  void Release(engine::World& world) {
    if (listening_) engine::PhysicsWorld::Of(world).RemoveStepListener(this);
    listening_ = false;
  }

 private:
  void AfterPhysicsStep(double) override {
    if (auto* b = bus_.Get()) b->speed = kmh_;
  }
  engine::Ref<engine::VehicleController> bus_;  // lets go if the bus is destroyed
  bool listening_ = false;
  float kmh_ = 0;
};

}  // namespace cab_test
