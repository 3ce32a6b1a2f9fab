// Frame pacing.
#include "engine/render/frame_pacer.h"

#include <algorithm>
#include <thread>

namespace engine {

FramePacer::FramePacer()
    : FramePacer([] { return Clock::now(); }, [](Clock::time_point t) { std::this_thread::sleep_until(t); }) {}

FramePacer::FramePacer(std::function<Clock::time_point()> now, std::function<void(Clock::time_point)> sleepUntil)
    : now_(std::move(now)), sleepUntil_(std::move(sleepUntil)) {
  SetTargetFrameRate(kDefaultFrameRate);
}

void FramePacer::SetTargetFrameRate(int fps) {
  fps_ = fps < 1 ? kDefaultFrameRate : std::min(fps, 1000);
  period_ = std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(1.0 / fps_));
  started_ = false;
}

void FramePacer::Wait() {
  const Clock::time_point now = now_();
  if (!started_) {
    started_ = true;
    next_ = now + period_;
    sleepUntil_(next_);
    return;
  }
  next_ += period_;
  if (now > next_) {
    next_ = now;  // too late to catch up: start over from here
    return;
  }
  sleepUntil_(next_);
}

}  // namespace engine
