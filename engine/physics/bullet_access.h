// Engine-internal: the Bullet side of the physics world, for the physics module and the vehicle
// package. Game code never includes this (it talks to collider.h, rigidbody.h, physics_world.h).
#pragma once

#include <memory>
#include <vector>

#include <btBulletDynamicsCommon.h>

#include <glm/glm.hpp>
#include <glm/gtc/quaternion.hpp>

#include "engine/core/object.h"
#include "engine/physics/collider.h"
#include "engine/physics/physics_world.h"
#include "engine/physics/rigidbody.h"

namespace engine {

inline btVector3 ToBt(const glm::vec3& v) { return {v.x, v.y, v.z}; }
inline glm::vec3 ToGlm(const btVector3& v) { return {float(v.x()), float(v.y()), float(v.z())}; }
inline btQuaternion ToBt(const glm::quat& q) { return {q.x, q.y, q.z, q.w}; }
inline glm::quat ToGlm(const btQuaternion& q) { return {float(q.w()), float(q.x()), float(q.y()), float(q.z())}; }
inline btTransform ToBt(const glm::vec3& p, const glm::quat& q) { return btTransform(ToBt(q), ToBt(p)); }

// Rays against convex shapes by GJK: Bullet's default (sub-simplex) misses a large box's face when
// the ray starts near it, which is where every wheel's suspension ray starts.
inline constexpr unsigned kBulletRayFlags = 1u << 3;  // btTriangleRaycastCallback::kF_UseGjkConvexCastRaytest

// A collision object's user index names what it is: a collider slot (>= 0) or a body (<= -2).
inline int BodyUserIndex(int bodySlot) { return -2 - bodySlot; }
inline int BodySlotOfUserIndex(int index) { return index <= -2 ? -2 - index : -1; }

struct PhysicsWorld::Impl {
  struct ColliderRec {
    Collider* collider = nullptr;  // null: a free slot
    ObjectId id;
    ColliderRole role = ColliderRole::Solid;
    int body = -1;          // the body slot it moves with, or -1 when static
    bool built = false;
    bool parked = false;    // part of a kept body switched off
    std::unique_ptr<btCollisionShape> shape;
    std::unique_ptr<btTriangleMesh> mesh;       // a MeshCollider's triangles
    std::unique_ptr<btCollisionObject> object;  // standalone: static, trigger or wheel
    glm::vec3 scale{1};     // the lossy scale baked into the shape
    uint32_t changes = 0;   // the transform's WorldChanges when last placed
    // Triggers: their bounds when last placed. Wheels: a sphere we test against the triggers
    // ourselves (a Bullet object per wheel, moved every step, costs more than the few tests).
    btVector3 aabbMin{0, 0, 0}, aabbMax{0, 0, 0};
    glm::vec3 centre{0};
    float radius = 0;
  };
  struct BodyRec {
    Rigidbody* rb = nullptr;  // null: a free slot
    ObjectId id;
    std::unique_ptr<btCompoundShape> compound;
    std::unique_ptr<btRigidBody> body;
    std::vector<int> parts;     // collider slots in the compound, child index order
    std::vector<int> attached;  // standalone collider slots (triggers, wheels) that ride along
    bool shapeDirty = true;
    bool inWorld = false;
    bool kinematic = false;     // as applied to Bullet
    bool gravity = true;
    float mass = 0, drag = -1, angularDrag = -1;
    glm::vec3 com{0};
    uint32_t changes = 0;       // the transform's WorldChanges after our last write
    glm::vec3 prevPos{0}, curPos{0};
    glm::quat prevRot{1, 0, 0, 0}, curRot{1, 0, 0, 0};
    bool poseWritten = false;   // an interpolated pose is in the transform
    bool parked = false;        // switched off, in the world meeting nothing (SetKeptWhenOff)
  };
  struct Pair {
    int trigger, other;             // collider slots
    uint64_t triggerOrder, otherOrder;
    bool operator<(const Pair& o) const {
      if (triggerOrder != o.triggerOrder) return triggerOrder < o.triggerOrder;
      return otherOrder < o.otherOrder;
    }
    bool operator==(const Pair& o) const { return trigger == o.trigger && other == o.other; }
  };
  struct Event {
    ObjectId trigger, other;
    bool enter;
  };

  Impl();
  ~Impl();

  btDefaultCollisionConfiguration config;
  btCollisionDispatcher dispatcher{&config};
  btDbvtBroadphase broadphase;
  btSequentialImpulseConstraintSolver solver;
  btDiscreteDynamicsWorld dynamics{&dispatcher, &broadphase, &solver, &config};

  std::vector<ColliderRec> colliders;
  std::vector<int> freeColliders;
  std::vector<BodyRec> bodies;
  std::vector<int> freeBodies;
  std::vector<int> triggers;           // built trigger slots
  std::vector<int> wheels;             // built wheel slots
  std::vector<int> pendingColliders;  // registered, not yet built, in registration order
  std::vector<int> pendingBodies;
  std::vector<int> scratchParts, scratchRiders;
  std::vector<Pair> overlaps, scratchPairs;  // this step's trigger overlaps, sorted
  std::vector<Event> events, dispatching;
  std::vector<StepListener*> listeners;
  long long steps = 0;
  bool dispatchingNow = false;

  // A body's Bullet object, built when it is first needed (null while not registered).
  btRigidBody* BulletBody(Rigidbody& rb);
  void Flush();
  void BuildBody(int slot);
  void BuildCollider(int slot);
  void RemoveColliderObject(ColliderRec& c);
  void RemoveBodyObject(BodyRec& b);
  void ForgetOverlaps(int colliderSlot);
  // A kept body switched off stays in Bullet's world with no group and no mask, asleep, so it
  // meets nothing and costs nothing; switched on, it has its group back where it now stands.
  bool Parkable(const BodyRec& b) const;
  void Park(BodyRec& b);
  void Unpark(BodyRec& b);
  void DropCollider(Collider& collider);
  void DropBody(Rigidbody& rb);
  void ResetBodyRec(BodyRec& b);
  void PlaceStandalone(ColliderRec& c);
  void PlaceWheel(ColliderRec& c);
  void WheelOverlaps();
  // The pose of a collider's object: riding on its body's physics pose, or its transform's.
  void ObjectPose(const ColliderRec& c, glm::vec3& pos, glm::quat& rot) const;
  void ApplyKinematic(BodyRec& b, bool kinematic);
  void ApplyMaterial(BodyRec& b);
  void WriteBack(BodyRec& b);
  // `updateBounds` false leaves the broadphase bounds to the next step (a body the step updates).
  void Teleport(BodyRec& b, const glm::vec3& pos, const glm::quat& rot, bool updateBounds = true);
  // Into the dynamics world with the collision group and mask of what it is.
  void AddToDynamics(BodyRec& b);
  void Readd(BodyRec& b);
  // The root pose of a body from Bullet's centre-of-mass pose.
  void RootPose(const BodyRec& b, glm::vec3& pos, glm::quat& rot) const;
  Collider* ColliderOf(const btCollisionObject* object, int childIndex) const;
  int ColliderSlotOf(const btCollisionObject* object, int childIndex) const;
};

// The Bullet rigid body behind a Rigidbody; null when it is not registered.
btRigidBody* BulletBodyOf(Rigidbody& rb);

}  // namespace engine
