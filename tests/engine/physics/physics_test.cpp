// Bodies and static colliders: gravity and rest on each shape, the kinematic switch, moves by
// transform, drag, groups seen by rays, interpolation between steps, and a repeatable step.
#include <gtest/gtest.h>

#include "engine/render/scene_components.h"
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
  EXPECT_NEAR(box.transform().Position().y, 0.5f, 0.03f);
  EXPECT_LT(glm::length(rb.velocity()), 0.05f);
}

// Each static shape holds a dropped ball at the height its surface is drawn at.
struct ShapeCase {
  const char* name;
  std::function<void(GameObject&)> make;
  float restY;  // of a ball of radius 0.5 dropped over x = z = 0
};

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
  EXPECT_NEAR(ball.transform().Position().y, GetParam().restY, 0.05f) << GetParam().name;
  EXPECT_NEAR(ball.transform().Position().x, 0, 0.05f);
}

INSTANTIATE_TEST_SUITE_P(
    Each, StaticShapes,
    ::testing::Values(
        ShapeCase{"scaled box", [](GameObject& g) {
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
                    m.triangles = {0, 1, 2, 0, 2, 3};
                  }, 0.7f},
        ShapeCase{"road ribbon", [](GameObject& g) {
                    auto& road = g.AddComponent<RoadRenderer>();
                    road.points = {{0, 0.04f, -20}, {0, 0.04f, 0}, {10, 0.04f, 20}};
                    road.width = 8;
                    g.AddComponent<MeshCollider>().source = MeshColliderSource::Road;
                  }, 0.54f}),
    [](const auto& info) {
      std::string n = info.param.name;
      for (char& c : n) if (c == ' ') c = '_';
      return n;
    });

// Frozen at 50 km/h and released: neither switch (the setter or the field) leaves the old speed in
// the body.
class KinematicSwitch : public PhysicsFixture, public ::testing::WithParamInterface<bool> {
 protected:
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
  rb.SetVelocity({0, 0, 13.9f});
  rb.SetAngularVelocity({0, 0.5f, 0});
  Steps(1);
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
  EXPECT_LT(glm::length(rb.velocity()), 0.2f);
  Steps(50);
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
    pusher.transform().Translate({0.04f, 0, 0}, true);
    Steps(1);
  }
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
  EXPECT_NEAR(hit.distance, 10, 1e-3f);
  ASSERT_NE(hit.collider, nullptr);
  EXPECT_EQ(hit.collider->gameObject().name(), "Ground");
  EXPECT_FALSE(physics.Raycast({0, 10, 0}, {0, 1, 0}, 50));
}

TEST_F(Physics, AnInterpolatedBodyIsDrawnBetweenItsLastTwoStepPoses) {
  GameObject& box = Body("Box", {0, 10, 0});
  auto& rb = *box.GetComponent<Rigidbody>();
  rb.useGravity = false;
  rb.interpolation = RigidbodyInterpolation::Interpolate;
  Steps(1);
  rb.SetVelocity({0, 0, 10});
  Steps(2);  // physics at z = 0.4; drawn one step behind at a step boundary
  EXPECT_NEAR(rb.position().z, 0.4f, 1e-4f);
  EXPECT_NEAR(box.transform().Position().z, 0.2f, 1e-4f);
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
  EXPECT_EQ(run(a), run(b));
}

}  // namespace
