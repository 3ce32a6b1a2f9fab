// Pedestrians on a small street: they wander the "Test" pavement, walk, keep their goal when a
// search finds nothing, and replay the same way from the same seed.
#include <gtest/gtest.h>

#include <cmath>
#include <optional>

#include "engine/anim/animator.h"
#include "engine/core/log.h"
#include "engine/core/world.h"
#include "engine/nav/nav_components.h"
#include "engine/nav/nav_world.h"
#include "engine/physics/collider.h"
#include "engine/vehicle/vehicle_controller.h"
#include "game/world/pedistrian_controller.h"
#include "game/world/walker_space.h"
#include "game/world/world_types.h"

using namespace engine;
using game::PedistrianController;

namespace {

constexpr double kFrameDt = 1.0 / 60.0;

// A pavement 40 x 6 (area "Test", top at y 0.1) along a road 40 x 10 (area "Road") that joins it.
struct Street : ::testing::Test {
  void SetUp() override {
    RegisterNavTypes();
    RegisterAnimTypes();
    game::RegisterWorldTypes();
  }

  World world;

  GameObject& Slab(const std::string& name, glm::vec3 centre, glm::vec2 size, const std::string& area) {
    GameObject& go = world.CreateGameObject(name);
    go.transform().SetPosition(centre + glm::vec3(0, 0.05f, 0));
    go.transform().SetLocalScale({size.x, 0.1f, size.y});
    go.AddComponent<NavMeshSurface>().area = area;
    return go;
  }

  void Build(glm::vec3 at = {0, 0, 0}, const std::string& pavementArea = "Test") {
    Slab("Pavement", at + glm::vec3(0, 0, 8), {40, 6}, pavementArea);
    Slab("Road", at, {40, 10}, "Road");
  }

  // With an animator that walks its "Model" child while "Walk" is set, as the levels' people have.
  PedistrianController& Pedestrian(const std::string& name, glm::vec3 at) {
    GameObject& go = world.CreateGameObject(name);
    go.transform().SetPosition(at);
    world.CreateGameObject("Model", &go);
    auto& anim = go.AddComponent<Animator>();
    anim.parameters = {{"Walk", false}};
    AnimClip walk;
    walk.preset = ClipPreset::Walk;
    walk.target = "Model";
    walk.offset = {0, 0.05f, 0};
    anim.states = {{"Idle", {}}, {"Walk", walk}};
    anim.transitions = {{"", "Walk", {{"Walk", true}}}};
    go.AddComponent<NavMeshAgent>();
    return go.AddComponent<PedistrianController>();
  }
  static bool Walking(const PedistrianController& p) { return p.animator() && p.animator()->GetBool("Walk"); }

  static bool OnPavement(glm::vec3 p, glm::vec3 at = {0, 0, 0}) {
    return std::abs(p.x - at.x) <= 20.01f && std::abs(p.z - at.z - 8) <= 3.01f && std::abs(p.y - 0.1f) < 0.3f;
  }

