// Tweens: the easing curves, moves, turns, scales and fades over time, replacing, killing,
// targets and owners that die, scaled and real time, and fades of no duration.
#include <gtest/gtest.h>

#include "engine/core/log.h"
#include "engine/core/world.h"
#include "engine/tween/tween.h"
#include "engine/ui/widgets.h"

using namespace engine;

namespace {

TEST(Ease, CurvesAtFixedPoints) {
  // Three inner points tell the shapes apart: InOutQuad at a quarter is 2 * 0.25 * 0.25 = 0.125.
  // OutBack and OutElastic rise above 1 on the way, so results must not be clamped to 1.
  const struct {
    Ease ease;
    float quarter, half, threeQuarters;
  } cases[] = {
      {Ease::Linear, 0.25f, 0.5f, 0.75f},
      {Ease::InQuad, 0.0625f, 0.25f, 0.5625f},
      {Ease::OutQuad, 0.4375f, 0.75f, 0.9375f},
      {Ease::InOutQuad, 0.125f, 0.5f, 0.875f},
      {Ease::InCubic, 0.015625f, 0.125f, 0.421875f},
      {Ease::OutCubic, 0.578125f, 0.875f, 0.984375f},
      {Ease::InOutCubic, 0.0625f, 0.5f, 0.9375f},
      {Ease::InSine, 0.076120f, 0.292893f, 0.617317f},
      {Ease::OutSine, 0.382683f, 0.707107f, 0.923880f},
      {Ease::InOutSine, 0.146447f, 0.5f, 0.853553f},
      {Ease::OutBack, 0.817410f, 1.087697f, 1.064137f},
      {Ease::OutElastic, 0.911612f, 1.015625f, 1.005524f},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(EnumName(c.ease));
    // The ends are compared exactly, not within a tolerance, because tweens rely on them to land
    // on their target. Times outside 0 to 1 give the nearer end's value.
    EXPECT_EQ(Evaluate(c.ease, 0), 0.0f);
    EXPECT_NEAR(Evaluate(c.ease, 0.25f), c.quarter, 1e-5);
    EXPECT_NEAR(Evaluate(c.ease, 0.5f), c.half, 1e-5);
    EXPECT_NEAR(Evaluate(c.ease, 0.75f), c.threeQuarters, 1e-5);
    EXPECT_EQ(Evaluate(c.ease, 1), 1.0f) << "every curve lands exactly";
    EXPECT_EQ(Evaluate(c.ease, 1.5f), 1.0f);
    EXPECT_EQ(Evaluate(c.ease, -0.5f), 0.0f);
  }
}

// Compares component by component and carries on after a miss, so one call can report all three.
// The failure names a line in here, not the caller's.
void ExpectNear(const glm::vec3& a, const glm::vec3& b, float tol = 1e-4f) {
  EXPECT_NEAR(a.x, b.x, tol);
  EXPECT_NEAR(a.y, b.y, tol);
  EXPECT_NEAR(a.z, b.z, tol);
}

// The world is declared before the box because members are set up in that order and the box is
// created in it.
struct Tweens : ::testing::Test {
  World world;
  GameObject& box = world.CreateGameObject("Box");
  // With the default step, ten frames make one second and five reach the middle of a one-second
  // tween.
  void Frames(int n, double dt = 0.1) {
    for (int i = 0; i < n; ++i) world.Step(dt);
  }
  // Call it only after a first tween: the system is created on demand, and until then there is no
  // pointer to dereference.
  TweenSystem& system() { return *world.GetSystem<TweenSystem>(); }
};

TEST_F(Tweens, MoveScaleAndFadeFollowTheirEaseAndLandExactly) {
  auto& sprite = world.CreateGameObject("Lamp").AddComponent<SpriteRenderer>();
  box.transform().SetLocalPosition({0, 0, 0});
  Tween::MoveLocal(box, {10, 0, 0}, 1, Ease::OutQuad);
  Tween::ScaleLocal(box, {0.8f, 0.8f, 0}, 0.5f);
  Tween::Fade(sprite, 0.5f, 1);
  ASSERT_NE(world.GetSystem<TweenSystem>(), nullptr) << "the facade creates the system on demand";
  EXPECT_EQ(system().RunningCount(), 3u);

  // Half a second: the scale has just ended, while the move and the fade are halfway. Alpha going
  // from 1 to 0.5 stands at 0.75.
  Frames(5);
  ExpectNear(box.transform().LocalPosition(), {7.5f, 0, 0});  // OutQuad(0.5) = 0.75
  ExpectNear(box.transform().LocalScale(), {0.8f, 0.8f, 0});
  EXPECT_NEAR(sprite.color.a, 0.75f, 1e-5);
  // One frame more than the second needs, so the exact comparisons below do not hang on how ten
  // steps of 0.1 add up.
  Frames(6);
  EXPECT_EQ(box.transform().LocalPosition(), glm::vec3(10, 0, 0));
  EXPECT_EQ(sprite.color.a, 0.5f);
  EXPECT_EQ((Color{sprite.color.r, sprite.color.g, sprite.color.b, 1}), Color::White()) << "only alpha changes";
  EXPECT_EQ(system().RunningCount(), 0u);
}

// Yaw 350 to yaw 10 goes through 0, not round through 180.
TEST_F(Tweens, RotationTakesTheShortWayToAnEulerTarget) {
  box.transform().SetLocalEulerAngles({0, 350, 0});
  Tween::RotateLocal(box, {0, 10, 0}, 1);
  Frames(5);
  const glm::vec3 mid = box.transform().LocalEulerAngles();
  // Halfway may read as just above 0 or just below 360. Shifting by 180 brings both near 0: 359.99
  // becomes 539.99, then 179.99, then -0.01.
  EXPECT_NEAR(std::fmod(mid.y + 180, 360) - 180, 0, 1e-2) << mid.y;
  Frames(5);
  EXPECT_NEAR(box.transform().LocalEulerAngles().y, 10, 1e-3);

  // An overshooting ease turns past the target and back.
  Tween::RotateLocal(box, {0, 100, 0}, 1, Ease::OutBack);
  Frames(5);
  // The turn runs from 10 to 100, so at half time OutBack gives 10 + 97.89 = 107.89, past the
  // target.
  EXPECT_NEAR(box.transform().LocalEulerAngles().y, 10 + 90 * 1.087697f, 1e-2);
  Frames(5);
  EXPECT_NEAR(box.transform().LocalEulerAngles().y, 100, 1e-3);
}

TEST_F(Tweens, ANewTweenOnTheSamePropertyReplacesTheOldOneButOthersRunOn) {
  int firstDone = 0, secondDone = 0;
  Tween::MoveLocal(box, {10, 0, 0}, 1).OnComplete([&] { ++firstDone; });
  Tween::RotateLocal(box, {0, 90, 0}, 1);
  Frames(5);
  Tween::MoveLocal(box, {0, 4, 0}, 1).OnComplete([&] { ++secondDone; });
  // The turn and the new move. A count of 3 would mean that the replaced move was still held.
  EXPECT_EQ(system().RunningCount(), 2u);
  // Takes the clock to 1.5 s, past the moment the first move would have completed had it lived on.
  Frames(10);
  EXPECT_EQ(box.transform().LocalPosition(), glm::vec3(0, 4, 0));
  EXPECT_NEAR(box.transform().LocalEulerAngles().y, 90, 1e-3) << "the turn was not replaced";
  EXPECT_EQ(firstDone, 0) << "a replaced tween never completes";
  EXPECT_EQ(secondDone, 1);
}

TEST_F(Tweens, KilledTweensStopWhereTheyStandWithoutCompleting) {
  GameObject& other = world.CreateGameObject("Other");
  int done = 0;
  const TweenId move = Tween::MoveLocal(box, {10, 0, 0}, 1).OnComplete([&] { ++done; }).id();
  Tween::ScaleLocal(box, {2, 2, 2}, 1).OnComplete([&] { ++done; });
  Tween::MoveLocal(other, {0, 0, 10}, 1).OnComplete([&] { ++done; });
  Frames(5);
  // Killing by id ends one tween and says whether it was there; killing by object returns how many
  // of its tweens were ended.
  EXPECT_TRUE(Tween::Kill(move));
  EXPECT_FALSE(Tween::Kill(move)) << "already gone";
  EXPECT_EQ(Tween::Kill(other), 1);
  // The box's scale is still running, as only its move was killed.
  EXPECT_TRUE(Tween::IsTweening(box));
  EXPECT_FALSE(Tween::IsTweening(other));
  Frames(6);
  ExpectNear(box.transform().LocalPosition(), {5, 0, 0});
  ExpectNear(other.transform().LocalPosition(), {0, 0, 5});
  EXPECT_EQ(box.transform().LocalScale(), glm::vec3(2));
  EXPECT_EQ(done, 1) << "only the scale completed";
}

TEST_F(Tweens, ATargetDestroyedMidTweenIsDroppedQuietly) {
  auto& lamp = world.CreateGameObject("Lamp");
  auto& sprite = lamp.AddComponent<SpriteRenderer>();
  int done = 0;
  Tween::MoveLocal(box, {10, 0, 0}, 1).OnComplete([&] { ++done; });
  Tween::Fade(sprite, 0, 1).OnComplete([&] { ++done; });
  Frames(3);
  // Set up just before the two are destroyed, so that only messages from then on are captured.
  LogCapture log;
  world.Destroy(&box);
  world.Destroy(&sprite);  // the component alone; its object lives on
  Frames(10);
  EXPECT_EQ(system().RunningCount(), 0u);
  EXPECT_EQ(done, 0);
  // The message is built only when the check fails, so the first entry is not read from an empty
  // list.
  EXPECT_TRUE(log.Entries().empty()) << log.Entries()[0].message;
}

TEST_F(Tweens, ACompletionWhoseOwnerIsGoneIsSkipped) {
  GameObject& owner = world.CreateGameObject("Owner");
  auto& keeper = world.CreateGameObject("Keeper");
  int ownerCalls = 0, keeperCalls = 0;
  // The owner is neither the target nor needed by the move: its death cancels the callback alone.
  // The keeper, which lives, shows that callbacks with an owner do run.
  Tween::MoveLocal(box, {1, 0, 0}, 1).OnComplete(owner, [&] { ++ownerCalls; });
  Tween::ScaleLocal(box, {2, 2, 2}, 1).OnComplete(keeper, [&] { ++keeperCalls; });
  Frames(2);
  world.Destroy(&owner);
  Frames(10);
  EXPECT_EQ(box.transform().LocalPosition(), glm::vec3(1, 0, 0)) << "the tween itself still ran";
  EXPECT_EQ(ownerCalls, 0);
  EXPECT_EQ(keeperCalls, 1);
}

// A completion may start the next tween on the same property: it runs from the next frame.
TEST_F(Tweens, ACompletionCanChainTheNextTween) {
  Tween::MoveLocal(box, {1, 0, 0}, 0.2f).OnComplete(box, [&] { Tween::MoveLocal(box, {1, 2, 0}, 0.2f); });
  // The first move ends in the second frame and its completion starts the next. The exact position
  // shows that the new one did not also advance in that frame.
  Frames(2);
  EXPECT_EQ(box.transform().LocalPosition(), glm::vec3(1, 0, 0));
  Frames(1);
  ExpectNear(box.transform().LocalPosition(), {1, 1, 0});
  Frames(1);
  EXPECT_EQ(box.transform().LocalPosition(), glm::vec3(1, 2, 0));
}

TEST_F(Tweens, TimeScaleZeroHoldsScaledTweensWhileRealTimeOnesGoOn) {
  GameObject& menu = world.CreateGameObject("PauseMenu");
  Tween::MoveLocal(box, {10, 0, 0}, 1);
  Tween::MoveLocal(menu, {10, 0, 0}, 1).SetRealTime();
  world.time().timeScale = 0;
  // The steps still last 0.1 s each. Scaled time stands still, while the menu's tween gets its
  // full half second.
  Frames(5);
  EXPECT_EQ(box.transform().LocalPosition(), glm::vec3(0));
  ExpectNear(menu.transform().LocalPosition(), {5, 0, 0});
  world.time().timeScale = 0.5;
  // At half speed these five frames add 0.25 s to the box, so x = 2.5, and 0.5 s to the menu,
  // which completes its second.
  Frames(5);
  ExpectNear(box.transform().LocalPosition(), {2.5f, 0, 0});
  EXPECT_EQ(menu.transform().LocalPosition(), glm::vec3(10, 0, 0));
}

// The dashboard lights and dims its lamps with fades of no duration.
TEST_F(Tweens, AZeroDurationFadeAppliesWithinTheCallAndOverridesARunningFade) {
  auto& lamp = world.CreateGameObject("Lamp").AddComponent<SpriteRenderer>();
  auto& icon = world.CreateGameObject("Icon").AddComponent<Image>();
  int done = 0;
  Tween::Fade(lamp, 0, 1);
  Frames(2);
  // No frame is stepped before the checks, so both the new alpha and the completion must come from
  // this statement itself.
  Tween::Fade(lamp, 0.5f, 0).OnComplete([&] { ++done; });
  EXPECT_EQ(lamp.color.a, 0.5f);
  EXPECT_EQ(done, 1) << "an ended tween completes at once";
  Tween::Fade(icon, 0.25f, 0);
  EXPECT_EQ(icon.color.a, 0.25f);
  // Enough for the first fade to have reached 0 had it survived, so alpha would no longer be 0.5.
  Frames(10);
  EXPECT_EQ(lamp.color.a, 0.5f) << "the earlier fade was replaced, not left running";
  EXPECT_EQ(system().RunningCount(), 0u);
}

}  // namespace
