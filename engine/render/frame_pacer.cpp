// Frame pacing.
#include "engine/render/frame_pacer.h"

#include <algorithm>
#include <thread>

namespace engine {

FramePacer::FramePacer()
    : FramePacer([] { return Clock::now(); }, [](Clock::time_point t) { std::this_thread::sleep_until(t); }) {}

FramePacer::FramePacer(std::function<Clock::time_point()> now, std::function<void(Clock::time_point)> sleepUntil)
    : now_(std::move(now)), sleepUntil_(std::move(sleepUntil)) {}

void FramePacer::SetTargetFrameRate(int fps) {
  // A rate of 0 becomes 60 and 5000 becomes 1000, so Period never divides by zero.
  const int rate = fps < 1 ? kDefaultFrameRate : std::min(fps, 1000);
  if (rate == fps_) return;
  fps_ = rate;
  // The next Wait then plans from the current time with the new period.
  started_ = false;
}

FramePacer::Clock::duration FramePacer::Period() const {
  return std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(1.0 / fps_));
}

void FramePacer::Wait() {
  const Clock::time_point now = now_();
  if (!started_) {
    started_ = true;
    next_ = now + Period();
    sleepUntil_(next_);
    return;
  }
  // The due time advances from the previous due time, not from `now`, so small delays don't add
  // up; a slightly late frame just gets a shorter sleep.
  next_ += Period();
  if (now > next_) {
    next_ = now;  // too late to catch up: start over from here
    return;
  }
  sleepUntil_(next_);
}

}  // namespace engine
