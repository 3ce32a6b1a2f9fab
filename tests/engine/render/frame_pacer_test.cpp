// Frame pacing against a fake clock: steady deadlines, no catch-up burst after a slow frame.
#include "engine/render/frame_pacer.h"

#include <gtest/gtest.h>

#include <vector>

namespace engine {
namespace {

using namespace std::chrono_literals;
using Clock = FramePacer::Clock;

struct FakeTime {
  Clock::time_point now{};
  std::vector<Clock::duration> sleeps;  // how long each Wait slept
  FramePacer Pacer() {
    return FramePacer([this] { return now; },
                      [this](Clock::time_point until) {
                        sleeps.push_back(until - now);
                        if (until > now) now = until;
                      });
  }
};

TEST(FramePacer, MinusOneAndZeroMeanSixty) {
  FakeTime t;
  FramePacer p = t.Pacer();
  for (int fps : {-1, 0}) {
    p.SetTargetFrameRate(fps);
    EXPECT_EQ(p.TargetFrameRate(), 60);
  }
  p.SetTargetFrameRate(30);
  EXPECT_EQ(p.TargetFrameRate(), 30);
  EXPECT_NEAR(std::chrono::duration<double>(p.Period()).count(), 1.0 / 30.0, 1e-9);
}

TEST(FramePacer, SleepsOffWhatTheFrameLeftOfItsPeriod) {
  FakeTime t;
  FramePacer p = t.Pacer();
  p.SetTargetFrameRate(50);  // 20 ms
  p.Wait();                  // the schedule starts here
  const Clock::time_point start = t.now;
  for (auto work : {5ms, 12ms, 19ms}) {
    t.now += work;
    p.Wait();
  }
  EXPECT_EQ(t.now - start, 60ms) << "three frames, three periods, whatever each one cost";
  ASSERT_EQ(t.sleeps.size(), 4u);
  EXPECT_EQ(t.sleeps[1], 15ms);
  EXPECT_EQ(t.sleeps[3], 1ms);
}

TEST(FramePacer, ASlowFrameRestartsTheScheduleInsteadOfRushing) {
  FakeTime t;
  FramePacer p = t.Pacer();
  p.SetTargetFrameRate(50);
  p.Wait();
  t.now += 70ms;  // a hitch of three and a half frames
  p.Wait();
  const Clock::time_point afterHitch = t.now;
  t.now += 5ms;
  p.Wait();
  EXPECT_EQ(t.now - afterHitch, 20ms) << "the next frame gets a whole period, not zero";
}

}  // namespace
}  // namespace engine
