// Traffic on flat ground: a long closed lane like a level's (out along x = +3, a turn at the far
// end, back along x = -3), the shipped traffic models, and a bus to start it around.
#pragma once

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "engine/core/log.h"
#include "engine/core/world.h"
#include "engine/physics/collider.h"
#include "engine/physics/physics_world.h"
#include "engine/physics/rigidbody.h"
#include "engine/traffic/traffic.h"
#include "engine/vehicle/vehicle_controller.h"
#include "tests/engine/vehicle/vehicle_test_support.h"

namespace engine::test {

class TrafficFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    RegisterTrafficTypes();
    BusWorldOnFlatGround(world, 4000);
  }

  // Out along x = +offset from z = 0 to z = length, round a half circle, back along x = -offset.
  TrafficLane& Loop(float length, float offset = 3, float speed = 11) {
    GameObject& go = world.CreateGameObject("Lane");
    auto& lane = go.AddComponent<TrafficLane>();
    for (float z = 0; z < length; z += 20) lane.points.push_back({offset, 0, z});
    for (int k = 0; k <= 8; ++k) {
      const float a = glm::radians(180.0f * float(k) / 8);
      lane.points.push_back({offset * std::cos(a), 0, length + offset * std::sin(a)});
    }
    for (float z = length - 20; z > 0; z -= 20) lane.points.push_back({-offset, 0, z});
    for (int k = 0; k <= 8; ++k) {
      const float a = glm::radians(180.0f * float(k) / 8);
      lane.points.push_back({-offset * std::cos(a), 0, -offset * std::sin(a)});
    }
    lane.speed = speed;
    lane.loop = true;
    return lane;
  }

  // A bus-sized box body standing for the bus; kinematic, as a bus frozen at a stop.
  GameObject& BoxBus(glm::vec3 at, float yaw = 0) {
    GameObject& g = world.CreateGameObject("Bus");
    g.transform().SetPosition(at);
    g.transform().SetRotation(QuatFromEuler({0, yaw, 0}));
    auto& box = g.AddComponent<BoxCollider>();
    box.center = {0, 1.9f, 0};
    box.size = {2.5f, 3, 11};
    auto& rb = g.AddComponent<Rigidbody>();
    rb.mass = 12000;
    rb.isKinematic = true;
    return g;
  }

  // The shipped city bus at a pose, settled on its wheels.
  VehicleController& RealBus(glm::vec3 at, float yaw = 0) {
    GameObject* t = world.LoadTemplate("prefabs/buses/city_bus.json");
    EXPECT_NE(t, nullptr);
    GameObject* b = world.Instantiate(*t, at, QuatFromEuler({0, yaw, 0}));
    auto* v = b->GetComponent<VehicleController>();
    Seconds(1);
    return *v;
  }

  // The shipped vehicle templates, as the gameplay scene lists them.
  std::vector<Ref<GameObject>> Models() {
    std::vector<Ref<GameObject>> out;
    for (const char* m : {"car_red", "car_silver", "car_blue", "hatchback_green", "hatchback_white", "taxi", "van_white",
                          "van_grey", "pickup_orange"}) {
      GameObject* t = world.LoadTemplate(std::string("prefabs/traffic/") + m + ".json");
      EXPECT_NE(t, nullptr) << m;
      out.emplace_back(t);
    }
    return out;
  }

  // The scene's TrafficManager with the shipped models, started `delay` s from now around
  // `reference` as the gameplay manager does.
  TrafficManager& Manager(double delay, GameObject& reference, TrafficSettings settings = {}) {
    auto& m = world.CreateGameObject("Traffic").AddComponent<TrafficManager>();
    m.vehicles = Models();
    m.settings = settings;
    m.Invoke("StartTraffic", [&m, &reference] { m.StartTraffic(reference); }, delay);
    return m;
  }

  // Traffic started now with these settings (none spawn by themselves with maxVehicles 0).
  void StartNow(GameObject& reference, TrafficSettings settings = {}) {
    traffic().Start(settings, Models(), reference);
    ASSERT_TRUE(traffic().Running());
  }

  TrafficSystem& traffic() { return TrafficSystem::Of(world); }

  // Frames of the headless clock (1/60 s).
  void Frames(int n) {
    for (int i = 0; i < n; ++i) world.Step(1.0 / 60);
  }
  void Seconds(double s) { Frames(int(s * 60 + 0.5)); }
  template <class Check>
  void SecondsChecking(double s, Check check) {
    for (int i = 0, n = int(s * 60 + 0.5); i < n; ++i) {
      world.Step(1.0 / 60);
      check();
    }
  }

  static Footprint FootprintOf(const GameObject& g) { return BoxFootprint(*g.GetComponent<BoxCollider>()); }
  static float Horizontal(const glm::vec3& a, const glm::vec3& b) { return glm::length(glm::vec2(a.x - b.x, a.z - b.z)); }

  LogCapture log;
  World world;
};

}  // namespace engine::test
