// Bodies and static colliders: gravity and rest on each shape, the kinematic switch, moves by
// transform, drag, groups seen by rays, interpolation between steps, and a repeatable step.
#include <gtest/gtest.h>

#include "engine/geometry/shapes.h"
#include "engine/render_components/scene_components.h"
#include "engine/physics/bullet_access.h"
#include "physics_test_support.h"

using namespace engine;
using engine::test::PhysicsFixture;

namespace {

using Physics = PhysicsFixture;

TEST_F(Physics, ABoxFallsAndComesToRestOnTheGround) {
  Ground();
  GameObject& box = Body("Box", {0, 5, 0});
  Seconds(3);
  auto& rb = *box.GetComponent<Rigidbody>();
  // A unit box resting on a surface at y = 0 has its centre at 0.5. The speed is checked as well,
  // since a box still bouncing could pass through that height.
  EXPECT_NEAR(box.transform().Position().y, 0.5f, 0.03f);
  EXPECT_LT(glm::length(rb.velocity()), 0.05f);
}

// Each static shape holds a dropped ball at the height its surface is drawn at.
struct ShapeCase {
  // Shown in failures and, with its spaces replaced, used as the test's name suffix, so it must
  // differ from case to case.
  const char* name;
  // Builds the shape on an empty object, transform included. It runs after the render types are
  // registered, because some cases add renderers.
  std::function<void(GameObject&)> make;
  float restY;  // of a ball of radius 0.5 dropped over x = z = 0
};

// Joins the physics fixture to a parameter, so that one test body runs once for each ShapeCase.
class StaticShapes : public PhysicsFixture, public ::testing::WithParamInterface<ShapeCase> {};

TEST_P(StaticShapes, HoldADroppedBallAtTheirSurface) {
  RegisterRenderTypes();
  GameObject& s = world.CreateGameObject("Shape");
  GetParam().make(s);
  GameObject& ball = world.CreateGameObject("Ball");
  ball.transform().SetLocalPosition({0, 4, 0});
  ball.AddComponent<SphereCollider>();
  ball.AddComponent<Rigidbody>().mass = 5;
  Seconds(4);
  // The expected height is the surface under the origin plus the ball's radius of 0.5: the scaled
  // box with its top at 1 gives 1.5.
  EXPECT_NEAR(ball.transform().Position().y, GetParam().restY, 0.05f) << GetParam().name;
  EXPECT_NEAR(ball.transform().Position().x, 0, 0.05f);
}

INSTANTIATE_TEST_SUITE_P(
    Each, StaticShapes,
    ::testing::Values(
        ShapeCase{"scaled box", [](GameObject& g) {
                    // The collider keeps its default size, so the transform's scale alone makes
                    // this box 2 high, 1 above and 1 below the origin.
                    g.transform().SetLocalScale({6, 2, 6});
                    g.AddComponent<BoxCollider>();  // top at y = 1
                  }, 1.5f},
        ShapeCase{"box with centre and size", [](GameObject& g) {
                    auto& b = g.AddComponent<BoxCollider>();
                    b.center = {0, 0.25f, 0};
                    b.size = {6, 0.5f, 6};  // top at y = 0.5
                  }, 1.0f},
        ShapeCase{"sphere", [](GameObject& g) {
                    g.transform().SetLocalPosition({0, -2, 0});
                    g.AddComponent<SphereCollider>().radius = 2;  // top at y = 0
                  }, 0.5f},
        ShapeCase{"lying capsule", [](GameObject& g) {
                    auto& c = g.AddComponent<CapsuleCollider>();
                    c.direction = 0;  // along X, top at y = 0.5
                    c.height = 6;
                  }, 1.0f},
        ShapeCase{"triangles", [](GameObject& g) {
                    auto& m = g.AddComponent<MeshCollider>();
                    m.vertices = {{-5, 0.2f, -5}, {5, 0.2f, -5}, {5, 0.2f, 5}, {-5, 0.2f, 5}};
                    // The two triangles share the diagonal from vertex 0 to vertex 2, which runs
                    // through the origin. The ball lands right on that seam and must neither slip
                    // through nor be thrown aside.
                    m.triangles = {0, 1, 2, 0, 2, 3};
                  }, 0.7f},
        ShapeCase{"road ribbon", [](GameObject& g) {
                    auto& road = g.AddComponent<RoadRenderer>();
                    // The road bends at its middle point, directly under the ball, so the rest
                    // height is 0.04 + 0.5 there.
                    road.points = {{0, 0.04f, -20}, {0, 0.04f, 0}, {10, 0.04f, 20}};
                    road.width = 8;
                    // Takes the triangles from the road on the same object instead of the
                    // collider's own vertices and triangles.
                    g.AddComponent<MeshCollider>().source = MeshColliderSource::Road;
                  }, 0.54f},
        ShapeCase{"terrain grid", [](GameObject& g) {
                    // 5 x 5 points 5 m apart from (-10, -10): a 1.5 m plateau round the middle, the
                    // rim at 0.
                    g.transform().SetLocalPosition({-10, 0, -10});
                    auto& t = g.AddComponent<TerrainRenderer>();
                    t.columns = t.rows = 5;
                    t.cellSize = 5;
                    // One height per grid point, 5 x 5. A count that does not match columns x rows
                    // makes the terrain's HeightAt refuse, as a later test shows.
                    t.heights.assign(25, 0.0f);
                    // Raises points 1 to 3 in both directions, which is -5 to 5 in world x and z.
                    // The middle point, j = 2 and i = 2, is index 12 and lies at the world origin
                    // under the ball.
                    for (int j = 1; j < 4; ++j)
                      for (int i = 1; i < 4; ++i) t.heights[size_t(j * 5 + i)] = 1.5f;
                    g.AddComponent<MeshCollider>().source = MeshColliderSource::Terrain;
                  }, 2.0f},
        // The shapes alone, no renderer: physics needs only the geometry.
        ShapeCase{"bare road shape", [](GameObject& g) {
                    auto& road = g.AddComponent<RoadShape>();
                    // The same points and width as the ribbon above, so the same rest height shows
                    // that the renderer adds nothing to the collider.
                    road.points = {{0, 0.04f, -20}, {0, 0.04f, 0}, {10, 0.04f, 20}};
                    road.width = 8;
                    g.AddComponent<MeshCollider>().source = MeshColliderSource::Road;
                  }, 0.54f},
        ShapeCase{"bare terrain shape", [](GameObject& g) {
                    g.transform().SetLocalPosition({-10, 0, -10});
                    auto& t = g.AddComponent<TerrainShape>();
                    t.columns = t.rows = 5;
                    t.cellSize = 5;
                    t.heights.assign(25, 1.0f);
                    g.AddComponent<MeshCollider>().source = MeshColliderSource::Terrain;
                  }, 1.5f}),
    [](const auto& info) {
      std::string n = info.param.name;
      // gtest allows no spaces in a parameter's name, so "lying capsule" becomes "lying_capsule".
      for (char& c : n) if (c == ' ') c = '_';
      return n;
    });

// A terrain grid's collider is the surface its HeightAt describes, Z the right way round and each
// cell split along the same diagonal; a ball on its slope rolls down it.
TEST_F(Physics, ATerrainsColliderIsTheSurfaceOfItsHeights) {
  RegisterRenderTypes();
  GameObject& g = world.CreateGameObject("Terrain");
  g.transform().SetLocalPosition({-20, 0, -30});
  auto& t = g.AddComponent<TerrainRenderer>();
  t.columns = 6;
  t.rows = 8;
  t.cellSize = 8;
  // Row by row, i running fastest. The two slopes differ and the remainder adds uneven bumps: i =
  // 1, j = 2 gives 0.4 + 1.8 + 3 x 0.6 = 4.0. A mirrored Z, swapped axes or the other diagonal
  // would therefore change the heights compared below.
  for (int j = 0; j < t.rows; ++j)
    for (int i = 0; i < t.columns; ++i) t.heights.push_back(0.4f * float(i) + 0.9f * float(j) + ((i * 7 + j * 3) % 5) * 0.6f);
  g.AddComponent<MeshCollider>().source = MeshColliderSource::Terrain;
  Steps(1);
  PhysicsWorld& physics = PhysicsWorld::Of(world);
  for (float x : {-17.0f, -9.5f, 0.3f, 11.0f, 18.9f})
    for (float z : {-27.0f, -13.2f, 0.0f, 6.6f, 22.5f}) {
      float h = 0;
      // HeightAt takes positions from the grid's own corner at (-20, -30), hence the offsets. The
      // ray uses world coordinates, and the two heights agree because the terrain's origin is at y
      // = 0.
      ASSERT_TRUE(t.HeightAt(x + 20, z + 30, h));
      RaycastHit hit;
      ASSERT_TRUE(physics.Raycast({x, 50, z}, {0, -1, 0}, 100, &hit)) << x << ", " << z;
      EXPECT_NEAR(hit.point.y, h, 0.01f) << x << ", " << z;
    }
  float h = 0;
  EXPECT_FALSE(t.HeightAt(-1, 4, h));  // outside the grid
  // Leaves 47 heights for 48 points. The point asked for lies in the first cell, whose corners are
  // all still there, so the whole grid is refused, not just the cell that lost a value.
  t.heights.pop_back();
  EXPECT_FALSE(t.HeightAt(4, 4, h));  // heights that do not fill it
}

TEST_F(Physics, ABallRollsDownATerrainsSlope) {
  RegisterRenderTypes();
  GameObject& g = world.CreateGameObject("Terrain");
  g.transform().SetLocalPosition({-40, 0, -40});
  auto& t = g.AddComponent<TerrainRenderer>();
  t.columns = t.rows = 11;
  t.cellSize = 8;
  // Each row is 1.2 higher than the last. Under the ball, at world z = 0, lies row 5 with a height
  // of 6, so a ball dropped from 7 starts half a metre clear of the slope and rolls towards -Z.
  for (int j = 0; j < 11; ++j)
    for (int i = 0; i < 11; ++i) t.heights.push_back(0.15f * 8 * float(j));  // rising 15% along +Z
  g.AddComponent<MeshCollider>().source = MeshColliderSource::Terrain;
  GameObject& ball = world.CreateGameObject("Ball");
  ball.transform().SetLocalPosition({0, 7, 0});
  ball.AddComponent<SphereCollider>();
  ball.AddComponent<Rigidbody>().mass = 5;
  Seconds(3);
  EXPECT_LT(ball.transform().Position().z, -3.0f);
  EXPECT_NEAR(ball.transform().Position().x, 0, 1.0f);  // straight down the slope, give or take the cells' edges
}

// Frozen at 50 km/h and released: neither switch (the setter or the field) leaves the old speed in
// the body.
class KinematicSwitch : public PhysicsFixture, public ::testing::WithParamInterface<bool> {
 protected:
  // The parameter picks the way: true writes the field, false calls the setter. The test steps
  // once after each switch before it looks, so that a bare field write has been taken up.
  void Switch(Rigidbody& rb, bool on) {
    if (GetParam()) rb.isKinematic = on;
    else rb.SetKinematic(on);
  }
};

TEST_P(KinematicSwitch, EitherWayZeroesTheVelocities) {
  Ground();
  GameObject& bus = Body("Bus", {0, 0.5f, 0}, 12000, {2.5f, 1, 11});
  auto& rb = *bus.GetComponent<Rigidbody>();
  Steps(5);
  // 13.9 m/s is 50 km/h.
  rb.SetVelocity({0, 0, 13.9f});
  rb.SetAngularVelocity({0, 0.5f, 0});
  Steps(1);
  // Makes sure the body really carries the speed first. Otherwise the zeroes after the switch
  // would prove nothing.
  ASSERT_GT(rb.velocity().z, 13);

  Switch(rb, true);
  Steps(1);
  EXPECT_EQ(rb.velocity(), glm::vec3(0));
  EXPECT_EQ(rb.angularVelocity(), glm::vec3(0));
  const glm::vec3 held = rb.position();
  Steps(25);
  EXPECT_LT(glm::distance(rb.position(), held), 1e-4f) << "a kinematic body stays where it is";

  Switch(rb, false);
  Steps(1);
  // Allows for gravity in the one step since the release: at 9.81 m/s² a step of 0.02 s adds about
  // 0.196.
  EXPECT_LT(glm::length(rb.velocity()), 0.2f);
  Steps(50);
  // Had the old speed come back, 50 steps of 0.02 s could carry the bus up to 13.9 m, far past the
  // 0.05 allowed.
  EXPECT_LT(glm::distance(rb.position(), held), 0.05f) << "released, it does not launch";
}

INSTANTIATE_TEST_SUITE_P(SetterAndField, KinematicSwitch, ::testing::Bool(),
                         [](const auto& info) { return info.param ? std::string("Field") : std::string("Setter"); });

TEST_F(Physics, AKinematicBodyGoesWhereItsTransformIsPutAndPushesOthers) {
  Ground();
  GameObject& pusher = Body("Pusher", {-3, 1, 0}, 100, {1, 2, 4});
  pusher.GetComponent<Rigidbody>()->isKinematic = true;
  GameObject& box = Body("Box", {0, 0.5f, 0}, 1);
  Steps(5);
  for (int i = 0; i < 100; ++i) {
    // The move is split into 100 small ones with a step after each, so the body passes through the
    // places between and meets the box on its way instead of appearing beyond it.
    pusher.transform().Translate({0.04f, 0, 0}, true);
    Steps(1);
  }
  // 100 moves of 0.04 add 4 to the start at -3. The pusher's front face then stands at 1.5, past
  // the place where the box began.
  EXPECT_NEAR(pusher.GetComponent<Rigidbody>()->position().x, 1.0f, 1e-3f);
  EXPECT_GT(box.transform().Position().x, 1.3f) << "the carried body pushed the box along";
}

TEST_F(Physics, MovingADynamicBodysTransformTeleportsItKeepingItsVelocity) {
  GameObject& box = Body("Box", {0, 10, 0});
  box.GetComponent<Rigidbody>()->useGravity = false;
  Steps(1);
  box.GetComponent<Rigidbody>()->SetVelocity({1, 0, 0});
  Steps(1);
  box.transform().SetPosition({50, 10, 50});
  Steps(1);
  // The teleport to 50 plus one step of 0.02 s at 1 m/s. A lost velocity would leave it at 50, and
  // an ignored move near 0.04.
  EXPECT_NEAR(box.transform().Position().x, 50.02f, 1e-3f);
  EXPECT_NEAR(box.GetComponent<Rigidbody>()->velocity().x, 1, 1e-4f);
}

TEST_F(Physics, DragSlowsABodyDownAndGravityCanBeSwitchedOff) {
  GameObject& a = Body("Dragged", {0, 10, 0});
  GameObject& b = Body("Free", {10, 10, 0});
  for (GameObject* g : {&a, &b}) g->GetComponent<Rigidbody>()->useGravity = false;
  a.GetComponent<Rigidbody>()->drag = 1;
  Steps(1);
  for (GameObject* g : {&a, &b}) g->GetComponent<Rigidbody>()->SetVelocity({0, 0, 10});
  Seconds(1);
  EXPECT_NEAR(b.GetComponent<Rigidbody>()->velocity().z, 10, 1e-3f);
  // Drag of 1 for one second leaves 10 / e, about 3.68. The tolerance covers drag applied step by
  // step: 10 x 0.98^50 is about 3.64.
  EXPECT_NEAR(a.GetComponent<Rigidbody>()->velocity().z, 10 * std::exp(-1.0f), 0.3f);
  EXPECT_NEAR(a.transform().Position().y, 10, 1e-4f);
}

TEST_F(Physics, RaysHitBodiesAndScenerySeeingThroughTriggers) {
  Ground();
  Trigger("Zone", {0, 1, 0}, {4, 2, 4});
  auto& physics = PhysicsWorld::Of(world);
  Steps(1);
  RaycastHit hit;
  ASSERT_TRUE(physics.Raycast({0, 10, 0}, {0, -1, 0}, 50, &hit));
  EXPECT_NEAR(hit.point.y, 0, 1e-3f);
  // The trigger's top is at y = 2, so a ray stopped by it would report 8 instead of 10.
  EXPECT_NEAR(hit.distance, 10, 1e-3f);
  ASSERT_NE(hit.collider, nullptr);
  EXPECT_EQ(hit.collider->gameObject().name(), "Ground");
  EXPECT_FALSE(physics.Raycast({0, 10, 0}, {0, 1, 0}, 50));
}

TEST_F(Physics, AnInterpolatedBodyIsDrawnBetweenItsLastTwoStepPoses) {
  GameObject& box = Body("Box", {0, 10, 0});
  auto& rb = *box.GetComponent<Rigidbody>();
  // With gravity off, the body moves along Z alone, by 10 x 0.02 = 0.2 a step, which makes each
  // pose below exact. rb.position() gives the pose of the latest physics step, the transform the
  // drawn one.
  rb.useGravity = false;
  rb.interpolation = RigidbodyInterpolation::Interpolate;
  Steps(1);
  rb.SetVelocity({0, 0, 10});
  Steps(2);  // physics at z = 0.4; drawn one step behind at a step boundary
  EXPECT_NEAR(rb.position().z, 0.4f, 1e-4f);
  EXPECT_NEAR(box.transform().Position().z, 0.2f, 1e-4f);
  // Half a step has built up, so the drawn pose lies midway between the last two: 0.2 + 0.5 x 0.2
  // = 0.3.
  world.Step(0.01);  // half-way into the next step: no step ran
  EXPECT_NEAR(rb.position().z, 0.4f, 1e-4f);
  EXPECT_NEAR(box.transform().Position().z, 0.3f, 1e-4f);
  world.Step(0.01);  // the step runs; drawn at its start again
  EXPECT_NEAR(rb.position().z, 0.6f, 1e-4f);
  EXPECT_NEAR(box.transform().Position().z, 0.4f, 1e-4f);
}

TEST_F(Physics, TheSameSceneStepsTheSameWay) {
  auto run = [](World& w) {
    GameObject& g = w.CreateGameObject("Ground");
    g.transform().SetLocalScale({100, 1, 100});
    g.transform().SetLocalPosition({0, -0.5f, 0});
    g.AddComponent<BoxCollider>();
    std::vector<GameObject*> boxes;
    for (int i = 0; i < 8; ++i) {
      GameObject& b = w.CreateGameObject("B" + std::to_string(i));
      // A loose, uneven stack that collapses: box 5 starts at (0.6, 6.5, 0.2), turned by 35 and 65
      // degrees, with mass 6. The many contacts between unequal boxes make the result sensitive to
      // the order in which they are solved.
      b.transform().SetLocalPosition({0.3f * float(i % 3), 1.0f + 1.1f * float(i), 0.2f * float(i % 2)});
      b.transform().SetLocalEulerAngles({float(i) * 7, float(i) * 13, 0});
      b.AddComponent<BoxCollider>();
      b.AddComponent<Rigidbody>().mass = 1 + float(i);
      boxes.push_back(&b);
    }
    for (int i = 0; i < 200; ++i) w.Step(0.02);
    std::vector<glm::vec3> out;
    for (auto* b : boxes) out.push_back(b->transform().Position());
    return out;
  };
  World a, b;
  // Compared exactly, as any difference between the two runs counts, however small.
  EXPECT_EQ(run(a), run(b));
}

}  // namespace

