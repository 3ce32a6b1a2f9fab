// Sleeps the main loop to the target frame rate: swap intervals don't pace under Xvfb or on every
// driver, so the loop keeps its own schedule.
#pragma once

#include <chrono>
#include <functional>

namespace engine {

class FramePacer {
 public:
  using Clock = std::chrono::steady_clock;
  static constexpr int kDefaultFrameRate = 60;

  FramePacer();
  // For tests: a fake clock and sleep.
  FramePacer(std::function<Clock::time_point()> now, std::function<void(Clock::time_point)> sleepUntil);

  // The game's frame-rate setting; -1 (or anything below 1) means the platform default, 60.
  // Setting the rate already in force keeps the running schedule.
  void SetTargetFrameRate(int fps);
  int TargetFrameRate() const { return fps_; }
  Clock::duration Period() const;

  // Call once per frame, after presenting: sleeps until the next frame is due. A frame that ran
  // more than a whole period late restarts the schedule rather than rushing the ones after it.
  void Wait();
  void Reset() { started_ = false; }

 private:
  std::function<Clock::time_point()> now_;
  std::function<void(Clock::time_point)> sleepUntil_;
  int fps_ = kDefaultFrameRate;
  Clock::time_point next_{};
  bool started_ = false;
};

}  // namespace engine
