// Navigation: the mesh from authored surfaces, nearest-point sampling by area, and crowd agents.
#include <gtest/gtest.h>

#include <cmath>

#include "engine/core/log.h"
#include "engine/core/world.h"
#include "engine/nav/nav_components.h"
#include "engine/nav/nav_world.h"

using namespace engine;

namespace {

// One frame at 60 per second. Tests that count frames step by this directly; the others go through
// Run, where 0.5 s becomes 30 steps.
constexpr double kDt = 1.0 / 60.0;

// gtest builds a new fixture for each test, so each begins with an empty World, and counts such as
// builds == 1 or 100 agents owe nothing to earlier tests. The World member exists before SetUp
// registers the component types, and both come before a test body adds a component.
struct Nav : ::testing::Test {
  void SetUp() override { RegisterNavTypes(); }

  World world;

  // A box surface `size` wide with its top at y = 0.1.
  GameObject& Slab(const std::string& name, glm::vec3 centre, glm::vec3 size, const std::string& area = "Walkable") {
    GameObject& go = world.CreateGameObject(name);
    // The slab is 0.1 thick whatever size.y says. Raising its middle by 0.05 puts the underside at
    // centre.y, so a centre at y = 0 spans 0 to 0.1.
    go.transform().SetPosition(centre + glm::vec3(0, 0.05f, 0));
    go.transform().SetLocalScale({size.x, 0.1f, size.z});
    go.AddComponent<NavMeshSurface>().area = area;
    return go;
  }

  NavMeshAgent& Walker(const std::string& name, glm::vec3 at, float speed = 2) {
    GameObject& go = world.CreateGameObject(name);
    go.transform().SetPosition(at);
    auto& a = go.AddComponent<NavMeshAgent>();
    a.speed = speed;
    // High enough to reach a speed of 2 in 0.02 s, about one frame, so tests can expect distance =
    // speed x time without allowing for a ramp. AWrittenVelocityIsTheAgentsVelocity lowers it to
    // see the ramp.
    a.acceleration = 100;
    return a;
  }

  NavWorld& nav() { return NavWorld::Of(world); }