// Traffic bodies meet the bodies and triggers of the world and rays, never one another nor the
// scenery: two cars overlapping on the road make no contact at all.
TEST_F(Physics, TrafficMeetsBodiesTriggersAndRaysButNotItsOwnKindNorTheScenery) {
  Ground();
  auto car = [&](const char* name, glm::vec3 at) -> Rigidbody& {
    GameObject& g = Body(name, at, 1000, {2, 1.5f, 4});
    auto& rb = *g.GetComponent<Rigidbody>();
    // Kinematic, so nothing can push the cars out of the ground or apart. Their overlap lasts the
    // whole test, but it also means positions cannot reveal a contact, which is why the manifolds
    // are counted below.
    rb.isKinematic = true;
    rb.SetTrafficGroup(true);
    return rb;
  };
  Rigidbody& a = car("CarA", {0, 0.7f, 0});  // sunk into the road a little
  Rigidbody& b = car("CarB", {0.5f, 0.7f, 1});  // and into car A
  GameObject& box = Body("Box", {0, 4, 0}, 10, glm::vec3(0.5f));
  Trigger("Zone", {0, 1, 0}, {6, 3, 8});
  Seconds(2);
  EXPECT_NEAR(box.transform().Position().y, 0.7f + 0.75f + 0.25f, 0.05f) << "a body rests on a car";
  EXPECT_GT(PhysicsWorld::Of(world).stats().overlaps, 0) << "the trigger sees the cars";
  RaycastHit hit;
  ASSERT_TRUE(PhysicsWorld::Of(world).Raycast({-5, 0.7f, 0}, {1, 0, 0}, 10, &hit));
  // Car A's side is at x = -1 and car B's at x = -0.5, so A comes first. The ray enters the
  // trigger zone at x = -3 and passes through it.
  EXPECT_EQ(&hit.collider->gameObject(), &a.gameObject()) << "a ray meets a car";
  // Limited to the static group, the same ray passes through the cars and, at y = 0.7, runs above
  // the ground.
  EXPECT_FALSE(PhysicsWorld::Of(world).Raycast({-5, 0.7f, 0}, {1, 0, 0}, 10, &hit, kGroupStatic));

  // The contacts Bullet made: none between the cars, none between a car and the ground.
  const btCollisionObject* cars[] = {BulletBodyOf(a), BulletBodyOf(b)};
  auto isCar = [&](const btCollisionObject* o) { return o == cars[0] || o == cars[1]; };
  auto isScenery = [](const btCollisionObject* o) {
    // Bullet sets this flag on objects that detect contact without pushing back. Leaving those out
    // keeps triggers from counting as scenery, since cars are meant to meet them.
    return o->isStaticObject() && !(o->getCollisionFlags() & btCollisionObject::CF_NO_CONTACT_RESPONSE);
  };
  int carContacts = 0;
  btCollisionDispatcher& d = PhysicsWorld::Of(world).impl().dispatcher;
  for (int i = 0; i < d.getNumManifolds(); ++i) {
    const btPersistentManifold* m = d.getManifoldByIndexInternal(i);
    const btCollisionObject *o0 = m->getBody0(), *o1 = m->getBody1();
    // A manifold may exist for a pair that is merely close, with no contact points, so the points
    // are checked too. Either body can come first, hence the car and scenery test both ways round;
    // two cars need it once.
    if (m->getNumContacts() > 0 && ((isCar(o0) && (isCar(o1) || isScenery(o1))) || (isCar(o1) && isScenery(o0)))) ++carContacts;
  }
  EXPECT_EQ(carContacts, 0);
}
