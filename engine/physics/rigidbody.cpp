// Rigidbody: reads and writes go to the Bullet body when it exists, else wait for it.
#include "engine/physics/rigidbody.h"

#include "engine/core/game_object.h"
#include "engine/core/log.h"
#include "engine/core/world.h"
#include "engine/physics/bullet_access.h"

namespace engine {

namespace {

// Gives the body's physics record, or null when there is no slot, no physics system or no Bullet
// body built yet; callers then fall back to the transform or the pending values. It looks the
// system up without creating one.
PhysicsWorld::Impl::BodyRec* Rec(const Rigidbody& rb, int slot) {
  if (slot < 0) return nullptr;
  PhysicsWorld* p = rb.world().GetSystem<PhysicsWorld>();
  if (!p) return nullptr;
  auto& rec = p->impl().bodies[size_t(slot)];
  return rec.body ? &rec : nullptr;
}

}  // namespace

void Rigidbody::OnEnable() { PhysicsWorld::Of(world()).Register(*this); }

void Rigidbody::OnDisable() {
  if (PhysicsWorld* p = world().GetSystem<PhysicsWorld>()) p->Unregister(*this);
}

// Only a parked body has something left to forget here.
void Rigidbody::OnDestroy() {
  if (PhysicsWorld* p = world().GetSystem<PhysicsWorld>(); p && parked_) p->Forget(*this);
}

glm::vec3 Rigidbody::position() const {
  // A parked body passes slot -1, so Rec returns null and the pose comes from the transform even
  // if a record still exists.
  if (auto* b = Rec(*this, parked_ ? -1 : slot_)) {
    glm::vec3 pos;
    glm::quat rot;
    PhysicsWorld::Of(world()).impl().RootPose(*b, pos, rot);
    return pos;
  }
  return transform().Position();
}

glm::quat Rigidbody::rotation() const {
  if (auto* b = Rec(*this, parked_ ? -1 : slot_)) {
    glm::vec3 pos;
    glm::quat rot;
    PhysicsWorld::Of(world()).impl().RootPose(*b, pos, rot);
    return rot;
  }
  return transform().Rotation();
}

void Rigidbody::MoveTo(const glm::vec3& position, const glm::quat& rotation) {
  Transform& t = transform();
  t.SetPosition(position);
  t.SetRotation(rotation);
  if (auto* b = Rec(*this, parked_ ? -1 : slot_)) {
    // Its bounds follow in the step, with every other moving body's, not in a search of its own.
    PhysicsWorld::Of(world()).impl().Teleport(*b, position, rotation, /*updateBounds=*/false);
    // Read after both transform writes so that the stored count includes them; read earlier, it
    // would already be out of date.
    b->changes = t.WorldChanges();
    b->poseWritten = false;
  }
}

glm::vec3 Rigidbody::velocity() const {
  if (auto* b = Rec(*this, parked_ ? -1 : slot_)) return ToGlm(b->body->getLinearVelocity());
  return pendingVelocity_;
}

glm::vec3 Rigidbody::angularVelocity() const {
  if (auto* b = Rec(*this, parked_ ? -1 : slot_)) return ToGlm(b->body->getAngularVelocity());
  return pendingAngular_;
}

// Tests the record's kinematic flag, the state last applied to Bullet, which can lag behind
// isKinematic until the next step. A velocity given to a kinematic body is dropped, not kept for
// later.
void Rigidbody::SetVelocity(const glm::vec3& v) {
  if (auto* b = Rec(*this, parked_ ? -1 : slot_)) {
    if (!b->kinematic) b->body->setLinearVelocity(ToBt(v));
    return;
  }
  if (!isKinematic) pendingVelocity_ = v;
}

void Rigidbody::SetAngularVelocity(const glm::vec3& w) {
  if (auto* b = Rec(*this, parked_ ? -1 : slot_)) {
    if (!b->kinematic) b->body->setAngularVelocity(ToBt(w));
    return;
  }
  if (!isKinematic) pendingAngular_ = w;
}

// Applies the change at once if a body exists, where writing isKinematic directly waits for the
// next step. Pending velocities are cleared in both directions, so set a velocity after this call,
// not before.
void Rigidbody::SetKinematic(bool kinematic) {
  isKinematic = kinematic;
  pendingVelocity_ = pendingAngular_ = glm::vec3(0);
  if (auto* b = Rec(*this, parked_ ? -1 : slot_); b && b->kinematic != kinematic)
    PhysicsWorld::Of(world()).impl().ApplyKinematic(*b, kinematic);
}

void Rigidbody::SetTrafficGroup(bool traffic) {
  if (traffic_ == traffic) return;
  traffic_ = traffic;
  // Bullet takes a body's collision group when it is added to the world, so one already there must
  // be added again. Otherwise the stored flag is enough.
  if (auto* b = Rec(*this, parked_ ? -1 : slot_); b && b->inWorld) PhysicsWorld::Of(world()).impl().Readd(*b);
}

// Without a Bullet body the push is lost, unlike a velocity, which is kept as pending.
void Rigidbody::AddForce(const glm::vec3& force, ForceMode mode) {
  btRigidBody* body = BulletBodyOf(*this);
  if (!body || isKinematic) return;
  switch (mode) {
    case ForceMode::Force: body->applyCentralForce(ToBt(force)); break;
    case ForceMode::Impulse: body->applyCentralImpulse(ToBt(force)); break;
    // Multiplying by mass cancels Bullet's division by it: 2 m/s² on 1200 kg becomes 2400 N.
    case ForceMode::Acceleration: body->applyCentralForce(ToBt(force * mass)); break;
    case ForceMode::VelocityChange: body->setLinearVelocity(body->getLinearVelocity() + ToBt(force)); break;
  }
}

void Rigidbody::AddForceAtPosition(const glm::vec3& force, const glm::vec3& worldPoint) {
  btRigidBody* body = BulletBodyOf(*this);
  if (!body || isKinematic) return;
  // Bullet wants the offset from the centre of mass, in world axes. With the centre at (0,1,0) and
  // the point at (0,1,2) the offset is (0,0,2), so a force of (10,0,0) also gives a torque of
  // (0,20,0).
  body->applyForce(ToBt(force), ToBt(worldPoint) - body->getCenterOfMassPosition());
}

void Rigidbody::AddTorque(const glm::vec3& torque) {
  btRigidBody* body = BulletBodyOf(*this);
  if (!body || isKinematic) return;
  body->applyTorque(ToBt(torque));
}

void RegisterPhysicsTypes() {
  RegisterComponent<Rigidbody>("Rigidbody");
  RegisterComponent<BoxCollider>("BoxCollider");
  RegisterComponent<SphereCollider>("SphereCollider");
  RegisterComponent<CapsuleCollider>("CapsuleCollider");
  RegisterComponent<MeshCollider>("MeshCollider");
  RegisterComponent<WheelCollider>("WheelCollider");
}

}  // namespace engine
