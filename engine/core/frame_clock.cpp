// The wall-clock frame time, started afresh after a scene load.
#include "engine/core/frame_clock.h"

#include <algorithm>

#include "engine/core/world.h"

namespace engine {

double FrameClock::Tick(const World& world, double first) {
  const Clock::time_point now = Clock::now();
  Clock::time_point from = last_;
  if (world.ScenesLoaded() != loadsSeen_) {
    loadsSeen_ = world.ScenesLoaded();
    from = std::max(from, world.LastLoadEnded());
  }
  const double seconds = started_ ? std::chrono::duration<double>(now - from).count() : first;
  last_ = now;
  started_ = true;
  return std::max(0.0, seconds);
}

}  // namespace engine
