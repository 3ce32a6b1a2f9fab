// The autopilot on flat ground: from a standing start with the engine off it presses the engine
// key, follows the waypoints round a corner and parks with all four wheels in the box; frozen
// and handed back with the engine off it starts again for the next finish point; and the same
// start drives the same way.
#include <gtest/gtest.h>

#include "engine/vehicle/autopilot.h"
#include "engine/vehicle/vehicle_controls.h"
#include "engine/vehicle/vehicle_scene_manager.h"
#include "vehicle_test_support.h"

using namespace engine;

namespace {

class AutopilotRun : public engine::test::BusFixture {
 protected:
  void SetUp() override {
    BusFixture::SetUp();
    bus = &Spawn("city_bus");
    VehicleSceneManager::Of(world).RegisterPlayerVehicle(bus);
    world.CreateGameObject("Controls").AddComponent<VehicleControls>();  // the engine key's handler
    // 100 m north in the right lane, a right-hand bend of 25 m radius, then 80 m east.
    route = &world.CreateGameObject("Waypoints");
    auto point = [&](glm::vec3 p) { world.CreateGameObject("W", route).transform().SetPosition(p); };
    for (float z = 0; z <= 100; z += 6) point({0, 0, z});
    for (int a = 6; a <= 84; a += 6) {
      const float r = glm::radians(float(a));
      point({25 - 25 * std::cos(r), 0, 100 + 25 * std::sin(r)});
    }
    for (float x = 25; x <= 160; x += 6) point({x, 0, 125});
    stopA = &Stop("StopA", {110, 0, 125}, 90);
    stopB = &Stop("StopB", {150, 0, 125}, 90);
    stopB->SetActive(false);
    pilot = &bus->gameObject().AddComponent<Autopilot>();
    pilot->route = route;
    pilot->finishPoints = {stopA, stopB};
  }

  GameObject& Stop(const std::string& name, glm::vec3 at, float yaw) {
    GameObject& s = world.CreateGameObject(name);
    s.transform().SetPosition(at);
    s.transform().SetEulerAngles({0, yaw, 0});
    auto& box = s.AddComponent<BoxCollider>();
    box.isTrigger = true;
    box.center = {0, 1.5f, 0};
    box.size = {4.6f, 3, 15};
    return s;
  }

  // Runs until the autopilot has parked, or `limit` seconds; the seconds it took, or -1.
  double UntilParked(double limit) {
    for (double t = 0; t < limit; t += 0.02) {
      Steps(1);
      if (pilot->Parked()) return t;
    }
    return -1;
  }

  VehicleController* bus = nullptr;
  GameObject* route = nullptr;
  GameObject* stopA = nullptr;
  GameObject* stopB = nullptr;
  Autopilot* pilot = nullptr;
};

TEST_F(AutopilotRun, StartsTheEngineFollowsTheBendAndParksInTheBox) {
  ASSERT_FALSE(bus->engineRunning);
  Steps(5);
  EXPECT_TRUE(bus->engineRunning) << "it pressed the engine key";
  const double t = UntilParked(90);
  ASSERT_GT(t, 0) << EnumName(pilot->state());
  RecordProperty("seconds_to_park", std::to_string(t));
  EXPECT_TRUE(Autopilot::WheelsInside(*bus, *stopA));
  EXPECT_EQ(pilot->destination(), stopA);
  const glm::vec3 p = bus->GetComponent<Rigidbody>()->position();
  EXPECT_NEAR(p.x, 110, 1.0f) << "stopped near the box's centre";
  EXPECT_NEAR(p.z, 125, 0.6f) << "in the middle of the lane";
  Seconds(3);
  EXPECT_LT(bus->speed, 0.05f) << "and stays put";
  EXPECT_TRUE(pilot->Parked());
}

TEST_F(AutopilotRun, FrozenAtAStopAndHandedBackWithTheEngineOffItGoesOnToTheNext) {
  ASSERT_GT(UntilParked(90), 0);
  // What a stop does: freeze the bus, stop its engine; later the next stop is armed and the bus let go.
  auto& rb = *bus->GetComponent<Rigidbody>();
  rb.SetKinematic(true);
  bus->StopEngine();
  Seconds(2);
  EXPECT_EQ(pilot->state(), AutopilotState::Frozen);
  stopA->SetActive(false);
  stopB->SetActive(true);
  Seconds(1);
  EXPECT_FALSE(bus->engineRunning) << "frozen, it waits";
  rb.SetKinematic(false);
  ASSERT_GT(UntilParked(60), 0) << EnumName(pilot->state());
  EXPECT_TRUE(bus->engineRunning);
  EXPECT_TRUE(Autopilot::WheelsInside(*bus, *stopB));
}

TEST_F(AutopilotRun, NothingToDriveToHoldsTheBus) {
  stopA->SetActive(false);
  Seconds(5);
  EXPECT_EQ(pilot->state(), AutopilotState::Idle);
  EXPECT_LT(bus->speed, 0.05f);
  EXPECT_EQ(bus->throttleInput, 0);
}

// Two fresh worlds, the same start: the same drive, step for step.
struct Repeat : AutopilotRun {
  void TestBody() override {}
  std::vector<glm::vec3> Track() {
    SetUp();
    std::vector<glm::vec3> track;
    for (int i = 0; i < 1500; ++i) {
      Steps(1);
      if (i % 50 == 0) track.push_back(bus->GetComponent<Rigidbody>()->position());
    }
    return track;
  }
};

TEST(AutopilotRepeat, TheSameStartDrivesTheSameWay) {
  const auto a = Repeat().Track(), b = Repeat().Track();
  ASSERT_EQ(a.size(), b.size());
  for (size_t i = 0; i < a.size(); ++i) EXPECT_EQ(a[i], b[i]) << "sample " << i;
}

}  // namespace