  void Run(double seconds) {
    // Rounds instead of truncating: a quotient such as 0.1 / kDt may fall just under 6, and
    // cutting it off would lose a frame.
    for (int i = 0, n = int(std::lround(seconds / kDt)); i < n; ++i) world.Step(kDt);
  }
};

TEST_F(Nav, SamplingFindsTheNearestMeshPointWithinTheDistanceOnlyInTheAreasAsked) {
  Slab("Pavement", {0, 0, 0}, {10, 0, 10}, "Test");
  Slab("Grass", {20, 0, 0}, {10, 0, 10}, "Grass");
  const int test = nav().AreaFromName("Test");
  const int grass = nav().AreaFromName("Grass");
  // An unknown name gives -1. These stop the test there, since the indices are used below as shift
  // counts for area masks and a negative shift is undefined.
  ASSERT_GE(test, 2);
  ASSERT_GE(grass, 2);
  EXPECT_NE(test, grass);
  EXPECT_EQ(nav().AreaFromName("Walkable"), 0);
  EXPECT_EQ(nav().AreaFromName("Nowhere"), -1);

  NavMeshHit hit;
  // The point is 2.9 above the slab's top, within the reach of 5, so the hit should lie straight
  // below it.
  ASSERT_TRUE(nav().SamplePosition({1, 3, 1}, hit, 5));
  EXPECT_NEAR(hit.position.x, 1, 0.3f);
  EXPECT_NEAR(hit.position.y, 0.1f, 0.15f);
  EXPECT_NEAR(hit.position.z, 1, 0.3f);
  EXPECT_EQ(hit.area, test);
  EXPECT_NEAR(hit.distance, glm::distance(hit.position, glm::vec3(1, 3, 1)), 1e-4f);

  // Over the grass: with every area it is found there, with only "Test" it is 4+ units away.
  ASSERT_TRUE(nav().SamplePosition({18, 0.1f, 0}, hit, 3));
  EXPECT_EQ(hit.area, grass);
  // The last argument is a mask with one bit per area index. The Test slab ends at x = 5, 13 away
  // from x = 18, so a reach of 3 misses it and the reach of 20 below finds it.
  EXPECT_FALSE(nav().SamplePosition({18, 0.1f, 0}, hit, 3, 1 << test));
  ASSERT_TRUE(nav().SamplePosition({18, 0.1f, 0}, hit, 20, 1 << test));
  EXPECT_LT(hit.position.x, 5.0f);

  // Out of reach, or asked for no distance at all.
  EXPECT_FALSE(nav().SamplePosition({0, 30, 0}, hit, 10));
  EXPECT_FALSE(nav().SamplePosition({1, 0.1f, 1}, hit, 0));
  // hit was last filled by a successful call, so this holds only if a failed call clears the flag.
  EXPECT_FALSE(hit.hit);
}

TEST_F(Nav, TheMeshHasOnlyTheSurfacesActiveWhenItIsFirstNeeded) {
  Slab("Played", {0, 0, 0}, {10, 0, 10});
  GameObject& other = Slab("OtherLevel", {40, 0, 0}, {10, 0, 10});
  other.SetActive(false);  // as the level controller does while the scene wakes
  world.Destroy(&other);
  NavMeshHit hit;
  // The first query is what builds the mesh. The slab must be switched off before it, or it would
  // be counted in surfaces and found at x = 40.
  EXPECT_TRUE(nav().SamplePosition({0, 0.1f, 0}, hit, 1));
  EXPECT_FALSE(nav().SamplePosition({40, 0.1f, 0}, hit, 1));
  EXPECT_EQ(nav().Stats().builds, 1);
  EXPECT_EQ(nav().Stats().surfaces, 1);
  world.Step(kDt);  // the destroyed level goes without another build
  EXPECT_TRUE(nav().SamplePosition({0, 0.1f, 0}, hit, 1));
  EXPECT_EQ(nav().Stats().builds, 1);

  // A surface switched on later is in the next build.
  Slab("Later", {40, 0, 0}, {10, 0, 10});
  // The new slab lies where the query missed before. The query itself brings the mesh up to date,
  // with no world step in between.
  EXPECT_TRUE(nav().SamplePosition({40, 0.1f, 0}, hit, 1));
  EXPECT_EQ(nav().Stats().builds, 2);
}

TEST_F(Nav, NoSurfacesMeansNoMeshAndAgentsThatStayPut) {
  NavMeshHit hit;
  EXPECT_FALSE(nav().SamplePosition({0, 0, 0}, hit, 100));
  EXPECT_FALSE(nav().HasMesh());
  NavMeshAgent& a = Walker("Walker", {1, 0, 1});
  EXPECT_FALSE(a.SetDestination({5, 0, 5}));
  Run(0.5);
  // Compared exactly: with no mesh nothing may write the transform, not even a small snap in
  // height.
  EXPECT_EQ(a.transform().Position(), glm::vec3(1, 0, 1));
  EXPECT_FALSE(a.isOnNavMesh());
}

TEST_F(Nav, AnAgentHasItsWholePathAtOnceAndWalksItInScaledTime) {
  Slab("Ground", {0, 0, 0}, {30, 0, 30});
  NavMeshAgent& a = Walker("Walker", {-10, 0.1f, 0}, 2);
  ASSERT_TRUE(a.SetDestination({10, 0.1f, 0}));
  EXPECT_TRUE(a.isOnNavMesh());
  EXPECT_TRUE(a.hasPath());
  // Read before any step, so the path must be complete when SetDestination returns: from x = -10
  // to 10 is 20.
  EXPECT_NEAR(a.remainingDistance(), 20, 0.3f);
  EXPECT_NEAR(a.destination().x, 10, 0.3f);

  Run(1);
  // One second at speed 2 covers 2 units: -10 becomes -8, and 18 of the 20 remain.
  EXPECT_NEAR(a.transform().Position().x, -8, 0.3f);
  EXPECT_NEAR(a.remainingDistance(), 18, 0.4f);
  EXPECT_NEAR(glm::length(a.velocity()), 2, 0.1f);
  EXPECT_GT(a.transform().Forward().x, 0.9f);  // it turned to face the way it walks

  world.time().timeScale = 0;
  Run(1);
  EXPECT_NEAR(a.transform().Position().x, -8, 0.3f);
  // Two seconds at half scale are one second of walking, from -8 to -6. With the scale at 0 above,
  // the same kind of steps ran and moved nothing.
  world.time().timeScale = 0.5;
  Run(2);
  EXPECT_NEAR(a.transform().Position().x, -6, 0.4f);
  world.time().timeScale = 1;
  Run(10);
  EXPECT_NEAR(a.transform().Position().x, 10, 0.5f);
  EXPECT_LT(a.remainingDistance(), 0.5f);
}

TEST_F(Nav, AgentsGoAroundObstaclesAndStayOnTheMesh) {
  Slab("Ground", {0, 0, 0}, {30, 0, 30});
  GameObject& wall = world.CreateGameObject("Wall");
  wall.transform().SetPosition({0, 1, 0});
  wall.transform().SetLocalScale({2, 2, 20});
  wall.AddComponent<NavMeshSurface>().area = "Not Walkable";

  NavMeshAgent& a = Walker("Walker", {-8, 0.1f, 0}, 3);
  ASSERT_TRUE(a.SetDestination({8, 0.1f, 0}));
  // The straight line is 16. By way of a wall corner at z = 10 it is about 12.2 + 2 + 12.2 = 26.4,
  // so more than 20 shows that the path already knows of the wall.
  EXPECT_GT(a.remainingDistance(), 20.0f);  // round an end of the wall, not through it
  for (int i = 0; i < 60 * 15; ++i) {
    world.Step(kDt);
    const glm::vec3 p = a.transform().Position();
    // The wall reaches 1 in x and 10 in z from the origin. The extra 0.2 also catches an agent
    // whose centre merely grazes it, and checking after each step catches a shortcut that the end
    // position would hide.
    ASSERT_FALSE(std::abs(p.x) < 1.2f && std::abs(p.z) < 10.2f) << "inside the wall at " << p.x << ", " << p.z;
    ASSERT_LE(std::abs(p.x), 15.0f);
    ASSERT_LE(std::abs(p.z), 15.0f);
  }
  EXPECT_NEAR(a.transform().Position().x, 8, 0.5f);
}

TEST_F(Nav, StoppedAndStoppingDistanceHoldTheAgentButKeepItsPath) {
  Slab("Ground", {0, 0, 0}, {30, 0, 30});
  NavMeshAgent& a = Walker("Walker", {-10, 0.1f, 0}, 2);
  ASSERT_TRUE(a.SetDestination({10, 0.1f, 0}));
  a.SetStopped(true);
  Run(1);
  EXPECT_NEAR(a.transform().Position().x, -10, 0.05f);
  EXPECT_TRUE(a.isStopped());
  EXPECT_TRUE(a.hasPath());
  EXPECT_EQ(a.desiredVelocity(), glm::vec3(0));
  // The agent resumes on the path it kept, with no new SetDestination, and covers 2 units in the
  // next second.
  a.SetStopped(false);
  Run(1);
  EXPECT_NEAR(a.transform().Position().x, -8, 0.3f);

  // Set in mid-walk, it applies to the path already being followed: the agent halts at 10 - 5 = 5.
  // The 13 units from -8 take 6.5 s, well within the 15 run.
  a.stoppingDistance = 5;
  Run(15);
  EXPECT_NEAR(a.transform().Position().x, 5, 0.5f);
  EXPECT_NEAR(a.remainingDistance(), 5, 0.5f);
}

// A velocity written each frame replaces the acceleration ramp, as pedestrians use it.
TEST_F(Nav, AWrittenVelocityIsTheAgentsVelocity) {
  Slab("Ground", {0, 0, 0}, {30, 0, 30});
  NavMeshAgent& slow = Walker("Slow", {-10, 0.1f, -5}, 2);
  NavMeshAgent& pushed = Walker("Pushed", {-10, 0.1f, 5}, 2);
  // At 0.5 the ramp covers 0.5 x 0.5 x 1² = 0.25 units in the first second, to about -9.75. Full
  // speed covers 2, to about -8, and the two limits below lie between these results.
  slow.acceleration = pushed.acceleration = 0.5f;
  ASSERT_TRUE(slow.SetDestination({10, 0.1f, -5}));
  ASSERT_TRUE(pushed.SetDestination({10, 0.1f, 5}));
  for (int i = 0; i < 60; ++i) {
    // Written before each step, so that the step moves the agent with it.
    pushed.SetVelocity(pushed.desiredVelocity());
    world.Step(kDt);
  }
  EXPECT_LT(slow.transform().Position().x, -9.5f);
  EXPECT_GT(pushed.transform().Position().x, -8.5f);
}

TEST_F(Nav, AnAgentOffTheMeshSaysSoOnceAndStaysWhereItIs) {
  Slab("Ground", {0, 0, 0}, {10, 0, 10});
  // Capturing starts before the agent exists, so the message is counted whether adding it,
  // SetDestination or a later step logs it. The total must be 1 after all of them.
  LogCapture log;
  NavMeshAgent& a = Walker("Lost", {50, 0, 50});
  EXPECT_FALSE(a.SetDestination({0, 0.1f, 0}));
  Run(1);
  EXPECT_FALSE(a.isOnNavMesh());
  EXPECT_FALSE(a.hasPath());
  EXPECT_EQ(a.remainingDistance(), 0);
  EXPECT_EQ(a.transform().Position(), glm::vec3(50, 0, 50));
  EXPECT_EQ(log.CountContaining("Lost is not close enough to the navigation mesh"), 1);

  // Carried onto the mesh by game code, it joins the crowd.
  a.transform().SetPosition({2, 0.1f, 2});
  // The agent joins during a step, so a few frames must pass before SetDestination can succeed.
  Run(0.1);
  EXPECT_TRUE(a.isOnNavMesh());
  EXPECT_TRUE(a.SetDestination({-2, 0.1f, -2}));
}

TEST_F(Nav, AnAgentMovedByGameCodeWalksOnFromThere) {
  Slab("Ground", {0, 0, 0}, {30, 0, 30});
  NavMeshAgent& a = Walker("Walker", {-10, 0.1f, 0}, 2);
  ASSERT_TRUE(a.SetDestination({10, 0.1f, 0}));
  Run(0.5);
  a.transform().SetPosition({0, 0.1f, 8});
  Run(0.5);
  const glm::vec3 p = a.transform().Position();
  // From (0, 8) towards (10, 0), half a second at speed 2 gives about (0.8, 7.4). An agent still
  // walking from its old place would be near x = -8 and fail both checks.
  EXPECT_GT(p.z, 6.5f);
  EXPECT_GT(p.x, 0.3f);
  EXPECT_TRUE(a.hasPath());
}

TEST_F(Nav, ACrowdGrowsPastItsFirstSizeAndEveryAgentWalks) {
  Slab("Ground", {0, 0, 0}, {60, 0, 60});
  std::vector<NavMeshAgent*> agents;
  for (int i = 0; i < 100; ++i) {
    // Ten columns by ten rows, 5 apart, from -25 to 20, inside the ground's 30. Agent 37 stands at
    // x = 10, z = -10, as i / 10 is a whole-number division.
    const float x = -25 + float(i % 10) * 5, z = -25 + float(i / 10) * 5;
    agents.push_back(&Walker("W" + std::to_string(i), {x, 0.1f, z}, 1.5f));
  }
  for (auto* a : agents) ASSERT_TRUE(a->SetDestination(a->transform().Position() + glm::vec3(0, 0, 3)));
  Run(1);
  for (auto* a : agents) EXPECT_TRUE(a->isOnNavMesh());
  int moved = 0;
  for (int i = 0; i < 100; ++i) {
    const float z = -25 + float(i / 10) * 5;
    if (agents[size_t(i)]->transform().Position().z > z + 1) ++moved;
  }
  EXPECT_EQ(moved, 100);
  EXPECT_EQ(nav().AgentCount(), 100);
  // The agent leaves the count by the next step. agents[0] dangles from then on and must not be
  // used.
  world.Destroy(&agents[0]->gameObject());
  world.Step(kDt);
  EXPECT_EQ(nav().AgentCount(), 99);
}

TEST_F(Nav, TheSameSetUpWalksTheSameWay) {
  auto walk = [](World& w) {
    GameObject& g = w.CreateGameObject("Ground");
    g.transform().SetLocalScale({30, 0.1f, 30});
    g.AddComponent<NavMeshSurface>();
    std::vector<glm::vec3> out;
    std::vector<NavMeshAgent*> agents;
    for (int i = 0; i < 8; ++i) {
      GameObject& go = w.CreateGameObject("W");
      go.transform().SetPosition({float(i) - 4, 0, -10});
      agents.push_back(&go.AddComponent<NavMeshAgent>());
      // Start and goal mirror each other in x, so the eight paths meet near the middle and the
      // agents must avoid one another, where a difference in order would show.
      agents.back()->SetDestination({4 - float(i), 0, 10});  // they cross each other's paths
    }
    for (int f = 0; f < 300; ++f) w.Step(kDt);
    for (auto* a : agents) out.push_back(a->transform().Position());
    return out;
  };
  World a, b;
  // Exact equality, not nearness: two separate worlds must agree to the last bit after 300 frames.
  EXPECT_EQ(walk(a), walk(b));
}

}  // namespace

