// The ambient world through the real gameplay scene: a city level's pedestrians on a mesh of that
// level alone, the listed levels' rain, and the props that turn.
#include "engine/nav/nav_world.h"
#include "engine/traffic/traffic.h"
#include "game/world/object_rotator.h"
#include "game/world/pedistrian_controller.h"
#include "tests/game/level/level_test_support.h"

namespace level_test {
namespace {

using game::PedistrianController;

// Adds nothing to the shared level fixture; the subclass only gives these tests a suite name of
// their own.
class LevelWorldTest : public LevelTest {};

TEST_F(LevelWorldTest, ACityLevelsPedestriansWalkOnAMeshOfThatLevelAlone) {
  Play(1);
  RunFor(1);
  auto people = world().FindObjectsOfType<PedistrianController>();
  // At least ten are required before the loops below, which would pass without checking anything
  // on an empty list.
  ASSERT_GE(people.size(), 10u);
  ASSERT_LE(people.size(), 30u);
  for (auto* p : people) {
    EXPECT_TRUE(p->gameObject().IsChildOf(*At("Levels/City_01"))) << p->gameObject().Path();
    EXPECT_TRUE(p->navAgent() && p->navAgent()->isOnNavMesh()) << p->gameObject().Path();
  }
  // The other levels' pavements never reached the mesh.
  engine::NavWorld& nav = engine::NavWorld::Of(world());
  EXPECT_EQ(nav.Stats().builds, 1);
  // Building exactly once from exactly as many surfaces as City_01 holds shows that no other
  // level's surfaces were added, then or later.
  EXPECT_EQ(nav.Stats().surfaces, int(At("Levels/City_01")->GetComponentsInChildren<engine::NavMeshSurface>().size()));
  // The index becomes a bit number in the area mask below, so it must not be negative.
  EXPECT_GE(nav.AreaFromName("Test"), 0);

  RunFor(10);
  size_t moved = 0;
  for (size_t i = 0; i < people.size(); ++i) {
    engine::NavMeshHit hit;
    const glm::vec3 at = people[i]->transform().Position();
    // Only the "Test" bit is set in the mask and the reach is 0.2 units, so somebody standing well
    // out on another area gets no hit even though there is mesh underfoot.
    EXPECT_TRUE(nav.SamplePosition(at, hit, 0.2f, 1 << nav.AreaFromName("Test"))) << "off the pavement: " << i;
    if (people[i]->SecondsSinceMoved() < 1) ++moved;
    EXPECT_TRUE(people[i]->animator() && people[i]->animator()->GetBool("Walk")) << people[i]->gameObject().name();
  }
  EXPECT_EQ(moved, people.size());
  EXPECT_EQ(log_.Count(engine::LogLevel::Warning), 0);
  EXPECT_EQ(log_.Count(engine::LogLevel::Error), 0);
}

// Every city level's pavements are joined well enough that nobody is stuck on a scrap of one.
TEST_F(LevelWorldTest, NoPedestrianOfAnyCityLevelStandsStill) {
  for (int level = 1; level <= 6; ++level) {
    Play(level);
    // Well over the one second allowed below, so somebody who never set off has had time to exceed
    // it.
    RunFor(8);
    auto people = world().FindObjectsOfType<PedistrianController>();
    EXPECT_GE(people.size(), 10u) << level;
    for (auto* p : people)
      EXPECT_LT(p->SecondsSinceMoved(), 1.0) << "level " << level << ": " << p->gameObject().name() << " stands at "
                                             << p->transform().Position().x << ", " << p->transform().Position().z;
  }
}

TEST_F(LevelWorldTest, ListedLevelsRainUnderTheCloudySkyAndTheOthersHaveTheSun) {
  // Only the first entry names std::pair; the element type is deduced from it and the other braces
  // convert to it.
  for (auto [level, rain] : {std::pair{3, true}, {5, true}, {23, true}, {26, true}, {1, false}, {21, false},
                             {22, false}, {41, false}}) {
    Play(level);
    Frames(1);
    EXPECT_EQ(Active("Weather/Rain"), rain) << level;
    EXPECT_EQ(Active("Weather/CloudySky"), rain) << level;
    EXPECT_EQ(Active("Sun"), !rain) << level;
  }
}

TEST_F(LevelWorldTest, TheHighwaysTurbinesTurn) {
  Play(21);
  Frames(1);
  auto rotors = world().FindObjectsOfType<game::ObjectRotator>();
  ASSERT_FALSE(rotors.empty());
  std::vector<float> start;
  for (auto* r : rotors) start.push_back(r->rotateDegree);
  // The turn is measured against the world's own clock, because a run made of whole frames need
  // not last exactly two seconds.
  const double t0 = world().time().time;
  RunFor(2);
  const float elapsed = float(world().time().time - t0);
  // The remainder drops whole turns: from 350, a turn of 20 that wraps to 10 gives 10 - 350 - 20 =
  // -360, which counts as 0.
  for (size_t i = 0; i < rotors.size(); ++i)  // whatever the wrap past 360
    EXPECT_NEAR(std::remainder(rotors[i]->rotateDegree - start[i] - rotors[i]->RotarSpeed * elapsed, 360.0f), 0, 0.05f);
}

// ---- traffic ----

engine::GameObject* Bus() {
  // Null while there is no manager or it has no current bus, so callers check before using it.
  auto* gm = game::GamePlayManager::gameplaymanager.Get();
  return gm && gm->CurrentPlayerBus ? &gm->CurrentPlayerBus->gameObject() : nullptr;
}

TEST_F(LevelWorldTest, TrafficStartsFiveSecondsInAroundTheBusAndLeavesWhenItIsFarAway) {
  Play(1);
  engine::TrafficSystem& traffic = engine::TrafficSystem::Of(world());
  RunUntil(4.9);
  EXPECT_FALSE(traffic.Running());
  EXPECT_EQ(traffic.VehicleCount(), 0);
  RunUntil(8);
  ASSERT_TRUE(traffic.Running());
  ASSERT_GT(traffic.VehicleCount(), 0);
  engine::GameObject* bus = Bus();
  ASSERT_NE(bus, nullptr);
  for (const auto& v : traffic.Vehicles()) {
    const float d = glm::distance(v.object->transform().Position(), bus->transform().Position());
    EXPECT_GE(d, 30.0f);
    EXPECT_LE(d, 170.0f);
    for (const auto* c : v.object->GetComponentsInChildren<engine::Component>(true))
      EXPECT_EQ(c->gameObject().tag(), "Untagged") << "no wheel tags on " << c->gameObject().Path();
  }
  // Moves the bus instead of the cars: every car was within 170 units of its old place, and two
  // frames are enough for all of them to be dropped.
  bus->transform().SetPosition({2000, 0, 2000});
  Frames(2);
  EXPECT_EQ(traffic.VehicleCount(), 0);
  EXPECT_EQ(log_.Count(engine::LogLevel::Warning), 0);
}

// Cars flow past the standing bus for a minute; none ever stands in a stop's bay (the stretch
// beside the stop, between the lane and the kerb, where the bus pulls in).
TEST_F(LevelWorldTest, NoCarEverEntersAStopsBay) {
  for (int level : {1, 4}) {
    Play(level);
    // Past the five-second start, so cars are already about when the count begins.
    RunUntil(6);
    std::vector<engine::Ref<engine::GameObject>> stops;  // the level frees some objects as it plays
    world().ForEachObject([&](engine::GameObject& go) {
      if (go.parent() && go.parent()->name() == "Stops") stops.emplace_back(&go);
    });
    ASSERT_FALSE(stops.empty());
    int seen = 0;
    for (int f = 0; f < 60 * 60; ++f) {
      world().Step(kDt);
      for (const auto& v : engine::TrafficSystem::Of(world()).Vehicles()) {
        // Counts cars per frame, not different cars: one car present for 1001 frames is enough. It
        // keeps an empty road from passing as a clear bay.
        ++seen;
        const glm::vec3 p = v.object->transform().Position();
        for (const auto& stop : stops) {
          if (!stop) continue;
          // In the stop's own axes the bay is one box whichever way the stop faces: 13 long in z
          // and 4.4 wide in x. A car passing at local x 3 is outside it, one at x 2 and z 0 is
          // inside. The car's position is tested, not its outline.
          const glm::vec3 local = stop->transform().InverseTransformPoint(p);
          ASSERT_FALSE(std::abs(local.z) < 6.5f && std::abs(local.x) < 2.2f)
              << "level " << level << ": a car at " << p.x << ", " << p.z << " in the bay of " << stop->name();
        }
      }
    }
    EXPECT_GT(seen, 1000) << level;
  }
}

TEST_F(LevelWorldTest, TheSameSeedBringsTheSameTrafficToALevel) {
  // Resets the fixture by hand so that one test can play the level several times. The seed is set
  // after SetUp and before Play, so random draws made while the level loads follow it too.
  auto run = [this](uint64_t seed) {
    TearDown();
    SetUp();
    world().random().Seed(seed);
    Play(21);
    RunUntil(15);
    std::vector<glm::vec3> cars;
    for (const auto& v : engine::TrafficSystem::Of(world()).Vehicles()) cars.push_back(v.object->transform().Position());
    return cars;
  };
  const auto a = run(5);
  EXPECT_FALSE(a.empty());
  // The comparison is exact and covers the number and order of the cars as well as their
  // positions; the check for an empty list keeps two runs without traffic from counting as equal.
  EXPECT_EQ(a, run(5));
  EXPECT_NE(a, run(6));
}

TEST_F(LevelWorldTest, WithoutABusThereIsNoTrafficAndTheLogSaysSoOnce) {
  Play(1, 99);  // no such bus: the level controller spawns none
  // Twice the usual five-second wait, which gives the message time to repeat if it were logged on
  // every try.
  RunUntil(10);
  EXPECT_FALSE(engine::TrafficSystem::Of(world()).Running());
  EXPECT_EQ(log_.CountContaining("no bus to start the traffic around"), 1);
}

}  // namespace
}  // namespace level_test
