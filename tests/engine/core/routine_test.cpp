// Waiting routines: start, waits of each kind, nesting, and ending with their object.
#include <gtest/gtest.h>

#include "engine/core/log.h"
#include "probe.h"

using namespace engine;

namespace {

// Starts routines on one Probe and steps the world by a set number of frames to see when they go
// on. Routines get what they use as parameters, which are kept in the coroutine frame. Captures
// would live in the lambda object, which is often gone before the routine resumes.
struct RoutineFixture : ::testing::Test {
  World world;
  // Members are initialised in order of declaration, so the world must stay above the object, and
  // the object above its component.
  GameObject& go = world.CreateGameObject("A");
  busway_test::Probe& c = go.AddComponent<busway_test::Probe>();
  std::vector<std::string> log;
  void Run(int frames, double dt = 1.0 / 60) {
    for (int i = 0; i < frames; ++i) world.Step(dt);
  }
};

TEST_F(RoutineFixture, RunsAtOnceUpToItsFirstWait) {
  c.StartCoroutine([](std::vector<std::string>& l) -> Routine {
    l.push_back("before");
    co_await NextFrame{};
    l.push_back("after");
  }(log));
  EXPECT_EQ(log, (std::vector<std::string>{"before"}));
  Run(1);
  EXPECT_EQ(log, (std::vector<std::string>{"before", "after"}));
}

TEST_F(RoutineFixture, ResumedAtMostOncePerFrameInStartOrder) {
  auto loop = [](std::vector<std::string>& l, std::string name) -> Routine {
    for (int i = 0; i < 3; ++i) {
      l.push_back(name);
      // A wait of zero seconds still gives up the rest of the frame.
      co_await WaitForSeconds{0};
    }
  };
  c.StartCoroutine(loop(log, "x"));
  c.StartCoroutine(loop(log, "y"));
  // Both ran once inside StartCoroutine; clearing leaves just what the frames add.
  log.clear();
  Run(1);
  EXPECT_EQ(log, (std::vector<std::string>{"x", "y"}));
  Run(1);
  EXPECT_EQ(log, (std::vector<std::string>{"x", "y", "x", "y"}));
}

TEST_F(RoutineFixture, WaitUntilAndScaledSeconds) {
  bool flag = false;
  double resumedAt = -1;
  c.StartCoroutine([](bool& f, double& at, World& w) -> Routine {
    co_await WaitUntil{[&f] { return f; }};
    co_await WaitForSeconds{0.5};
    at = w.time().time;
  }(flag, resumedAt, world));
  Run(10);
  EXPECT_LT(resumedAt, 0);
  flag = true;
  const double t0 = world.time().time;
  Run(40);
  // The flag is noticed one frame after t0, and the half second counts from there. The tolerance
  // allows one more frame, because waits end only on a frame.
  EXPECT_NEAR(resumedAt, t0 + 1.0 / 60 + 0.5, 1.0 / 60 + 1e-9);
}

TEST_F(RoutineFixture, StopsWhenItsObjectIsDeactivatedOrDestroyed) {
  int ticks = 0;
  auto forever = [](int& t) -> Routine {
    for (;;) {
      ++t;
      co_await NextFrame{};
    }
  };
  c.StartCoroutine(forever(ticks));
  Run(3);
  // One tick at the start and one for each of the three frames.
  EXPECT_EQ(ticks, 4);
  go.SetActive(false);
  Run(3);
  go.SetActive(true);
  Run(3);
  EXPECT_EQ(ticks, 4) << "a deactivated object's routines are over, not paused";
  c.StartCoroutine(forever(ticks));
  world.Destroy(&go);
  Run(3);
  // Restarting takes the count from 4 to 5, and the frame of destruction makes it 6.
  EXPECT_EQ(ticks, 6) << "one more resume in the frame the object is destroyed, then none";
}

TEST_F(RoutineFixture, AWaitUntilKilledWhileItWaitsFreesCleanly) {
  // Killing a routine mid-wait destroys its frame; the sanitizer build sees any double free.
  bool never = false;
  c.StartCoroutine([](bool* flag) -> Routine { co_await WaitUntil{[flag] { return *flag; }}; }(&never));
  Run(2);
  world.Destroy(&go);
  Run(2);
  SUCCEED();
}

TEST_F(RoutineFixture, NestedRoutineRunsInsideItsParent) {
  auto child = [](std::vector<std::string>& l) -> Routine {
    l.push_back("child start");
    co_await WaitForSeconds{0.1};
    l.push_back("child end");
  };
  // The child lambda is passed by value, so it lives in the parent's frame for as long as the
  // child runs.
  c.StartCoroutine([](std::vector<std::string>& l, auto child) -> Routine {
    l.push_back("parent");
    co_await child(l);
    l.push_back("parent again");
  }(log, child));
  EXPECT_EQ(log, (std::vector<std::string>{"parent", "child start"}));
  // 10 frames are about 0.17 s, enough for the child's 0.1 s wait.
  Run(10);
  EXPECT_EQ(log, (std::vector<std::string>{"parent", "child start", "child end", "parent again"}));
}

TEST_F(RoutineFixture, AFailingRoutineIsLoggedAndEnds) {
  LogCapture capture;
  Ref<GameObject> gone;
  c.StartCoroutine([](Ref<GameObject>& r) -> Routine {
    // Waiting first makes the failure happen during a frame, not inside StartCoroutine.
    co_await NextFrame{};
    r->SetActive(true);
  }(gone));
  Run(2);
  EXPECT_TRUE(capture.Contains(LogLevel::Error, "NullReferenceException in routine of Probe on A"));
}

}  // namespace
