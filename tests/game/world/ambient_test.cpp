// Rain by level number, rotators' angles over time, and tyre copies.
#include <gtest/gtest.h>

#include "engine/core/world.h"
#include "game/core/game_manager.h"
#include "game/world/object_rotator.h"
#include "game/world/rain_manager.h"
#include "game/world/world_types.h"

using namespace engine;
using game::GameManager;

namespace {

// Checks that a transform has the orientation given by a set of Euler angles in degrees.
void ExpectEuler(const Transform& t, glm::vec3 want) {
  // Compared as rotations: one orientation has more than one set of angles.
  const float dot = std::abs(glm::dot(t.LocalRotation(), QuatFromEuler(want)));
  // The dot product is the cosine of half the angle between the rotations, so this tolerance
  // accepts a difference of about half a degree.
  EXPECT_NEAR(dot, 1.0f, 1e-5f) << "angles " << t.LocalEulerAngles().x << ", " << t.LocalEulerAngles().y << ", "
                                << t.LocalEulerAngles().z << " want " << want.x << ", " << want.y << ", " << want.z;
}

// GameManager is shared by the whole process. Resetting it before and after keeps one test's level
// and mode from reaching the next.
struct Weather : ::testing::Test {
  void SetUp() override {
    GameManager::ResetForTests();
    game::RegisterWorldTypes();
  }
  void TearDown() override { GameManager::ResetForTests(); }
};

TEST_F(Weather, TheLevelNumberAloneDecidesTheRain) {
  // One row: the manager's list of rainy levels, the current global level, and whether it should
  // rain. An empty list means no rain.
  struct Case {
    std::vector<int> rainy;
    int level;
    bool rain;
  };
  const Case cases[] = {
      {{3, 22}, 3, true},   {{3, 22}, 22, true},  // a city and a highway level
      {{3, 22}, 2, false},  {{3, 22}, 23, false}, {{}, 3, false},
  };
  for (const Case& c : cases) {
    World world;
    GameManager::Instance().CurrentLevel = c.level;
    // The mode is set to match the number, with levels above 20 in mode 1. The list holds global
    // numbers, so 22 means level 2 of that mode.
    GameManager::Instance().GameMode = c.level > 20 ? 1 : 0;
    GameObject& rain = world.CreateGameObject("Rain");
    GameObject& sky = world.CreateGameObject("CloudySky");
    GameObject& sun = world.CreateGameObject("Sun");
    sun.SetActive(!c.rain);  // the scene's own state must not matter
    auto& m = world.CreateGameObject("RainManager").AddComponent<game::RainManager>();
    // The references and the list are filled in after the component is added but before the first
    // step, which is when the manager applies them.
    m.rainParticles = &rain;
    m.cloudySky = &sky;
    m.deactiveLight = &sun;
    m.rainyLevels = c.rainy;
    world.Step(0.016);
    EXPECT_EQ(rain.activeSelf(), c.rain) << "level " << c.level;
    EXPECT_EQ(sky.activeSelf(), c.rain) << "level " << c.level;
    // The sun is the opposite of the rain and the sky: it is off exactly when they are on.
    EXPECT_EQ(sun.activeSelf(), !c.rain) << "level " << c.level;
  }
}

TEST(ObjectRotator, TheSpunAxisStartsFromZeroAndTheOthersKeepTheirStartingAngles) {
  game::RegisterWorldTypes();
  World world;
  GameObject& go = world.CreateGameObject("Sign");
  // The starting 45 on Y is there to be discarded. After the first step Y is 9, not 54, while X
  // keeps its 10.
  go.transform().SetLocalEulerAngles({10, 45, 0});
  auto& r = go.AddComponent<game::ObjectRotator>();
  r.RotateAxis = game::Axis::Y;
  r.RotarSpeed = 90;
  // 90 degrees per second for 0.1 s gives 9 degrees.
  world.Step(0.1);
  EXPECT_NEAR(r.rotateDegree, 9, 1e-4f);
  ExpectEuler(go.transform(), {10, 9, 0});
  // Ten more steps bring the total to 1.1 s, and 90 * 1.1 = 99.
  for (int i = 0; i < 10; ++i) world.Step(0.1);
  EXPECT_NEAR(r.rotateDegree, 99, 1e-3f);
  ExpectEuler(go.transform(), {10, 99, 0});
  // With a time scale of 0 the step adds no game time, so the angle must stay at 99.
  world.time().timeScale = 0;
  world.Step(0.1);
  EXPECT_NEAR(r.rotateDegree, 99, 1e-3f);
}

TEST(ObjectRotator, EachAxisAndDirectionWrapsAsTheRemainderBy360) {
  game::RegisterWorldTypes();
  // One spin from the starting angles {5, 30, 20}. In euler only the spun axis differs from them.
  struct Case {
    game::Axis axis;
    float speed;
    float degree;   // after 5 s
    glm::vec3 euler;
  };
  const Case cases[] = {
      {game::Axis::X, 100, 140, {140, 30, 20}},   // 500 wraps to 140
      {game::Axis::Z, 100, 140, {5, 30, 140}},
      {game::Axis::Y, -90, -90, {5, -90, 20}},    // -450 keeps its sign: -90
  };
  for (const Case& c : cases) {
    World world;
    GameObject& go = world.CreateGameObject("Fan");
    go.transform().SetLocalEulerAngles({5, 30, 20});
    auto& r = go.AddComponent<game::ObjectRotator>();
    r.RotateAxis = c.axis;
    r.RotarSpeed = c.speed;
    // Fifty steps of 0.1 s make 5 s. Rounding errors add up over the steps, so the angle is
    // compared with a wider tolerance than in the test above.
    for (int i = 0; i < 50; ++i) world.Step(0.1);
    EXPECT_NEAR(r.rotateDegree, c.degree, 1e-2f);
    // The stored starting angles must not change as the object spins, as they supply the two axes
    // that are held.
    EXPECT_LT(glm::distance(r.OriginalRotate, glm::vec3(5, 30, 20)), 1e-3f);
    ExpectEuler(go.transform(), c.euler);
  }
}

TEST(CopyTireRotation, ATyreCopiesItsTargetsWorldRotationAndStaysPutWithoutOne) {
  game::RegisterWorldTypes();
  World world;
  GameObject& bus = world.CreateGameObject("Bus");
  bus.transform().SetEulerAngles({0, 30, 0});
  GameObject& wheel = world.CreateGameObject("Wheel_RL", &bus);
  GameObject& twin = world.CreateGameObject("Twin_RL");  // not under the bus: world rotations count
  GameObject& loose = world.CreateGameObject("Loose");
  // This tyre gets no target, so its 12 degrees must survive every step.
  loose.transform().SetEulerAngles({0, 0, 12});
  twin.AddComponent<game::CopyTireRotation>().targetTire = &wheel;
  loose.AddComponent<game::CopyTireRotation>();
  // Two different spins show that the rotation is copied on each step, not just once at the start.
  for (float spin : {40.0f, 200.0f}) {
    wheel.transform().SetLocalEulerAngles({spin, 0, 0});
    world.Step(0.016);
    EXPECT_NEAR(std::abs(glm::dot(twin.transform().Rotation(), wheel.transform().Rotation())), 1.0f, 1e-6f);
  }
  EXPECT_NEAR(std::abs(glm::dot(loose.transform().Rotation(), QuatFromEuler({0, 0, 12}))), 1.0f, 1e-6f);
  // With its target destroyed, the twin keeps the last rotation it copied: the wheel's spin of 200
  // combined with the bus's heading of 30.
  world.Destroy(&wheel);
  world.Step(0.016);
  world.Step(0.016);  // a target that is gone is skipped like an empty one
  EXPECT_NEAR(std::abs(glm::dot(twin.transform().Rotation(), QuatFromEuler({200, 30, 0}))), 1.0f, 1e-5f);
}

}  // namespace
