// A stop's box against the real city bus on Bullet: only four wheels inside park it, a bus that
// backs out again leaves the count at zero, and a bus driven through at 50 km/h is stopped dead.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>

#include "engine/core/world.h"
#include "engine/physics/collider.h"
#include "engine/physics/rigidbody.h"
#include "engine/vehicle/vehicle_controller.h"
#include "game/boot.h"
#include "game/gameplay/gameplay_manager.h"
#include "game/stops/passengers_trigger_handler.h"

namespace {

using engine::GameObject;
using game::PassengerPoints;

class StopPhysics : public ::testing::Test {
 protected:
  void SetUp() override {
    game::ResetProcessState();
    world_ = std::make_unique<engine::World>();
    game::BootOptions boot;
    boot.contentRoot = BUSWAY_CONTENT_DIR;
    boot.services = false;
    ASSERT_TRUE(game::BootWorld(*world_, boot));
    world().RegisterScene("Bay", [this](engine::World& w) {
      GameObject& ground = w.CreateGameObject("Ground");
      auto& mesh = ground.AddComponent<engine::MeshCollider>();
      mesh.vertices = {{-500, 0, -500}, {500, 0, -500}, {500, 0, 500}, {-500, 0, 500}};
      mesh.triangles = {0, 1, 2, 0, 2, 3};
      manager = &w.CreateGameObject("GamePlayManager").AddComponent<game::GamePlayManager>();
      GameObject& stopGo = w.CreateGameObject("Stop");
      auto& box = stopGo.AddComponent<engine::BoxCollider>();
      box.isTrigger = true;
      box.center = {0, 1.5f, 0};
      box.size = {4.6f, 3, 15};  // as the levels' bays
      stop = &stopGo.AddComponent<game::PassengersTriggerHandler>();
      stop->currentPassengerPoint = PassengerPoints::isFueling;  // the park alone, no walkers
      for (const char* name : {"CamPoints", "CamFinal", "Waiting"}) w.CreateGameObject(name, &stopGo);
    });
    ASSERT_TRUE(world().LoadSceneNow("Bay"));
  }
  void TearDown() override {
    world_.reset();
    game::ResetProcessState();
  }

  engine::World& world() { return *world_; }

  // The shipped city bus at a pose on the ground, settled on its wheels with the engine running.
  engine::VehicleController& Spawn(glm::vec3 at, float yaw) {
    GameObject* t = world().LoadTemplate("prefabs/buses/city_bus.json");
    EXPECT_NE(t, nullptr);
    GameObject* go = world().Instantiate(*t, at, engine::QuatFromEuler({0, yaw, 0}));
    bus = go->GetComponent<engine::VehicleController>();
    manager->CurrentPlayerBus = bus;
    bus->StartEngine(true);
    Seconds(1);
    return *bus;
  }
  void Seconds(double s, const std::function<void()>& each = {}) {
    for (int i = 0; i < int(s / 0.02 + 0.5); ++i) {
      world().Step(0.02);
      if (each) each();
    }
  }
  bool Kinematic() const { return bus->GetComponent<engine::Rigidbody>()->isKinematic; }

  std::unique_ptr<engine::World> world_;
  game::GamePlayManager* manager = nullptr;
  game::PassengersTriggerHandler* stop = nullptr;
  engine::VehicleController* bus = nullptr;
};

TEST_F(StopPhysics, ThreeWheelsInTheBoxDoNotPark) {
  // Turned 25 degrees and set off to one side, the front right wheel stands outside the bay.
  Spawn({0.9f, 0, 0}, 25);
  EXPECT_EQ(stop->WheelsEnter, 3);
  EXPECT_FALSE(stop->isEnter);
  EXPECT_FALSE(Kinematic());
  EXPECT_TRUE(bus->engineRunning);
}

TEST_F(StopPhysics, BackingOutOfTheBayLeavesTheCountAtZero) {
  // Front wheels in, rear wheels out; then reverse out of the box again.
  Spawn({0, 0, -9.5f}, 0);
  ASSERT_EQ(stop->WheelsEnter, 2);
  int lowest = stop->WheelsEnter;
  bus->SetBrakeInput(1);  // at a standstill the brake reverses
  Seconds(6, [&] { lowest = std::min(lowest, stop->WheelsEnter); });
  bus->ReleaseInputs();
  Seconds(1);
  EXPECT_LT(bus->transform().Position().z, -14.0f) << "the bus did not back out";
  EXPECT_EQ(stop->WheelsEnter, 0);
  EXPECT_GE(lowest, 0);
  EXPECT_FALSE(stop->isEnter);
}

TEST_F(StopPhysics, DrivenThroughAtFiftyTheBusParksAndStaysPut) {
  Spawn({0, 0, -160}, 0);
  bus->SetThrottleInput(1);
  float entrySpeed = 0;
  for (int i = 0; i < 1500 && !stop->isEnter; ++i) {
    entrySpeed = bus->speed;
    if (bus->speed >= 50) bus->SetThrottleInput(0.35f);  // hold about 50
    world().Step(0.02);
  }
  ASSERT_TRUE(stop->isEnter) << "the bus never reached the bay";
  EXPECT_GE(entrySpeed, 45.0f);
  EXPECT_TRUE(Kinematic());
  EXPECT_FALSE(bus->engineRunning);
  Seconds(0.1);  // the body is frozen from the next physics step on
  const glm::vec3 parked = bus->transform().Position();
  EXPECT_NEAR(parked.z, 0, 7.5f) << "frozen in the bay, not past it";
  Seconds(2);  // the fuel stop holds it 3.3 s
  EXPECT_TRUE(Kinematic());
  EXPECT_LT(glm::distance(bus->transform().Position(), parked), 0.01f);
  EXPECT_LT(bus->speed, 0.1f);
}

}  // namespace
