// Traffic in every shipped level: it starts 5 s in around the spawned bus, keeps to its ring, and
// never enters a stop's bay, while the bus stands parked in each bay in turn.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>

#include "engine/physics/collider.h"
#include "engine/physics/rigidbody.h"
#include "engine/traffic/traffic.h"
#include "engine/vehicle/autopilot.h"
#include "level_test_support.h"

namespace {

using level_test::LevelTest;

struct LevelCase {
  int level;
  const char* root;  // the level's object under Levels
};

class TrafficInLevels : public LevelTest, public ::testing::WithParamInterface<LevelCase> {};

// Where a bus stands to park at a stop: its trigger box where it has one, else a bus-sized box
// (with room) about the stop, in the stop's frame.
engine::Footprint Bay(engine::GameObject& stop) {
  for (auto* box : stop.GetComponents<engine::BoxCollider>())
    if (box->isTrigger) return engine::BoxFootprint(*box);
  const engine::Transform& t = stop.transform();
  engine::Footprint f;
  f.centre = {t.Position().x, t.Position().z};
  const glm::vec3 r = t.Right(), fw = t.Forward();
  f.axisX = glm::normalize(glm::vec2(r.x, r.z));
  f.axisZ = glm::normalize(glm::vec2(fw.x, fw.z));
  f.half = {1.8f, 7};
  f.yMin = t.Position().y;
  f.yMax = t.Position().y + 3;
  return f;
}

TEST_P(TrafficInLevels, StartsFiveSecondsInAndKeepsOutOfEveryStopBay) {
  const LevelCase& c = GetParam();
  Play(c.level);
  engine::TrafficSystem& traffic = engine::TrafficSystem::Of(world());
  RunUntil(4.9);
  EXPECT_EQ(traffic.VehicleCount(), 0) << "none before 5 s";
  RunUntil(5.3);
  ASSERT_TRUE(traffic.Running());
  engine::VehicleController* bus = game::GamePlayManager::gameplaymanager->CurrentPlayerBus.Get();
  ASSERT_NE(bus, nullptr);
  EXPECT_EQ(traffic.reference(), &bus->gameObject()) << "around the player bus";
  EXPECT_GT(traffic.VehicleCount(), 0);
  EXPECT_FALSE(log_.Contains("keep-out")) << "the lanes go round the bays";

  engine::GameObject* stops = world().FindPath(std::string("Levels/") + c.root + "/Route/Stops");
  ASSERT_NE(stops, nullptr);
  std::vector<engine::Footprint> bays;
  for (const auto& s : stops->children()) bays.push_back(Bay(*s));
  ASSERT_FALSE(bays.empty());
  const engine::TrafficSettings settings = traffic.settings();

  // Parked in each bay in turn: the traffic goes by and none of it comes in.
  for (const auto& s : stops->children()) {
    bus->PlaceAt(s->transform().Position(), s->transform().Rotation());
    bus->GetComponent<engine::Rigidbody>()->SetKinematic(true);  // frozen, as at a park
    float passing = 0;
    for (int i = 0; i < 20 * 60; ++i) {
      world().Step(kDt);
      ASSERT_LE(traffic.VehicleCount(), settings.maxVehicles);
      const glm::vec3 at = bus->transform().Position();
      for (const auto& v : traffic.Vehicles()) {
        const engine::Footprint f = engine::BoxFootprint(*v.object->GetComponent<engine::BoxCollider>());
        for (size_t b = 0; b < bays.size(); ++b)
          ASSERT_FALSE(f.Overlaps(bays[b])) << v.object->name() << " in the bay of stop " << b + 1;
        const glm::vec3 p = v.object->transform().Position();
        const float d = glm::length(glm::vec2(p.x - at.x, p.z - at.z));
        ASSERT_LE(d, settings.removeDistance + 0.5f);
        if (d < 15) passing = std::max(passing, v.speed);
      }
    }
    EXPECT_GT(passing, 3) << "traffic drives past the bus parked at " << s->name();
  }
}

INSTANTIATE_TEST_SUITE_P(Levels, TrafficInLevels,
                         ::testing::Values(LevelCase{1, "City_01"}, LevelCase{2, "City_02"}, LevelCase{3, "City_03"},
                                           LevelCase{4, "City_04"}, LevelCase{5, "City_05"}, LevelCase{6, "City_06"},
                                           LevelCase{21, "HighWay_01"}, LevelCase{22, "HighWay_02"},
                                           LevelCase{23, "HighWay_03"}, LevelCase{24, "HighWay_04"},
                                           LevelCase{25, "HighWay_05"}, LevelCase{26, "HighWay_06"},
                                           LevelCase{41, "OffRoad_01"}, LevelCase{42, "OffRoad_02"},
                                           LevelCase{43, "OffRoad_03"}, LevelCase{44, "OffRoad_04"},
                                           LevelCase{45, "OffRoad_05"}, LevelCase{46, "OffRoad_06"}),
                         [](const auto& info) { return std::string(info.param.root); });

// On the highway the bus keeps to the slow lane and the traffic going its way takes the overtaking
// lane on its left, faster than the bus: driven by the autopilot, the bus is overtaken.
class HighwayOvertaking : public LevelTest, public ::testing::WithParamInterface<int> {};

TEST_P(HighwayOvertaking, TrafficPassesTheBusOnItsLeft) {
  game::ZRK_GameController& level = Play(GetParam(), 0);
  RunFor(1);
  engine::VehicleController& bus = *game::GamePlayManager::gameplaymanager->CurrentPlayerBus;
  const game::Level_Data& data = level.Levels[size_t(GetParam() - 1)];
  auto& pilot = bus.gameObject().AddComponent<engine::Autopilot>();
  pilot.route = data.LevelObject->FindChild("Route/Waypoints");
  for (const auto& o : data.Objectives) pilot.finishPoints.push_back(o.FinishPoint);
  bus.StartEngine(true);
  engine::TrafficSystem& traffic = engine::TrafficSystem::Of(world());
  std::map<const engine::GameObject*, float> behind;  // vehicles seen at the bus's back, left of it
  int passed = 0;
  float closest = 1e9f;
  const double t0 = world().time().time;
  while (world().time().time < t0 + 60 && passed < 2) {
    Frames(1);
    const engine::Transform& t = bus.transform();
    const glm::vec3 at = t.Position(), fw = t.Forward(), right = t.Right();
    for (const auto& v : traffic.Vehicles()) {
      const engine::GameObject* car = v.object.Get();
      if (!car) continue;
      const glm::vec3 d = car->transform().Position() - at;
      const float ahead = glm::dot(d, fw), side = glm::dot(d, right);
      if (std::abs(ahead) < 12) closest = std::min(closest, std::abs(side));
      if (side < -2.5f && side > -6 && ahead < -10 && glm::dot(car->transform().Forward(), fw) > 0.9f)
        behind[car] = ahead;
      else if (behind.count(car) && ahead > 10 && side < -2.5f && side > -6) {
        behind.erase(car);
        if (bus.speed > 15) ++passed;  // overtaken while driving, not while parked at a stop
      }
    }
  }
  EXPECT_GE(passed, 2) << "vehicles that came up behind the driving bus on its left and went by";
  EXPECT_GT(closest, 2.5f) << "a vehicle alongside the bus was in its lane";
}

INSTANTIATE_TEST_SUITE_P(Levels, HighwayOvertaking, ::testing::Values(21, 22, 23, 24, 25, 26));

}  // namespace

namespace {

TEST_F(LevelTest, ARetryStartsTheTrafficAfreshFiveSecondsIn) {
  Play(1);
  engine::TrafficSystem& traffic = engine::TrafficSystem::Of(world());
  RunFor(8);
  ASSERT_TRUE(traffic.Running());
  ASSERT_GT(traffic.VehicleCount(), 0);
  world().ReloadActiveScene();
  Frames(1);
  EXPECT_FALSE(traffic.Running()) << "the old level's traffic went with it";
  EXPECT_EQ(traffic.VehicleCount(), 0);
  const double loaded = world().time().time;
  RunUntil(loaded + 4.8);
  EXPECT_FALSE(traffic.Running());
  RunUntil(loaded + 5.3);
  ASSERT_TRUE(traffic.Running());
  EXPECT_EQ(traffic.reference(), &game::GamePlayManager::gameplaymanager->CurrentPlayerBus->gameObject());
  EXPECT_GT(traffic.VehicleCount(), 0);
  EXPECT_EQ(traffic.LaneCount(), 1) << "the new level's lane only";
}

}  // namespace
