// Time: scaling, fixed steps, scheduled calls and their cadence.
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "engine/core/frame_clock.h"
#include "probe.h"

using namespace engine;

namespace {

class Counter : public Component {
 public:
  int fixed = 0;
  void FixedUpdate() override { ++fixed; }
};

struct TimeFixture : ::testing::Test {
  World world;
  // Members are initialised in the order they are declared, so world must stay above go, and go
  // above c.
  GameObject& go = world.CreateGameObject("A");
  Counter& c = go.AddComponent<Counter>();
  void Run(int frames, double dt = 1.0 / 60) {
    for (int i = 0; i < frames; ++i) world.Step(dt);
  }
};

TEST_F(TimeFixture, FixedStepsFollowScaledTime) {
  Run(1);  // Start
  c.fixed = 0;
  Run(60);  // one second
  // One second divided by the 0.02 s fixed step gives 50 steps. At half speed the same 60 frames
  // cover 0.5 s of scaled time, which gives 25.
  EXPECT_EQ(c.fixed, 50);
  world.time().timeScale = 0.5;
  c.fixed = 0;
  Run(60);
  EXPECT_EQ(c.fixed, 25);
}

TEST_F(TimeFixture, TimeScaleZeroFreezesScaledTimeButNotRealTime) {
  Run(1);
  world.time().timeScale = 0;
  int invoked = 0, scaled = 0, real = 0;
  c.Invoke("x", [&] { ++invoked; }, 0.1);
  // Coroutine lambdas take what they use as parameters: captures die with the temporary lambda.
  c.StartCoroutine([](int& n) -> Routine {
    co_await WaitForSeconds{0.1};
    ++n;
  }(scaled));
  c.StartCoroutine([](int& n) -> Routine {
    co_await WaitForSecondsRealtime{0.1};
    ++n;
  }(real));
  c.fixed = 0;
  // The later comparison is exact, without a tolerance, because frozen time must not move at all.
  const double t = world.time().time;
  // Thirty frames are 0.5 s of real time, well past the 0.1 s delays, so only the realtime wait
  // may finish.
  Run(30);
  EXPECT_EQ(world.time().time, t);
  EXPECT_EQ(world.time().deltaTime, 0);
  EXPECT_NEAR(world.time().unscaledDeltaTime, 1.0 / 60, 1e-12);
  EXPECT_EQ(c.fixed, 0);
  EXPECT_EQ(invoked, 0);
  EXPECT_EQ(scaled, 0);
  EXPECT_EQ(real, 1);
  world.time().timeScale = 1;
  // Six frames would land right on the 0.1 s mark, where rounding decides. The seventh brings the
  // total to about 0.117 s.
  Run(7);
  EXPECT_EQ(invoked, 1);
  EXPECT_EQ(scaled, 1);
}

TEST_F(TimeFixture, InvokeRepeatingKeepsItsCadenceUntilCancelled) {
  std::vector<double> at;
  c.InvokeRepeating("tick", [&] { at.push_back(world.time().time); }, 1.0, 0.5);
  // The extra frame brings the total to about 3.017 s, so the call due at 3.0 is not lost to
  // rounding.
  Run(60 * 3 + 1);  // a little over 3 s
  ASSERT_EQ(at.size(), 5u);  // 1.0, 1.5, 2.0, 2.5, 3.0
  // Each call may come up to one frame late, but the due times must not drift. The fifth is still
  // measured against 3.0.
  for (size_t i = 0; i < at.size(); ++i) EXPECT_NEAR(at[i], 1.0 + 0.5 * i, 1.0 / 60 + 1e-9);
  EXPECT_TRUE(c.IsInvoking("tick"));
  c.CancelInvoke("tick");
  EXPECT_FALSE(c.IsInvoking("tick"));
  // Two more seconds would have held four further ticks, so an unchanged count proves the
  // cancellation.
  Run(120);
  EXPECT_EQ(at.size(), 5u);
}

TEST_F(TimeFixture, InvokesGoOnWhileInactiveAndEndWithTheComponent) {
  int n = 0;
  c.Invoke("later", [&] { ++n; }, 0.1);
  go.SetActive(false);
  Run(10);
  EXPECT_EQ(n, 1) << "a scheduled call is not stopped by deactivation";
  go.SetActive(true);
  c.InvokeRepeating("again", [&] { ++n; }, 0.1, 0.1);
  world.Destroy(&go);
  // The first repeat was due after 0.1 s and these frames cover 0.5 s, so calls that outlived the
  // component would show up here.
  Run(30);
  EXPECT_EQ(n, 1) << "destroyed components get no calls";
}

TEST_F(TimeFixture, DueCallsRunByDueTimeThenByTheOrderTheyWereMade) {
  std::vector<std::string> order;
  c.Invoke("b", [&] { order.push_back("b"); }, 0.05);
  c.Invoke("a", [&] { order.push_back("a"); }, 0.02);
  c.Invoke("c", [&] { order.push_back("c"); }, 0.05);
  // A single 0.1 s frame makes all three due at once. The call named a goes first at 0.02, and b
  // precedes c at 0.05 because it was made earlier.
  Run(1, 0.1);
  EXPECT_EQ(order, (std::vector<std::string>{"a", "b", "c"}));
}

TEST_F(TimeFixture, LongStallsAreCappedAndUnscaledClockCountsRealTime) {
  Run(1, 5.0);
  // The cap applies to the scaled delta only. The unscaled clock still counts the full 5 s, and
  // the stall is one frame.
  EXPECT_NEAR(world.time().deltaTime, world.time().maximumDeltaTime, 1e-12);
  EXPECT_NEAR(world.time().unscaledTime, 5.0, 1e-12);
  EXPECT_EQ(world.time().frameCount, 1);
}

}  // namespace

