// Engine work that is not a component (physics, tweens, the mixer, the ad network tick...):
// owned by a World, told about scene loads, run in named phases of the frame.
#pragma once

#include <cstdint>
#include <string_view>

namespace engine {

class World;
class Scene;

// The phases a system can run in, in frame order (world.h has the whole frame).
enum class Phase : uint8_t {
  FrameStart,   // after input, before the fixed steps; dt is real time
  BeforeFixed,  // each fixed step, before the components' FixedUpdate; dt is the fixed step
  Fixed,        // each fixed step, after FixedUpdate: the physics step
  AfterFixed,   // each fixed step, after the physics step: trigger and contact events
  Update,       // after the components' Update; dt is scaled frame time
  Late,         // after the components' LateUpdate; dt is scaled frame time
  Render,       // drawing and what feeds it; dt is real time
};
inline constexpr int kPhaseCount = 7;
const char* PhaseName(Phase phase);

class System {
 public:
  virtual ~System() = default;
  // Names the system in logs and in the frame trace.
  virtual std::string_view Name() const = 0;
  // Right after the world adopted it: register phases here (world().RunIn).
  virtual void OnCreated() {}
  // Called for each phase the system was registered for (World::RunIn).
  virtual void Run(Phase phase, double dt) {
    (void)phase;
    (void)dt;
  }
  // A scene became active (after its objects woke) / is about to be torn down.
  virtual void OnSceneLoaded(Scene& scene) { (void)scene; }
  virtual void OnSceneUnloading(Scene& scene) { (void)scene; }

  World& world() const { return *world_; }

 private:
  friend class World;
  World* world_ = nullptr;
};

}  // namespace engine
