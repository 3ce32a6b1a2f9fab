// The ambient world through the real gameplay scene: a city level's pedestrians on a mesh of that
// level alone, the listed levels' rain, and the props that turn.
#include "engine/nav/nav_world.h"
#include "game/world/object_rotator.h"
#include "game/world/pedistrian_controller.h"
#include "tests/game/level/level_test_support.h"

namespace level_test {
namespace {

using game::PedistrianController;

class LevelWorldTest : public LevelTest {};

TEST_F(LevelWorldTest, ACityLevelsPedestriansWalkOnAMeshOfThatLevelAlone) {
  Play(1);
  RunFor(1);
  auto people = world().FindObjectsOfType<PedistrianController>();
  ASSERT_GE(people.size(), 10u);
  ASSERT_LE(people.size(), 30u);
  for (auto* p : people) {
    EXPECT_TRUE(p->gameObject().IsChildOf(*At("Levels/City_01"))) << p->gameObject().Path();
    EXPECT_TRUE(p->navAgent() && p->navAgent()->isOnNavMesh()) << p->gameObject().Path();
  }
  // The other levels' pavements never reached the mesh.
  engine::NavWorld& nav = engine::NavWorld::Of(world());
  EXPECT_EQ(nav.Stats().builds, 1);
  EXPECT_EQ(nav.Stats().surfaces, int(At("Levels/City_01")->GetComponentsInChildren<engine::NavMeshSurface>().size()));
  EXPECT_GE(nav.AreaFromName("Test"), 0);

  RunFor(10);
  size_t moved = 0;
  for (size_t i = 0; i < people.size(); ++i) {
    engine::NavMeshHit hit;
    const glm::vec3 at = people[i]->transform().Position();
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
    RunFor(8);
    auto people = world().FindObjectsOfType<PedistrianController>();
    EXPECT_GE(people.size(), 10u) << level;
    for (auto* p : people)
      EXPECT_LT(p->SecondsSinceMoved(), 1.0) << "level " << level << ": " << p->gameObject().name() << " stands at "
                                             << p->transform().Position().x << ", " << p->transform().Position().z;
  }
}

TEST_F(LevelWorldTest, ListedLevelsRainUnderTheCloudySkyAndTheOthersHaveTheSun) {
  for (auto [level, rain] : {std::pair{3, true}, {5, true}, {1, false}, {21, false}, {41, false}}) {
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
  const double t0 = world().time().time;
  RunFor(2);
  const float elapsed = float(world().time().time - t0);
  for (size_t i = 0; i < rotors.size(); ++i)  // whatever the wrap past 360
    EXPECT_NEAR(std::remainder(rotors[i]->rotateDegree - start[i] - rotors[i]->RotarSpeed * elapsed, 360.0f), 0, 0.05f);
}

}  // namespace
}  // namespace level_test