namespace {

// The wall-clock loop of the window build, with a scene whose building takes 300 ms.
TEST(FrameClockAfterALoad, TheFrameAfterASlowLoadRunsNoCatchUpStepsForTheLoad) {
  World world;
  auto& keeper = world.CreateGameObject("Keeper");
  auto& counter = keeper.AddComponent<Counter>();
  // The counter must survive the switch to Slow, because its steps are read after the load.
  world.DontDestroyOnLoad(keeper);
  world.RegisterScene("Slow", [](World& w) {
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    w.CreateGameObject("Scenery");
  });
  FrameClock clock;
  auto frame = [&] { world.Step(clock.Tick(world)); };
  frame();
  frame();
  // The clock is real: a stall that is not a load does count (capped by maximumDeltaTime).
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  counter.fixed = 0;
  frame();
  // Only a lower bound is checked, because a sleep may last longer than asked and part of a step
  // can be left over between frames.
  EXPECT_GE(counter.fixed, 4) << "100 ms of real time is five fixed steps";

  ASSERT_TRUE(world.LoadScene("Slow"));
  frame();  // the load runs at the end of this frame
  ASSERT_EQ(world.ActiveSceneName(), "Slow");
  counter.fixed = 0;
  // The frame is written out here instead of calling the lambda, so that the measured dt can be
  // checked as well as the steps it causes.
  const double dt = clock.Tick(world);
  world.Step(dt);
  EXPECT_LT(dt, 0.1) << "measured from the end of the load, not from the frame before it";
  EXPECT_LE(counter.fixed, 1) << "not the 15 steps of the 300 ms the load took";
}

// The headless clock is a fixed dt: a load changes nothing of its timing.
TEST(FrameClockAfterALoad, HeadlessFixedStepsKeepTheirExactCadenceAcrossALoad) {
  World world;
  auto& keeper = world.CreateGameObject("Keeper");
  auto& counter = keeper.AddComponent<Counter>();
  world.DontDestroyOnLoad(keeper);
  world.RegisterScene("Slow", [](World& w) {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    w.CreateGameObject("Scenery");
  });
  world.Step(1.0 / 60);
  counter.fixed = 0;
  for (int i = 0; i < 60; ++i) {
    if (i == 20) world.LoadScene("Slow");
    world.Step(1.0 / 60);
  }
  // The count equals that of 60 frames without a load, so the 50 ms spent building the scene adds
  // no steps and loses none.
  EXPECT_EQ(counter.fixed, 50);
}

}  // namespace
