// The physics world, a system of the World: Bullet bodies, static colliders and triggers, stepped
// once per engine fixed step; trigger enter and exit collected during the step and dispatched in
// the after-fixed phase.
//
// One fixed step, in frame order:
//   BeforeFixed  colliders and bodies enabled since the last step are built, in the order they
//                were enabled; objects moved by game code are put where their transforms say
//                (a moved Rigidbody is teleported); a changed isKinematic is applied
//   Fixed        Bullet steps once by the fixed step (no substeps: one engine step is one physics
//                step); bodies write their poses back; step listeners (vehicles) run; the overlaps
//                of every trigger are compared with the last step's
//   AfterFixed   exits, then enters, each sorted by the trigger's and then the other collider's
//                creation order, go to OnTriggerExit / OnTriggerEnter of the components on the
//                trigger's object (with the other collider) and on the other collider's object
//                (with the trigger)
//   Update       bodies with interpolation are drawn between their last two physics poses
//
// Trigger rules: a collider already inside a trigger when either is switched on counts as an
// enter at the next step. Deactivating, disabling or destroying either side sends no exit: the
// pair is forgotten, so code that switched a stop or a bus off does not hear about it again. An
// event whose trigger or other collider is gone or switched off by the time it would be delivered
// (say, by an earlier callback of the same dispatch) is dropped.
#pragma once

#include <cstdint>
#include <memory>
#include <string_view>
#include <vector>

#include <glm/glm.hpp>

#include "engine/core/system.h"

namespace engine {

class World;
class Collider;
class Rigidbody;

// Collision groups. Triggers see bodies and wheels but never the static scenery (a trigger paired
// with a large road mesh costs milliseconds a step). Wheels are seen by triggers only (their road
// contact is the vehicle's suspension ray), and the physics world tests their spheres against the
// few triggers itself rather than move a Bullet object per wheel every step.
enum CollisionGroup : int {
  kGroupBody = 1,     // dynamic and kinematic rigidbodies
  kGroupStatic = 2,   // scenery: roads, kerbs, buildings
  kGroupTrigger = 4,  // trigger colliders, static or moving
  kGroupWheel = 8,    // vehicle wheels, as far as triggers are concerned
  kGroupTraffic = 16, // kinematic traffic: meets bodies and triggers, not its own kind nor the scenery
};

struct RaycastHit {
  glm::vec3 point{0};
  glm::vec3 normal{0, 1, 0};
  float distance = 0;
  Collider* collider = nullptr;  // the collider hit, when the ray met one of ours
};

class PhysicsWorld : public System {
 public:
  // Told after every physics step, before trigger overlaps are compared (vehicles place their
  // wheels here). Listeners run in the order they were added.
  class StepListener {
   public:
    virtual ~StepListener() = default;
    virtual void AfterPhysicsStep(double dt) = 0;
    // The body's Bullet object is about to go: let go of it.
    virtual void BeforeBodyRemoved(Rigidbody& body) { (void)body; }
  };

  struct Stats {
    int bodies = 0;
    int colliders = 0;
    int triggers = 0;
    int overlaps = 0;  // trigger overlaps after the last step
    long long steps = 0;
  };

  PhysicsWorld();
  ~PhysicsWorld() override;

  // The world's physics, made on first use.
  static PhysicsWorld& Of(World& world);

  std::string_view Name() const override { return "Physics"; }
  void OnCreated() override;
  void Run(Phase phase, double dt) override;

  glm::vec3 gravity() const;
  void SetGravity(const glm::vec3& g);

  // The nearest solid (body or static scenery) along a ray; triggers and wheels are not hit.
  // `mask` narrows it to some of kGroupBody and kGroupStatic (kGroupStatic: the scenery alone).
  bool Raycast(const glm::vec3& origin, const glm::vec3& direction, float maxDistance, RaycastHit* hit = nullptr,
               int mask = kGroupBody | kGroupStatic) const;

  // Whether a sphere at `centre` touches a solid of `mask` (a camera standing inside a wall, a
  // tree or the ground); `touched`, if given, names the first collider it touches.
  bool SphereHitsSolid(const glm::vec3& centre, float radius, int mask = kGroupStatic,
                     Collider** touched = nullptr) const;

  void AddStepListener(StepListener* listener);
  void RemoveStepListener(StepListener* listener);
  Stats stats() const;

  // ---- engine-internal: components register themselves; the vehicle reaches Bullet (bullet_access.h) ----
  void Register(Collider& collider);
  void Unregister(Collider& collider);
  void Register(Rigidbody& body);
  void Unregister(Rigidbody& body);
  // A kept body (Rigidbody::SetKeptWhenOff) and its parts, switched off: gone for good.
  void Forget(Rigidbody& body);
  void Forget(Collider& collider);
  // Builds what was registered since the last step now, so a body's first step need not wait.
  void Flush();

  struct Impl;
  Impl& impl() { return *impl_; }

 private:
  void BeforeStep();
  void Step(double dt);
  void Dispatch();
  void Interpolate();
  std::unique_ptr<Impl> impl_;
};

}  // namespace engine

namespace engine {

// Registers Rigidbody and the collider types for scene files.
void RegisterPhysicsTypes();

}  // namespace engine