// With a focus, walkers near it move every frame and those far off every eighth frame by eight
// frames' time: both walk at their speed, and only the far ones' positions jump.
TEST_F(Nav, FarFromTheFocusAgentsMoveLessOftenAtTheSameSpeed) {
  Slab("Ground", {0, 0, 0}, {400, 0, 40});
  GameObject& focus = world.CreateGameObject("Bus");
  focus.transform().SetPosition({-150, 0, 0});
  NavMeshAgent& nearby = Walker("Near", {-160, 0.1f, 0}, 1.5f);
  NavMeshAgent& far = Walker("Far", {100, 0.1f, 0}, 1.5f);
  ASSERT_TRUE(nearby.SetDestination({-160, 0.1f, 15}));
  ASSERT_TRUE(far.SetDestination({100, 0.1f, 15}));
  // Near stands 10 units from the focus and Far 250.
  nav().SetFocus(&focus);
  int nearMoves = 0, farMoves = 0;
  for (int i = 0; i < 200; ++i) {  // 3.3 s at 1.5 m/s: 5 m
    const float nz = nearby.transform().Position().z, fz = far.transform().Position().z;
    world.Step(kDt);
    // Adds 1 for a frame in which z changed at all. The goals are 15 away and the walk covers 5,
    // so neither agent arrives and stops counting.
    nearMoves += nearby.transform().Position().z != nz;
    farMoves += far.transform().Position().z != fz;
  }
  EXPECT_EQ(nearMoves, 200) << "near the focus: every frame";
  EXPECT_NEAR(farMoves, 200 / 8, 1) << "far off: one frame in eight";
  EXPECT_NEAR(nearby.transform().Position().z, 5, 0.3f);
  EXPECT_NEAR(far.transform().Position().z, 5, 0.3f) << "the same walk, in larger steps";

  nav().SetFocus(nullptr);
  farMoves = 0;
  // Sixteen frames would give about two moves if the slower rate still held, so 16 moves show it
  // is gone.
  for (int i = 0; i < 16; ++i) {
    const float fz = far.transform().Position().z;
    world.Step(kDt);
    farMoves += far.transform().Position().z != fz;
  }
  EXPECT_EQ(farMoves, 16) << "no focus: everyone every frame";
}
