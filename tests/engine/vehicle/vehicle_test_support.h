// The shipped buses on flat ground with physics, for the driving and autopilot tests.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "engine/core/log.h"
#include "engine/core/world.h"
#include "engine/minimap/minimap.h"
#include "engine/physics/collider.h"
#include "engine/physics/physics_world.h"
#include "engine/physics/rigidbody.h"
#include "engine/render_components/scene_components.h"
#include "engine/ui/widgets.h"
#include "engine/vehicle/vehicle_controller.h"

namespace engine::test {

inline constexpr const char* kBuses[] = {"city_bus", "coach_bus", "double_decker", "offroad_bus"};

// The types a bus needs, the shipped content, and flat ground `half` metres each way from the
// origin as the levels have it: two triangles (rays meet a mesh exactly, a huge box not).
inline void BusWorldOnFlatGround(World& world, float half) {
  RegisterUiTypes();
  RegisterRenderTypes();
  RegisterMinimapTypes();
  RegisterVehicleTypes();
  world.SetContentRoot(BUSWAY_CONTENT_DIR);
  GameObject& g = world.CreateGameObject("Ground");
  auto& mesh = g.AddComponent<MeshCollider>();
  mesh.vertices = {{-half, 0, -half}, {half, 0, -half}, {half, 0, half}, {-half, 0, half}};
  mesh.triangles = {0, 1, 2, 0, 2, 3};
}

class BusFixture : public ::testing::Test {
 protected:
  void SetUp() override { BusWorldOnFlatGround(world, 2000); }

  // A copy of a shipped bus template at a pose, settled on its wheels.
  VehicleController& Spawn(const std::string& bus, glm::vec3 at = {0, 0, 0}, float yaw = 0) {
    GameObject* t = world.LoadTemplate("prefabs/buses/" + bus + ".json");
    EXPECT_NE(t, nullptr) << bus;
    GameObject* b = world.Instantiate(*t, at, QuatFromEuler({0, yaw, 0}));
    auto* v = b->GetComponent<VehicleController>();
    Seconds(1.5);
    return *v;
  }

  void Steps(int n) {
    for (int i = 0; i < n; ++i) world.Step(world.time().fixedDeltaTime);
  }
  void Seconds(double s) { Steps(int(s / world.time().fixedDeltaTime + 0.5)); }

  // Full throttle from rest until `kmh`; the seconds it took, or -1 past `limit`.
  double TimeTo(VehicleController& v, float kmh, double limit = 60) {
    v.SetThrottleInput(1);
    double t = 0;
    while (v.speed < kmh) {
      Steps(1);
      t += world.time().fixedDeltaTime;
      if (t > limit) return -1;
    }
    v.SetThrottleInput(0);
    return t;
  }

  World world;
};

}  // namespace engine::test
