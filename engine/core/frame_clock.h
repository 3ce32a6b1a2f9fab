// Real seconds between frames for a loop on the wall clock (the window build). A frame after a
// scene load is measured from the moment the load ended, so the time the load took is not
// replayed as catch-up fixed steps in the new scene. Headless runs step a fixed dt instead.
#pragma once

#include <chrono>
#include <cstdint>

namespace engine {

class World;

class FrameClock {
 public:
  using Clock = std::chrono::steady_clock;

  // Seconds since the last Tick, or since `world` last finished loading a scene if that is
  // later. The first Tick gives `first`.
  double Tick(const World& world, double first = 1.0 / 60.0);
  // Forgets the last tick: the next one gives `first` again.
  void Restart() { started_ = false; }

 private:
  Clock::time_point last_{};
  uint64_t loadsSeen_ = 0;
  bool started_ = false;
};

}  // namespace engine