  void Run(double seconds) {
    for (int i = 0, n = int(std::lround(seconds / kFrameDt)); i < n; ++i) world.Step(kFrameDt);
  }
};

// A bus body standing across the pavement, and a pedestrian sent from one side of it to the other:
// measured every frame it walks round the bus, never into it, and gets past.
TEST_F(Street, APedestrianWalksRoundABusStandingInItsWay) {
  RegisterVehicleTypes();
  Build();
  GameObject& busGo = world.CreateGameObject("Bus");
  busGo.transform().SetPosition({0, 0.1f, 8});
  busGo.AddComponent<VehicleController>();
  auto& body = busGo.AddComponent<BoxCollider>();
  body.center = {0, 1.9f, 0};
  body.size = {3, 3, 3.6f};  // a metre of pavement left each side
  PedistrianController& p = Pedestrian("Walker", {-8, 0.1f, 8});
  world.Step(kFrameDt);
  ASSERT_TRUE(p.navAgent()->SetDestination({18, 0.1f, 8}));
  const game::SolidBox box = game::SolidBox::Of(body);
  bool inside = false;
  for (int i = 0; i < 60 * 20 && p.transform().Position().x < 4; ++i) {
    world.Step(kFrameDt);
    inside |= box.Contains(p.transform().Position());
  }
  EXPECT_FALSE(inside) << "it walked through the bus";
  EXPECT_GT(p.transform().Position().x, 4.0f) << "and got past it";
}

TEST_F(Street, APedestrianWandersThePavementWalkingAndTurnsFiveUnitsShortOfEachGoal) {
  Build();
  PedistrianController& p = Pedestrian("Walker", {0, 0.1f, 8});
  EXPECT_FALSE(p.GetComponent<Animator>()->GetBool("Walk"));
  world.Step(kFrameDt);  // Start, then the first frame's step
  NavMeshAgent* agent = p.navAgent();
  ASSERT_NE(agent, nullptr);
  EXPECT_EQ(agent->speed, 1.0f);
  EXPECT_EQ(agent->stoppingDistance, 5.0f);
  EXPECT_LE(glm::distance(p.randomDirection, glm::vec3(0, 0.1f, 8)), 10.0f);

  const glm::vec3 start = p.transform().Position();
  glm::vec3 goal = p.destinationPoint;
  int legs = 0, walkingFrames = 0;
  float farthest = 0;
  for (int f = 0; f < 60 * 60; ++f) {
    const glm::vec3 before = p.transform().Position();
    world.Step(kFrameDt);
    const glm::vec3 here = p.transform().Position();
    ASSERT_TRUE(OnPavement(here)) << "off the pavement at " << here.x << ", " << here.y << ", " << here.z;
    ASSERT_TRUE(OnPavement(p.destinationPoint)) << "a goal off the pavement";
    if (p.destinationPoint != goal) {
      // A new goal the moment the old one was 5 units (along the path, at least as far straight) away.
      EXPECT_LE(glm::distance(before, goal), 5.1f);
      goal = p.destinationPoint;
      ++legs;
    }
    if (glm::distance(before, here) > 0) ++walkingFrames;
    farthest = std::max(farthest, glm::distance(start, here));
  }
  EXPECT_TRUE(Walking(p));
  EXPECT_EQ(p.animator()->CurrentState(), "Walk");
  EXPECT_NE(p.transform().Position().y, p.gameObject().FindChild("Model")->transform().Position().y)
      << "the walk cycle moves the model";
  EXPECT_GE(legs, 5);
  EXPECT_GT(farthest, 5.0f);
  EXPECT_GT(walkingFrames, 60 * 30);  // there is no pause between legs
  EXPECT_LT(p.SecondsSinceMoved(), 1.0);
}

// A leg ends 5 units short of its goal, so a goal picked that near would be reached at once and
// picked again the next frame. Counted over a minute: walkers that arrive plan one path a leg,
// never on frame after frame, and still walk nearly all the time.
TEST_F(Street, AWalkerThatArrivesDoesNotSearchAgainEveryFrame) {
  Build();
  std::vector<PedistrianController*> people;
  for (int i = 0; i < 5; ++i) people.push_back(&Pedestrian("P" + std::to_string(i), {-18 + 9.0f * float(i), 0.1f, 8}));
  world.Step(kFrameDt);
  NavWorld& nav = NavWorld::Of(world);
  std::vector<glm::vec3> goals;
  for (auto* p : people) goals.push_back(p->destinationPoint);
  long long searches = 0;
  int legs = 0, searchFramesInARow = 0, walking = 0;
  bool searchedLastFrame = false;
  const int frames = 60 * 60;
  for (int f = 0; f < frames; ++f) {
    const long long before = nav.PathSearches();
    world.Step(kFrameDt);
    const long long now = nav.PathSearches() - before;
    searches += now;
    if (now > 0 && searchedLastFrame) ++searchFramesInARow;
    searchedLastFrame = now > 0;
    for (size_t i = 0; i < people.size(); ++i) {
      if (people[i]->destinationPoint != goals[i]) {
        goals[i] = people[i]->destinationPoint;
        ++legs;
      }
      if (people[i]->SecondsSinceMoved() < 2 * kFrameDt) ++walking;
    }
  }
  EXPECT_GE(legs, 5 * 5);                     // they keep wandering
  EXPECT_LE(searches, legs + 5);              // one path a leg
  EXPECT_LT(searches, frames / 10);           // the storm was a search or more a frame
  EXPECT_LT(searchFramesInARow, frames / 50);
  EXPECT_GT(walking, int(0.8 * frames * people.size()));
}

TEST_F(Street, PedestriansFromTheSameSeedWalkTheSameWay) {
  auto walk = [](uint64_t seed) {
    LogCapture quiet;  // these have no animator, and say so
    World w;
    w.random().Seed(seed);
    for (int side = 0; side < 2; ++side) {
      GameObject& g = w.CreateGameObject("Pavement");
      g.transform().SetPosition({0, 0.05f, side ? 8.0f : -8.0f});
      g.transform().SetLocalScale({40, 0.1f, 6});
      g.AddComponent<NavMeshSurface>().area = "Test";
    }
    std::vector<PedistrianController*> people;
    for (int i = 0; i < 10; ++i) {
      GameObject& go = w.CreateGameObject("P" + std::to_string(i));
      go.transform().SetPosition({-18 + 4.0f * float(i), 0.1f, i % 2 ? 8.0f : -8.0f});
      go.AddComponent<NavMeshAgent>();
      people.push_back(&go.AddComponent<PedistrianController>());
    }
    for (int f = 0; f < 600; ++f) w.Step(kFrameDt);
    std::vector<glm::vec3> out;
    for (auto* p : people) out.push_back(p->transform().Position());
    return out;
  };
  EXPECT_EQ(walk(7), walk(7));
  EXPECT_NE(walk(7), walk(8));
}

// With no mesh within reach a search finds nothing: the pedestrian keeps the goal it had (none
// yet) and stands, instead of setting off towards the world's origin.
TEST_F(Street, APedestrianWithNoMeshInReachStaysInsteadOfHeadingForTheOrigin) {
  Build({100, 0, 100});
  LogCapture log;
  PedistrianController& p = Pedestrian("Lost", {100, 0.1f, 150});
  Run(5);
  EXPECT_EQ(p.transform().Position(), glm::vec3(100, 0.1f, 150));
  EXPECT_EQ(p.destinationPoint, glm::vec3(0));
  EXPECT_FALSE(p.navAgent()->hasPath());
  EXPECT_NE(p.randomDirection, glm::vec3(0));  // it went on searching
}

// Standing on a wide road 17 units from the pavement, most searches find no "Test" point; it
// tries again a few frames later and sets off as soon as one does.
TEST_F(Street, AFailedSearchIsTriedAgainShortlyUntilOneFindsThePavement) {
  Slab("Road", {0, 0, 0}, {40, 30}, "Road");
  Slab("Pavement", {0, 0, 18}, {40, 6}, "Test");
  PedistrianController& p = Pedestrian("Roadside", {0, 0.1f, -2});
  world.Step(kFrameDt);
  const glm::vec3 placed = p.transform().Position();
  std::optional<int> found;
  for (int f = 0; f < 1200 && !found; ++f) {
    if (p.destinationPoint != glm::vec3(0)) found = f;
    else ASSERT_EQ(p.transform().Position(), placed) << "it moved without a goal";
    world.Step(kFrameDt);
  }
  ASSERT_TRUE(found.has_value());
  EXPECT_GT(*found, 0);  // not the first search
  EXPECT_GE(p.destinationPoint.z, 15.0f);
  Run(15);
  EXPECT_GT(p.transform().Position().z, 10.0f);  // it walked over the road to the pavement
}

TEST_F(Street, WithoutAnAreaNamedTestPedestriansSearchEveryAreaAndSaySoOnce) {
  Build({0, 0, 0}, "Pavement");
  LogCapture log;
  std::vector<PedistrianController*> people;
  for (int i = 0; i < 3; ++i) people.push_back(&Pedestrian("P" + std::to_string(i), {-10 + 10.0f * float(i), 0.1f, 8}));
  Run(3);
  EXPECT_EQ(log.CountContaining("No navigation area is named \"Test\""), 1);
  for (auto* p : people) {
    EXPECT_NE(p->destinationPoint, glm::vec3(0));
    EXPECT_TRUE(Walking(*p));
  }
}

TEST_F(Street, APedestrianWithoutAnAgentSaysSoAndStands) {
  Build();
  LogCapture log;
  GameObject& go = world.CreateGameObject("NoAgent");
  go.transform().SetPosition({0, 0.1f, 8});
  auto& p = go.AddComponent<PedistrianController>();
  Run(1);
  EXPECT_TRUE(log.Contains(LogLevel::Error, "NoAgent has no NavMeshAgent"));
  EXPECT_EQ(p.behaviour, game::Behaviour::None);
  EXPECT_EQ(log.Count(LogLevel::Error), 1);
}

}  // namespace
