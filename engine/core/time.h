// The frame clock: game time that scales and pauses, real time that doesn't.
#pragma once

namespace engine {

struct Time {
  double timeScale = 1.0;
  double deltaTime = 0;           // scaled; fixedDeltaTime inside a fixed step
  double unscaledDeltaTime = 0;
  double fixedDeltaTime = 0.02;
  double maximumDeltaTime = 1.0 / 3.0;  // a long stall is not replayed as many fixed steps
  double time = 0;                // scaled seconds since the world started
  double unscaledTime = 0;        // real seconds since the world started
  double fixedTime = 0;
  long long frameCount = 0;
  bool inFixedStep = false;

  double realtimeSinceStartup() const { return unscaledTime; }
};

}  // namespace engine
