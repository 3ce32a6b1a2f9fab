// The physics world: Bullet objects for colliders and bodies, the fixed step, trigger events.
#include "engine/physics/physics_world.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <mutex>

#include <BulletCollision/CollisionShapes/btMultiSphereShape.h>

#include "engine/core/game_object.h"
#include "engine/core/log.h"
#include "engine/core/world.h"
#include "engine/physics/bullet_access.h"

namespace engine {

namespace {

// Bullet's own allocations (collision algorithms and their pair caches for each new contact pair,
// broadphase proxies and tree nodes) come and go with every pair a moving body meets: they are
// kept on free lists by size class and handed out again, so a world in play stops asking the heap
// once it has met its busiest moment.
class BulletMemory {
 public:
  // Rounds a request up to its size class and takes the head of that class's free list, going to
  // the heap only when the list is empty. A request for 100 bytes falls in class 3, the 128-byte
  // blocks, after 16, 32 and 64.
  static void* Alloc(size_t size) {
    const int c = ClassOf(size);
    if (c < 0) return Raw(size, kLarge);
    std::lock_guard lock(Mutex());
    Block*& head = Free()[size_t(c)];
    if (Block* b = head) {
      head = b->next;
      return b;
    }
    // Asks for the whole class size, not the requested one, because the block may later be handed
    // to any request of its class.
    return Raw(size_t(kMin) << c, uint32_t(c));
  }
  // `count` blocks of every size class up to `largest` bytes, made now and put on the lists.
  static void Warm(int count, size_t largest) {
    for (size_t size = kMin; size <= largest; size <<= 1)
      for (int i = 0; i < count; ++i) Release(Raw(size, uint32_t(ClassOf(size))));
  }
  // Finds the class in the header Raw wrote just before the payload. Large blocks return to the
  // heap; classed blocks go back on their list and stay there, so the memory held follows the
  // busiest moment.
  static void Release(void* p) {
    if (!p) return;
    Header* h = static_cast<Header*>(p) - 1;
    if (h->sizeClass == kLarge) return std::free(h);
    std::lock_guard lock(Mutex());
    // A free block's own first bytes carry the list link, so the lists need no storage of their
    // own. The smallest class, 16 bytes, has room for the pointer.
    Block* b = static_cast<Block*>(p);
    b->next = Free()[h->sizeClass];
    Free()[h->sizeClass] = b;
  }

 private:
  static constexpr size_t kMin = 16;
  static constexpr int kClasses = 16;  // 16 B to 512 KiB
  static constexpr uint32_t kLarge = 0xffffffffu;
  // The alignment pads the header to 16 bytes, so h + 1 keeps the 16-byte alignment of the block
  // it heads.
  struct alignas(16) Header {
    uint32_t sizeClass;
  };
  struct Block {
    Block* next;
  };
  // Gives the smallest class that holds `size`, or -1 above the largest, 16 << 15 = 524288 bytes.
  // Zero bytes falls in class 0.
  static int ClassOf(size_t size) {
    size_t s = kMin;
    for (int c = 0; c < kClasses; ++c, s <<= 1)
      if (size <= s) return c;
    return -1;
  }
  static void* Raw(size_t size, uint32_t sizeClass) {
    auto* h = static_cast<Header*>(std::malloc(sizeof(Header) + size));
    if (!h) return nullptr;
    h->sizeClass = sizeClass;
    return h + 1;
  }
  // The mutex and the lists are function-local statics, built on first use, so they are ready even
  // when called during static initialisation.
  static std::mutex& Mutex() {
    static std::mutex m;
    return m;
  }
  static std::array<Block*, kClasses>& Free() {
    static std::array<Block*, kClasses> lists{};
    return lists;
  }
};

// Installed before any Bullet object exists (static initialisation of the physics library), with
// blocks of the small sizes a new contact pair asks for already on the lists.
[[maybe_unused]] const bool kBulletMemoryInstalled = [] {
  // Both functions must be set together and before Bullet allocates anything: Release reads a
  // header that only Raw writes, so a block from another allocator must not reach it.
  btAlignedAllocSetCustom(&BulletMemory::Alloc, &BulletMemory::Release);
  // The three calls add up, because each starts again at 16 bytes. Classes from 16 to 256 bytes
  // get 2048 + 512 + 64 = 2624 blocks each, 512 and 1024 get 576, and 2048 and 4096 get 64.
  BulletMemory::Warm(2048, 256);  // a city's scenery holds a thousand or so of these at once
  BulletMemory::Warm(512, 1024);
  BulletMemory::Warm(64, 4096);
  return true;
}();

// Bullet pairs two objects only when each one's group is in the other's mask. Traffic's mask names
// neither static nor traffic, so traffic bodies pass through scenery and through each other, while
// bodies and triggers still meet them.
constexpr int kBodyMask = kGroupBody | kGroupStatic | kGroupTrigger | kGroupTraffic;
constexpr int kTrafficMask = kGroupBody | kGroupTrigger;
constexpr unsigned kRayFlags = kBulletRayFlags;

int GroupOf(ColliderRole role) {
  switch (role) {
    case ColliderRole::Trigger: return kGroupTrigger;
    case ColliderRole::Wheel: return kGroupWheel;
    case ColliderRole::Solid: break;
  }
  return kGroupStatic;
}

// The counterpart of GroupOf. A trigger's mask leaves out the static group, so scenery standing
// inside a trigger raises no events.
int MaskOf(ColliderRole role) {
  switch (role) {
    case ColliderRole::Trigger: return kGroupBody | kGroupWheel | kGroupTraffic;
    case ColliderRole::Wheel: return kGroupTrigger;
    case ColliderRole::Solid: break;
  }
  return kGroupBody;
}

// Bullet's damping keeps (1 - d)^dt of the velocity; drag loses drag x dt per second.
float DampingFromDrag(float drag) { return std::clamp(1.0f - std::exp(-std::max(0.0f, drag)), 0.0f, 1.0f); }

bool Uniform(const glm::vec3& s) { return std::abs(s.x - s.y) < 1e-4f && std::abs(s.y - s.z) < 1e-4f; }

// The shape of a collider at a lossy scale; null (logged) when it cannot be made.
std::unique_ptr<btCollisionShape> MakeShape(Collider& c, glm::vec3 s, bool forBody,
                                            std::unique_ptr<btTriangleMesh>& meshOut) {
  // A mirrored (negative) scale gives the same size as a positive one, and a zero scale is lifted
  // to a tiny thickness so that no shape is degenerate.
  s = glm::max(glm::abs(s), glm::vec3(1e-4f));
  if (auto* box = dynamic_cast<BoxCollider*>(&c)) {
    // Bullet wants half extents: a size of 2 at scale 3 gives 3. The floor keeps a flat box from
    // having zero thickness.
    const glm::vec3 half = glm::max(glm::abs(box->size) * s * 0.5f, glm::vec3(0.005f));
    return std::make_unique<btBoxShape>(ToBt(half));
  }
  // A negative value means "not a sphere". An authored negative radius also fails the test below
  // and ends at the error at the bottom.
  float sphereRadius = -1;
  if (auto* sphere = dynamic_cast<SphereCollider*>(&c)) sphereRadius = sphere->radius;
  if (auto* wheel = dynamic_cast<WheelCollider*>(&c)) sphereRadius = wheel->radius;
  if (sphereRadius >= 0) {
    const float r = std::max(sphereRadius, 0.005f);
    if (Uniform(s)) return std::make_unique<btSphereShape>(r * s.x);
    // The ellipsoid a scaled sphere mesh shows.
    const btVector3 centre(0, 0, 0);
    // A plain btSphereShape cannot be stretched per axis, so a multi-sphere holding one sphere
    // takes the non-uniform scale.
    const btScalar radius = r;
    auto shape = std::make_unique<btMultiSphereShape>(&centre, &radius, 1);
    shape->setLocalScaling(ToBt(s));
    return shape;
  }
  if (auto* cap = dynamic_cast<CapsuleCollider*>(&c)) {
    const int d = std::clamp(cap->direction, 0, 2);
    // The radius follows the larger of the two scales across the axis, the length the scale along
    // it. For direction 1, scale (2, 3, 1), radius 0.5 and height 2, r is 1 and the straight part
    // is 2 * 3 - 2 * 1 = 4.
    const float across = std::max(s[(d + 1) % 3], s[(d + 2) % 3]);
    const float r = std::max(cap->radius * across, 0.005f);
    // Bullet's capsule height leaves out the caps, whereas ours is end to end. If the caps alone
    // exceed the height, the straight part becomes 0 and the capsule is a sphere.
    const float straight = std::max(cap->height * s[d] - 2 * r, 0.0f);
    if (d == 0) return std::make_unique<btCapsuleShapeX>(r, straight);
    if (d == 2) return std::make_unique<btCapsuleShapeZ>(r, straight);
    return std::make_unique<btCapsuleShape>(r, straight);
  }
  if (auto* mesh = dynamic_cast<MeshCollider*>(&c)) {
    if (forBody) {
      Log::Error("MeshCollider on " + c.gameObject().Path() +
                 " moves with a Rigidbody: triangle meshes are for static scenery; it is left out");
      return nullptr;
    }
    const std::vector<glm::vec3> tris = mesh->LocalTriangles();
    if (tris.size() < 3) {
      Log::Warning("MeshCollider on " + c.gameObject().Path() + " has no triangles");
      return nullptr;
    }
    // Bullet's mesh shape only points at the triangle data, so the mesh is handed back through
    // meshOut and must live at least as long as the shape. The scale is baked into the points.
    meshOut = std::make_unique<btTriangleMesh>();
    for (size_t i = 0; i + 2 < tris.size(); i += 3)
      meshOut->addTriangle(ToBt(tris[i] * s), ToBt(tris[i + 1] * s), ToBt(tris[i + 2] * s), false);
    return std::make_unique<btBvhTriangleMeshShape>(meshOut.get(), true);
  }
  Log::Error("Collider on " + c.gameObject().Path() + " has no shape the physics world knows");
  return nullptr;
}

// The pose of `object` relative to its ancestor `root`, scale included in the offsets.
void RelativePose(const GameObject& object, const GameObject& root, glm::vec3& pos, glm::quat& rot) {
  glm::mat4 m(1);
  // Multiplies the local matrices from the object up to the root, leaving out the root's own: its
  // position and rotation are the body's pose.
  for (const GameObject* g = &object; g && g != &root; g = g->parent()) m = g->transform().LocalMatrix() * m;
  // Bullet's body transform has no scale, so the root's scale has to go into the offset. A child
  // at local x = 2 under a root of scale 3 ends up at x = 6.
  m = glm::scale(glm::mat4(1), root.transform().LossyScale()) * m;
  pos = glm::vec3(m[3]);
  // quat_cast needs pure rotation axes, so the scale is divided out of each column first.
  const glm::mat3 basis(glm::normalize(glm::vec3(m[0])), glm::normalize(glm::vec3(m[1])), glm::normalize(glm::vec3(m[2])));
  rot = glm::normalize(glm::quat_cast(basis));
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// Impl

PhysicsWorld::Impl::Impl() {
  dynamics.setGravity(btVector3(0, -9.81f, 0));
  // Only objects that can move get their bounds recomputed each step; statics are told when moved.
  dynamics.setForceUpdateAllAabbs(false);
  // Room for a busy scene's overlaps and their events up front, so the first crowded stop or a
  // car switched off in play does not grow a list.
  for (auto* list : {&overlaps, &scratchPairs}) list->reserve(256);
  events.reserve(256);
  dispatching.reserve(256);
  freeColliders.reserve(256);
  freeBodies.reserve(256);
  pendingColliders.reserve(256);
  pendingBodies.reserve(256);
}

PhysicsWorld::Impl::~Impl() {
  // Bullet must not outlive its objects' removal: take everything out first.
  for (auto& c : colliders) RemoveColliderObject(c);
  // Members are destroyed in reverse order, so the records would free their Bullet objects before
  // `dynamics`, whose destructor still visits every object left in it.
  for (auto& b : bodies) RemoveBodyObject(b);
}

// Takes down what BuildCollider made but leaves the slot, its collider and its body link. It does
// nothing harmful on a record that was not built. `c` must be an element of `colliders`, since the
// slot is worked out from its address.
void PhysicsWorld::Impl::RemoveColliderObject(ColliderRec& c) {
  const int slot = int(&c - colliders.data());
  if (c.built && c.role == ColliderRole::Trigger) std::erase(triggers, slot);
  if (c.built && c.role == ColliderRole::Wheel) std::erase(wheels, slot);
  if (c.object) {
    dynamics.removeCollisionObject(c.object.get());
    c.object.reset();
  }
  // Freed from the user down to the used: the object points at the shape, and a mesh shape points
  // at the mesh.
  c.shape.reset();
  c.mesh.reset();
  c.built = false;
}

// The body goes before the compound it points at. The parts list stays, for the callers to deal
// with.
void PhysicsWorld::Impl::RemoveBodyObject(BodyRec& b) {
  if (b.body && b.inWorld) dynamics.removeRigidBody(b.body.get());
  b.inWorld = false;
  b.body.reset();
  b.compound.reset();
}

// Drops the slot's overlaps and its undelivered events, so a collider that goes away causes no
// exit event. If it is only being rebuilt and still touches, the next step reports a new enter. It
// reads the record's id, so call it before the record is cleared.
void PhysicsWorld::Impl::ForgetOverlaps(int slot) {
  std::erase_if(overlaps, [slot](const Pair& p) { return p.trigger == slot || p.other == slot; });
  const ObjectId id = colliders[size_t(slot)].id;
  std::erase_if(events, [id](const Event& e) { return e.trigger == id || e.other == id; });
}

// Bullet places a body by its centre of mass, and our transform by its root; this is the inverse
// of the sum in Teleport. With no rotation, com y = 0.5 and a Bullet y of 1.5, the root is at y =
// 1.
void PhysicsWorld::Impl::RootPose(const BodyRec& b, glm::vec3& pos, glm::quat& rot) const {
  const btTransform& t = b.body->getWorldTransform();
  rot = glm::normalize(ToGlm(t.getRotation()));
  pos = ToGlm(t.getOrigin()) - rot * b.com;
}

void PhysicsWorld::Impl::Teleport(BodyRec& b, const glm::vec3& pos, const glm::quat& rot, bool updateBounds) {
  const btTransform t = ToBt(pos + rot * b.com, rot);
  b.body->setWorldTransform(t);
  b.body->setInterpolationWorldTransform(t);
  if (b.inWorld && updateBounds) dynamics.updateSingleAabb(b.body.get());
  // Previous and current pose are made equal so that Interpolate does not sweep the body through
  // the space between the old place and the new. Velocities are left as they are.
  b.prevPos = b.curPos = pos;
  b.prevRot = b.curRot = rot;
}

void PhysicsWorld::Impl::AddToDynamics(BodyRec& b) {
  const bool traffic = b.rb && b.rb->trafficGroup();
  // Bullet copies group and mask into the broadphase proxy at this point, so a later change of
  // trafficGroup takes effect only through Readd.
  dynamics.addRigidBody(b.body.get(), traffic ? kGroupTraffic : kGroupBody, traffic ? kTrafficMask : kBodyMask);
  b.inWorld = true;
}

void PhysicsWorld::Impl::Readd(BodyRec& b) {
  if (!b.inWorld) return;
  dynamics.removeRigidBody(b.body.get());
  AddToDynamics(b);
}

// Compares each setting with what was last applied and touches Bullet only on a difference, so it
// can run for every body before each step. Setting mass or drag in the record to -1 forces a new
// application.
void PhysicsWorld::Impl::ApplyMaterial(BodyRec& b) {
  Rigidbody& rb = *b.rb;
  if (rb.drag != b.drag || rb.angularDrag != b.angularDrag) {
    b.drag = rb.drag;
    b.angularDrag = rb.angularDrag;
    // Example: a drag of 1 gives a damping of 1 - e^-1, about 0.63, so about 37% of the velocity
    // is left after one second, whatever the step length.
    b.body->setDamping(DampingFromDrag(rb.drag), DampingFromDrag(rb.angularDrag));
  }
  if (rb.useGravity != b.gravity) {
    b.gravity = rb.useGravity;
    int flags = b.body->getFlags();
    // The flag is needed as well as the zero gravity below: without it Bullet gives the body the
    // world's gravity again whenever it is added to the world.
    flags = rb.useGravity ? (flags & ~BT_DISABLE_WORLD_GRAVITY) : (flags | BT_DISABLE_WORLD_GRAVITY);
    b.body->setFlags(flags);
    b.body->setGravity(rb.useGravity && !b.kinematic ? dynamics.getGravity() : btVector3(0, 0, 0));
  }
  // Bullet takes a mass of zero to mean an immovable body, so a dynamic one keeps a tiny mass at
  // least. Kinematic bodies are skipped because ApplyKinematic gives them zero on purpose.
  const float mass = std::max(rb.mass, 1e-4f);
  if (mass != b.mass && !b.kinematic) {
    b.mass = mass;
    btVector3 inertia(0, 0, 0);
    if (b.compound && b.compound->getNumChildShapes() > 0) b.compound->calculateLocalInertia(mass, inertia);
    else inertia = btVector3(1, 1, 1) * (0.4f * mass);
    b.body->setMassProps(mass, inertia);
    b.body->updateInertiaTensor();
  }
}

// Switches the body between kinematic and dynamic. It is taken out of the world before flags and
// mass change and added again after, so that Bullet admits it as its new kind. It also zeroes both
// velocities, which is why BuildBody saves them first.
void PhysicsWorld::Impl::ApplyKinematic(BodyRec& b, bool kinematic) {
  const bool wasIn = b.inWorld;
  if (wasIn) dynamics.removeRigidBody(b.body.get());
  b.inWorld = false;
  int flags = b.body->getCollisionFlags();
  b.kinematic = kinematic;
  if (kinematic) {
    b.body->setCollisionFlags(flags | btCollisionObject::CF_KINEMATIC_OBJECT);
    b.body->setMassProps(0, btVector3(0, 0, 0));
  } else {
    b.body->setCollisionFlags(flags & ~btCollisionObject::CF_KINEMATIC_OBJECT);
    b.mass = -1;  // ApplyMaterial restores mass and inertia
  }
  b.body->updateInertiaTensor();
  b.body->setLinearVelocity(btVector3(0, 0, 0));
  b.body->setAngularVelocity(btVector3(0, 0, 0));
  b.body->clearForces();
  // Bodies are never put to sleep for lying still; only Park switches one off.
  b.body->setActivationState(DISABLE_DEACTIVATION);
  ApplyMaterial(b);
  AddToDynamics(b);
  if (!kinematic) b.body->setGravity(b.gravity ? dynamics.getGravity() : btVector3(0, 0, 0));
}

// Makes the compound from the parts list and puts the body at its transform. Flush calls it after
// the pending colliders are built, so that the list is complete.
void PhysicsWorld::Impl::BuildBody(int slot) {
  BodyRec& b = bodies[size_t(slot)];
  Rigidbody& rb = *b.rb;
  // A rebuild (a collider added or removed) keeps the same Bullet body, so whatever holds it (a
  // vehicle) stays valid, and keeps its velocities.
  const bool fresh = !b.body;
  if (b.body && b.inWorld) dynamics.removeRigidBody(b.body.get());
  b.inWorld = false;
  std::unique_ptr<btCompoundShape> old = std::move(b.compound);
  b.com = rb.centerOfMass;
  b.compound = std::make_unique<btCompoundShape>(true, int(b.parts.size()));
  std::vector<int>& parts = scratchParts;  // kept, so a vehicle switched on again allocates no list
  parts.clear();
  for (int ps : b.parts) {
    ColliderRec& c = colliders[size_t(ps)];
    if (!c.collider) continue;
    Collider& col = *c.collider;
    c.scale = col.transform().LossyScale();
    c.shape = MakeShape(col, c.scale, true, c.mesh);
    // A part without a shape drops out of the list as well, which keeps list position equal to
    // child index. ColliderSlotOf relies on that to turn a contact's child index into a collider.
    if (!c.shape) continue;
    glm::vec3 rel;
    glm::quat relRot;
    RelativePose(col.gameObject(), rb.gameObject(), rel, relRot);
    // Child shapes are placed around the centre of mass, which is the compound's origin in Bullet.
    // A part at y = 1 on a body with com y = 0.5 is added at y = 0.5.
    const glm::vec3 offset = rel + relRot * (col.center * c.scale) - b.com;
    b.compound->addChildShape(ToBt(offset, relRot), c.shape.get());
    parts.push_back(ps);
  }
  b.parts.swap(parts);
  const Transform& t = rb.transform();
  b.curPos = b.prevPos = t.Position();
  b.curRot = b.prevRot = t.Rotation();
  const btTransform start = ToBt(b.curPos + b.curRot * b.com, b.curRot);
  if (fresh) {
    btRigidBody::btRigidBodyConstructionInfo info(0, nullptr, b.compound.get(), btVector3(0, 0, 0));
    info.m_startWorldTransform = start;
    info.m_friction = 0.6f;
    b.body = std::make_unique<btRigidBody>(info);
    b.body->setUserIndex(BodyUserIndex(slot));
    b.body->setLinearVelocity(ToBt(rb.pendingVelocity_));
    b.body->setAngularVelocity(ToBt(rb.pendingAngular_));
    b.kinematic = !rb.isKinematic;  // ApplyKinematic below sets it either way
  } else {
    b.body->setCollisionShape(b.compound.get());
    b.body->setWorldTransform(start);
    b.body->setInterpolationWorldTransform(start);
  }
  // Read before ApplyKinematic can zero them, and put back below if the body is dynamic.
  const btVector3 lin = b.body->getLinearVelocity(), ang = b.body->getAngularVelocity();
  // The new compound changes the inertia even when the mass is the same, so the remembered values
  // are made invalid and ApplyMaterial sets all of them again.
  b.mass = -1;
  b.drag = b.angularDrag = -1;
  b.gravity = !rb.useGravity;  // forces ApplyMaterial to set it
  if (b.kinematic != rb.isKinematic) {
    ApplyKinematic(b, rb.isKinematic);  // adds it to the world
  } else {
    ApplyMaterial(b);
    AddToDynamics(b);
  }
  if (!b.kinematic) {
    b.body->setLinearVelocity(lin);
    b.body->setAngularVelocity(ang);
  }
  // Records the transform's state as already taken in, so BeforeStep does not mistake this pose
  // for a move by game code.
  b.changes = t.WorldChanges();
  b.shapeDirty = false;
  old.reset();  // after the body let go of it
}

// Sorts the collider into one of three forms: a solid on a body joins that body's parts and waits
// for BuildBody, a wheel becomes a plain sphere record, and the rest get their own Bullet object.
// It first removes any earlier build, so it can be used to rebuild.
void PhysicsWorld::Impl::BuildCollider(int slot) {
  ColliderRec& c = colliders[size_t(slot)];
  Collider& col = *c.collider;
  RemoveColliderObject(c);
  c.role = col.role();
  c.body = -1;
  // A body that is enabled but not registered yet has no slot, and the collider is then built as
  // static. Register(Rigidbody&) collects such colliders when the body arrives.
  if (Rigidbody* rb = col.attachedRigidbody(); rb && rb->slot_ >= 0) c.body = rb->slot_;
  col.body_ = c.body >= 0 ? bodies[size_t(c.body)].rb : nullptr;
  c.built = true;
  if (c.body >= 0) {
    BodyRec& b = bodies[size_t(c.body)];
    std::vector<int>& list = c.role == ColliderRole::Solid ? b.parts : b.attached;
    // A rebuilt collider may still be in the list, and a second entry would give it two child
    // shapes.
    if (std::find(list.begin(), list.end(), slot) == list.end()) list.push_back(slot);
    if (c.role == ColliderRole::Solid) {
      b.shapeDirty = true;
      return;
    }
  }
  c.scale = col.transform().LossyScale();
  if (c.role == ColliderRole::Wheel) {
    const glm::vec3 s = glm::abs(c.scale);
    // A wheel stays a sphere under any scale, sized by the largest axis: radius 0.5 at scale (1,
    // 2, 1) gives 1.
    c.radius = static_cast<WheelCollider&>(col).radius * std::max({s.x, s.y, s.z});
    wheels.push_back(slot);
    PlaceWheel(c);
    return;
  }
  c.shape = MakeShape(col, c.scale, false, c.mesh);
  // Leaves before the slot enters `triggers`, so every slot in that list has a shape and an
  // object; WheelOverlaps uses both without checking.
  if (!c.shape) return;
  if (c.role == ColliderRole::Trigger) triggers.push_back(slot);
  c.object = std::make_unique<btCollisionObject>();
  c.object->setCollisionShape(c.shape.get());
  c.object->setUserIndex(slot);
  int flags = c.object->getCollisionFlags();
  // Bullet still finds the contacts and keeps the manifolds that Step reads, but the solver does
  // not push anything apart.
  if (c.role != ColliderRole::Solid) flags |= btCollisionObject::CF_NO_CONTACT_RESPONSE;
  flags |= c.body >= 0 ? btCollisionObject::CF_KINEMATIC_OBJECT : btCollisionObject::CF_STATIC_OBJECT;
  c.object->setCollisionFlags(flags);
  c.object->setFriction(0.8f);
  PlaceStandalone(c);
  // Statics sleep so Bullet leaves their bounds alone; riders are placed (and re-bounded) each step.
  c.object->forceActivationState(c.body >= 0 ? DISABLE_DEACTIVATION : ISLAND_SLEEPING);
  dynamics.addCollisionObject(c.object.get(), GroupOf(c.role), MaskOf(c.role));
}

void PhysicsWorld::Impl::ObjectPose(const ColliderRec& c, glm::vec3& pos, glm::quat& rot) const {
  const GameObject& go = c.collider->gameObject();
  // When Flush builds a new body's riders, the body has no Bullet object yet, and the transform's
  // pose is used instead.
  if (c.body >= 0 && bodies[size_t(c.body)].body) {
    // Riding on its body: the body's physics pose, not the interpolated pose drawn between steps.
    const BodyRec& b = bodies[size_t(c.body)];
    glm::vec3 rootPos, rel;
    glm::quat rootRot, relRot;
    RootPose(b, rootPos, rootRot);
    const GameObject& root = b.rb->gameObject();
    if (go.parent() == &root && root.transform().LocalScale() == glm::vec3(1)) {
      rel = go.transform().LocalPosition();  // a wheel under its vehicle: no matrices needed
      relRot = go.transform().LocalRotation();
    } else {
      RelativePose(go, root, rel, relRot);
    }
    pos = rootPos + rootRot * rel;
    rot = rootRot * relRot;
    return;
  }
  const Transform& t = go.transform();
  pos = t.Position();
  rot = t.Rotation();
}

void PhysicsWorld::Impl::PlaceStandalone(ColliderRec& c) {
  glm::vec3 pos;
  glm::quat rot;
  ObjectPose(c, pos, rot);
  pos += rot * (c.collider->center * c.scale);
  const btTransform t = ToBt(pos, rot);
  c.object->setWorldTransform(t);
  // The bounds are kept for WheelOverlaps, which rejects most misses with them before the exact
  // test.
  if (c.role == ColliderRole::Trigger) c.shape->getAabb(t, c.aabbMin, c.aabbMax);
  c.changes = c.collider->transform().WorldChanges();
}

void PhysicsWorld::Impl::PlaceWheel(ColliderRec& c) {
  glm::vec3 pos;
  glm::quat rot;
  ObjectPose(c, pos, rot);
  c.centre = pos + rot * (c.collider->center * c.scale);
  c.changes = c.collider->transform().WorldChanges();
}

namespace {

// Whether a sphere touches a trigger's shape placed at `t`; shapes without a test here use bounds.
bool SphereTouches(const btCollisionShape& shape, const btTransform& t, const btVector3& centre, btScalar r) {
  // The sphere's centre is moved into the shape's own space, so box, sphere and capsule can be
  // tested without regard to rotation.
  const btVector3 local = t.invXform(centre);
  switch (shape.getShapeType()) {
    case BOX_SHAPE_PROXYTYPE: {
      const btVector3 h = static_cast<const btBoxShape&>(shape).getHalfExtentsWithMargin();
      // Clamping gives the point of the box nearest to the centre. With half extents of 1, a
      // centre at x = 1.3 and r = 0.5, that point is x = 1 and 0.09 <= 0.25, so they touch. A
      // centre inside the box gives distance zero.
      const btVector3 nearest(btClamped(local.x(), -h.x(), h.x()), btClamped(local.y(), -h.y(), h.y()),
                              btClamped(local.z(), -h.z(), h.z()));
      return (local - nearest).length2() <= r * r;
    }
    case SPHERE_SHAPE_PROXYTYPE: {
      const btScalar sum = static_cast<const btSphereShape&>(shape).getRadius() + r;
      return local.length2() <= sum * sum;
    }
    case CAPSULE_SHAPE_PROXYTYPE: {
      const auto& cap = static_cast<const btCapsuleShape&>(shape);
      const int axis = cap.getUpAxis();
      btVector3 nearest(0, 0, 0);
      // The nearest point lies on the capsule's core segment; getHalfHeight covers the straight
      // part only, and the radius is added in `sum`.
      nearest[axis] = btClamped(local[axis], -cap.getHalfHeight(), cap.getHalfHeight());
      const btScalar sum = cap.getRadius() + r;
      return (local - nearest).length2() <= sum * sum;
    }
    default: break;
  }
  // These bounds are aligned with the world axes, so this test works with the untransformed
  // centre.
  btVector3 lo, hi;
  shape.getAabb(t, lo, hi);
  const btVector3 nearest(btClamped(centre.x(), lo.x(), hi.x()), btClamped(centre.y(), lo.y(), hi.y()),
                          btClamped(centre.z(), lo.z(), hi.z()));
  return (centre - nearest).length2() <= r * r;
}

}  // namespace

// Places each wheel and adds its trigger overlaps to scratchPairs. Step calls this after the
// listeners have run, so the wheels' new local poses count, and before the pairs are sorted.
void PhysicsWorld::Impl::WheelOverlaps() {
  for (int ws : wheels) {
    ColliderRec& w = colliders[size_t(ws)];
    PlaceWheel(w);
    const btVector3 c = ToBt(w.centre);
    const btScalar r = w.radius;
    for (int ts : triggers) {
      const ColliderRec& t = colliders[size_t(ts)];
      if (c.x() + r < t.aabbMin.x() || c.x() - r > t.aabbMax.x() || c.y() + r < t.aabbMin.y() ||
          c.y() - r > t.aabbMax.y() || c.z() + r < t.aabbMin.z() || c.z() - r > t.aabbMax.z())
        continue;
      if (w.body >= 0 && w.body == t.body) continue;  // a vehicle's own trigger does not see its wheels
      if (!SphereTouches(*t.shape, t.object->getWorldTransform(), c, r)) continue;
      scratchPairs.push_back({ts, ws, t.collider->CreationOrder(), w.collider->CreationOrder()});
    }
  }
}

void PhysicsWorld::Impl::WriteBack(BodyRec& b) {
  RootPose(b, b.curPos, b.curRot);
  Transform& t = b.rb->transform();
  t.SetPosition(b.curPos);
  t.SetRotation(b.curRot);
  // The count is read after our own writes, so any later difference means that someone else moved
  // the transform.
  b.changes = t.WorldChanges();
  b.poseWritten = false;
}

void PhysicsWorld::Impl::Flush() {
  // Bodies are known by slot from registration on, so colliders built here find theirs; a body is
  // built once all its colliders are in.
  for (int s : pendingBodies)
    if (bodies[size_t(s)].rb) bodies[size_t(s)].shapeDirty = true;
  pendingBodies.clear();
  for (size_t i = 0; i < pendingColliders.size(); ++i) {
    const int s = pendingColliders[i];
    if (colliders[size_t(s)].collider) BuildCollider(s);
  }
  pendingColliders.clear();
  // Picks up newly registered bodies as well as those whose parts changed. A dirty parked body is
  // left alone until it has been unparked.
  for (size_t s = 0; s < bodies.size(); ++s)
    if (bodies[s].rb && bodies[s].shapeDirty && !bodies[s].parked) BuildBody(int(s));
}

btRigidBody* PhysicsWorld::Impl::BulletBody(Rigidbody& rb) {
  if (rb.slot_ < 0 || rb.parked_) return nullptr;
  // Builds everything that is pending, not only this body, since a waiting collider might belong
  // to it. The first line has already answered null for unregistered and parked bodies.
  if (!bodies[size_t(rb.slot_)].body || bodies[size_t(rb.slot_)].shapeDirty || !pendingColliders.empty()) Flush();
  return bodies[size_t(rb.slot_)].body.get();
}

int PhysicsWorld::Impl::ColliderSlotOf(const btCollisionObject* object, int childIndex) const {
  // Body slot 3 is stored as -2 - 3 = -5, and -2 - (-5) gives 3 again. An index of -1, which
  // Bullet gives an object by default, is neither a collider nor a body and yields -1.
  const int index = object->getUserIndex();
  if (index >= 0) return index;
  const int bodySlot = BodySlotOfUserIndex(index);
  if (bodySlot < 0 || size_t(bodySlot) >= bodies.size()) return -1;
  const BodyRec& b = bodies[size_t(bodySlot)];
  if (b.parts.empty()) return -1;
  if (childIndex >= 0 && size_t(childIndex) < b.parts.size()) return b.parts[size_t(childIndex)];
  // Queries that cannot name a child, such as Raycast, get the body's first part.
  return b.parts[0];
}

Collider* PhysicsWorld::Impl::ColliderOf(const btCollisionObject* object, int childIndex) const {
  const int s = ColliderSlotOf(object, childIndex);
  return s >= 0 ? colliders[size_t(s)].collider : nullptr;
}

btRigidBody* BulletBodyOf(Rigidbody& rb) { return PhysicsWorld::Of(rb.world()).impl().BulletBody(rb); }

// ---------------------------------------------------------------------------------------------
// The system

PhysicsWorld::PhysicsWorld() : impl_(std::make_unique<Impl>()) {}
PhysicsWorld::~PhysicsWorld() = default;

// Adds the system the first time something asks for it, so the first collider or body to register
// brings the physics world into being.
PhysicsWorld& PhysicsWorld::Of(World& world) {
  if (PhysicsWorld* p = world.GetSystem<PhysicsWorld>()) return *p;
  return world.AddSystem<PhysicsWorld>();
}

void PhysicsWorld::OnCreated() {
  // Run maps these phases onto one cycle: take in changes, step, deliver trigger events, then draw
  // between steps in Update.
  world().RunIn(*this, Phase::BeforeFixed);
  world().RunIn(*this, Phase::Fixed);
  world().RunIn(*this, Phase::AfterFixed);
  world().RunIn(*this, Phase::Update);
}

void PhysicsWorld::Run(Phase phase, double dt) {
  switch (phase) {
    case Phase::BeforeFixed: BeforeStep(); break;
    case Phase::Fixed: Step(dt); break;
    case Phase::AfterFixed: Dispatch(); break;
    case Phase::Update: Interpolate(); break;
    default: break;
  }
}

glm::vec3 PhysicsWorld::gravity() const { return ToGlm(impl_->dynamics.getGravity()); }

void PhysicsWorld::SetGravity(const glm::vec3& g) {
  impl_->dynamics.setGravity(ToBt(g));
  // Bullet passes new gravity on to active bodies only, so this loop is what reaches the parked
  // ones. Bodies without gravity and kinematic ones keep zero.
  for (auto& b : impl_->bodies)
    if (b.body && !b.kinematic && b.gravity) b.body->setGravity(ToBt(g));
}

void PhysicsWorld::AddStepListener(StepListener* l) {
  // Adding a listener twice has no effect. The list holds bare pointers, so a listener must be
  // removed before it is destroyed.
  if (std::find(impl_->listeners.begin(), impl_->listeners.end(), l) == impl_->listeners.end())
    impl_->listeners.push_back(l);
}

void PhysicsWorld::RemoveStepListener(StepListener* l) { std::erase(impl_->listeners, l); }

PhysicsWorld::Stats PhysicsWorld::stats() const {
  Stats s;
  for (const auto& b : impl_->bodies) s.bodies += b.rb != nullptr && !b.parked;
  for (const auto& c : impl_->colliders) {
    s.colliders += c.collider != nullptr && !c.parked;
    s.triggers += c.collider && !c.parked && c.role == ColliderRole::Trigger;
  }
  s.overlaps = int(impl_->overlaps.size());
  s.steps = impl_->steps;
  return s;
}

void PhysicsWorld::Register(Collider& collider) {
  Impl& m = *impl_;
  // The record and its child shape are still in place from before, so clearing the two flags is
  // enough and nothing is rebuilt.
  if (collider.parked_) {  // a kept body's part, back as it went
    collider.parked_ = false;
    m.colliders[size_t(collider.slot_)].parked = false;
    return;
  }
  if (collider.slot_ >= 0) return;
  int slot;
  if (!m.freeColliders.empty()) {
    slot = m.freeColliders.back();
    m.freeColliders.pop_back();
  } else {
    slot = int(m.colliders.size());
    m.colliders.emplace_back();
  }
  Impl::ColliderRec& c = m.colliders[size_t(slot)];
  c = Impl::ColliderRec{};
  c.collider = &collider;
  c.id = collider.Id();
  c.role = collider.role();
  collider.slot_ = slot;
  // No shape is made here. Flush builds the waiting colliders together, once the bodies registered
  // alongside them have slots.
  m.pendingColliders.push_back(slot);
}

void PhysicsWorld::Unregister(Collider& collider) {
  Impl& m = *impl_;
  const int slot = collider.slot_;
  if (slot < 0 || collider.parked_) return;
  Impl::ColliderRec& c = m.colliders[size_t(slot)];
  // A solid part of a kept body whose object is switched off stays in the compound with it.
  if (c.built && c.role == ColliderRole::Solid && c.body >= 0 && !collider.gameObject().activeInHierarchy()) {
    const Impl::BodyRec& b = m.bodies[size_t(c.body)];
    // Accepts a body that is already parked or one that still could be, so it does not matter
    // whether the body or its parts are switched off first.
    if (b.parked || m.Parkable(b)) {
      m.ForgetOverlaps(slot);
      c.parked = true;
      collider.parked_ = true;
      return;
    }
  }
  m.DropCollider(collider);
}

void PhysicsWorld::Forget(Collider& collider) {
  if (!collider.parked_) return;
  collider.parked_ = false;
  impl_->colliders[size_t(collider.slot_)].parked = false;
  impl_->DropCollider(collider);
}

// Takes the collider out of every list that may name its slot before the slot is freed. A leftover
// entry in pendingColliders or in a body's parts would later act on whichever collider gets the
// slot next.
void PhysicsWorld::Impl::DropCollider(Collider& collider) {
  Impl& m = *this;
  const int slot = collider.slot_;
  Impl::ColliderRec& c = m.colliders[size_t(slot)];
  if (c.body >= 0) {
    Impl::BodyRec& b = m.bodies[size_t(c.body)];
    if (std::erase(b.parts, slot)) b.shapeDirty = true;
    std::erase(b.attached, slot);
  }
  // Has to precede the clearing of the record, whose id it uses to find the events.
  m.ForgetOverlaps(slot);
  m.RemoveColliderObject(c);
  std::erase(m.pendingColliders, slot);
  c = Impl::ColliderRec{};
  collider.slot_ = -1;
  collider.body_.Reset();
  m.freeColliders.push_back(slot);
}

void PhysicsWorld::Register(Rigidbody& rb) {
  Impl& m = *impl_;
  if (rb.parked_) {
    // A parked body kept its slot, compound and Bullet object, so it is only switched on again.
    m.Unpark(m.bodies[size_t(rb.slot_)]);
    return;
  }
  if (rb.slot_ >= 0) return;
  int slot;
  if (!m.freeBodies.empty()) {
    slot = m.freeBodies.back();
    m.freeBodies.pop_back();
  } else {
    slot = int(m.bodies.size());
    m.bodies.emplace_back();
  }
  Impl::BodyRec& b = m.bodies[size_t(slot)];
  m.ResetBodyRec(b);
  b.rb = &rb;
  b.id = rb.Id();
  rb.slot_ = slot;
  m.pendingBodies.push_back(slot);
  // Colliders already in the world below it now move with it.
  for (size_t s = 0; s < m.colliders.size(); ++s) {
    Impl::ColliderRec& c = m.colliders[s];
    // Colliders still waiting to be built need no help: the body has its slot by now, and Flush
    // will find it for them.
    if (!c.collider || !c.built || c.body >= 0) continue;
    if (c.collider->attachedRigidbody() == &rb) {
      m.ForgetOverlaps(int(s));
      m.RemoveColliderObject(c);
      m.pendingColliders.push_back(int(s));
    }
  }
}

void PhysicsWorld::Unregister(Rigidbody& rb) {
  Impl& m = *impl_;
  const int slot = rb.slot_;
  if (slot < 0 || rb.parked_) return;
  // Parks only when the object itself is off. Disabling just the component removes the body, and
  // its colliders become static.
  if (!rb.gameObject().activeInHierarchy() && m.Parkable(m.bodies[size_t(slot)])) {
    m.Park(m.bodies[size_t(slot)]);
    return;
  }
  m.DropBody(rb);
}

void PhysicsWorld::Forget(Rigidbody& rb) {
  if (!rb.parked_) return;
  Impl& m = *impl_;
  Impl::BodyRec& b = m.bodies[size_t(rb.slot_)];
  b.parked = false;
  rb.parked_ = false;
  // Its parts go with it: their objects are off, so none stays behind as scenery.
  for (size_t i = b.parts.size(); i-- > 0;) {
    // Runs from the back because forgetting a part erases it from this same list.
    const int s = b.parts[i];
    Impl::ColliderRec& c = m.colliders[size_t(s)];
    if (c.collider && c.parked) Forget(*c.collider);
  }
  m.DropBody(rb);
}

void PhysicsWorld::Impl::ResetBodyRec(BodyRec& b) {
  // A slot's lists keep their room for the next body in it.
  std::vector<int> parts = std::move(b.parts), attached = std::move(b.attached);
  parts.clear();
  attached.clear();
  b = BodyRec{};
  b.parts = std::move(parts);
  b.attached = std::move(attached);
}

bool PhysicsWorld::Impl::Parkable(const BodyRec& b) const {
  // Only a body in a finished state can be kept as it is: built, in the world, with no change
  // waiting. Riders rule it out, because triggers are separate Bullet objects and wheels are
  // tested outside Bullet, so clearing the body's filter would not silence them.
  return b.rb && b.rb->keptWhenOff_ && b.body && b.inWorld && !b.shapeDirty && b.attached.empty() && !b.parked &&
         std::find(pendingBodies.begin(), pendingBodies.end(), int(&b - bodies.data())) == pendingBodies.end();
}

void PhysicsWorld::Impl::Park(BodyRec& b) {
  b.parked = true;
  b.rb->parked_ = true;
  for (int s : b.parts) ForgetOverlaps(s);
  if (btBroadphaseProxy* proxy = b.body->getBroadphaseHandle()) {
    proxy->m_collisionFilterGroup = 0;
    proxy->m_collisionFilterMask = 0;
    // Bullet checks the filter when a pair is formed, so clearing group and mask does not end the
    // pairs that exist. They are removed here along with their contacts.
    dynamics.getPairCache()->removeOverlappingPairsContainingProxy(proxy, &dispatcher);
  }
  // Must be the forcing call: setActivationState is ignored once a body is in
  // DISABLE_DEACTIVATION, the state ApplyKinematic gives it.
  b.body->forceActivationState(DISABLE_SIMULATION);
}

void PhysicsWorld::Impl::Unpark(BodyRec& b) {
  b.parked = false;
  Rigidbody& rb = *b.rb;
  rb.parked_ = false;
  const bool traffic = rb.trafficGroup();
  if (btBroadphaseProxy* proxy = b.body->getBroadphaseHandle()) {
    proxy->m_collisionFilterGroup = traffic ? kGroupTraffic : kGroupBody;
    proxy->m_collisionFilterMask = traffic ? kTrafficMask : kBodyMask;
  }
  b.body->forceActivationState(DISABLE_DEACTIVATION);
  // The body starts at rest, without the motion or forces it had when it was switched off.
  b.body->setLinearVelocity(btVector3(0, 0, 0));
  b.body->setAngularVelocity(btVector3(0, 0, 0));
  b.body->clearForces();
  const Transform& t = rb.transform();
  // Comes after the filter is restored, because the bounds update in here lets the broadphase find
  // what the body now overlaps.
  Teleport(b, t.Position(), t.Rotation());
  b.changes = t.WorldChanges();
  b.poseWritten = false;
}

void PhysicsWorld::Impl::DropBody(Rigidbody& rb) {
  Impl& m = *this;
  const int slot = rb.slot_;
  // Listeners hear of it while the Bullet body still exists, so they can let go of anything that
  // refers to it. The index loop tolerates a listener being added during a call.
  for (size_t i = 0; i < m.listeners.size(); ++i) m.listeners[i]->BeforeBodyRemoved(rb);
  Impl::BodyRec& b = m.bodies[size_t(slot)];
  // Its colliders stay, as static scenery, until they go too.
  std::vector<int>& riders = m.scratchRiders;  // kept: a body switched off allocates no list
  riders.assign(b.parts.begin(), b.parts.end());
  riders.insert(riders.end(), b.attached.begin(), b.attached.end());
  for (int s : riders) {
    Impl::ColliderRec& c = m.colliders[size_t(s)];
    if (!c.collider) continue;
    m.ForgetOverlaps(s);
    m.RemoveColliderObject(c);
    c.body = -1;
    c.collider->body_.Reset();
    // With the body link cleared, the next Flush builds these again, as static unless another
    // enabled body is found for them.
    m.pendingColliders.push_back(s);
  }
  m.RemoveBodyObject(b);
  std::erase(m.pendingBodies, slot);
  m.ResetBodyRec(b);
  rb.slot_ = -1;
  m.freeBodies.push_back(slot);
}

void PhysicsWorld::Flush() { impl_->Flush(); }

// Brings Bullet up to date with the components before the step: pending builds first, then bodies,
// then standalone colliders. Riders take their pose from their body, so the bodies have to be
// settled before them.
void PhysicsWorld::BeforeStep() {
  Impl& m = *impl_;
  Flush();
  for (auto& b : m.bodies) {
    if (!b.rb || !b.body || b.parked) continue;
    Rigidbody& rb = *b.rb;
    if (rb.isKinematic != b.kinematic) m.ApplyKinematic(b, rb.isKinematic);
    m.ApplyMaterial(b);
    const Transform& t = rb.transform();
    // WorldChanges is compared with the count stored after our own last write, so an unmoved body
    // costs one comparison.
    if (t.WorldChanges() != b.changes) {
      // Moved by game code (or a kinematic body being carried): it is where its transform says.
      m.Teleport(b, t.Position(), t.Rotation());
      b.changes = t.WorldChanges();
      b.poseWritten = false;
    } else if (b.poseWritten) {
      // Fixed steps see the physics pose, not the pose drawn between steps.
      m.WriteBack(b);
    }
  }
  for (auto& c : m.colliders) {
    if (!c.collider || !c.object) continue;  // wheels have no Bullet object: placed after the step
    // Riders are placed every step without a check, since their body moves them even when their
    // own transform has not been written.
    if (c.body >= 0) {
      m.PlaceStandalone(c);
      continue;
    }
    const Transform& t = c.collider->transform();
    if (t.WorldChanges() == c.changes) continue;
    // The scale is baked into the shape, so only a plain move can reuse it. The tolerance keeps
    // rounding in the lossy scale from causing rebuilds.
    if (glm::any(glm::greaterThan(glm::abs(t.LossyScale() - c.scale), glm::vec3(1e-5f)))) {
      // A new size needs a new shape.
      const int slot = int(&c - m.colliders.data());
      m.ForgetOverlaps(slot);
      m.BuildCollider(slot);
      continue;
    }
    m.PlaceStandalone(c);
    // Statics are asleep and Bullet does not refresh their bounds, so a moved one would still be
    // found at its old place without this.
    m.dynamics.updateSingleAabb(c.object.get());
  }
}

void PhysicsWorld::Step(double dt) {
  Impl& m = *impl_;
  // With zero substeps Bullet advances once by exactly dt, and does no splitting or interpolation
  // of its own; the fixed step comes from the caller.
  m.dynamics.stepSimulation(btScalar(dt), 0, btScalar(dt));
  ++m.steps;
  for (auto& b : m.bodies) {
    if (!b.rb || !b.body || b.parked) continue;
    // Saved before WriteBack replaces the current pose; Interpolate blends between the two.
    b.prevPos = b.curPos;
    b.prevRot = b.curRot;
    if (b.kinematic) continue;  // it is where its transform put it
    m.WriteBack(b);
  }
  // Bodies already have their new poses here, and the wheels have yet to be tested, so a vehicle
  // can write its wheel poses in this call.
  for (size_t i = 0; i < m.listeners.size(); ++i) m.listeners[i]->AfterPhysicsStep(dt);

  // This step's trigger overlaps, from the contact manifolds Bullet kept.
  m.scratchPairs.clear();
  const int n = m.dispatcher.getNumManifolds();
  for (int i = 0; i < n; ++i) {
    const btPersistentManifold* pm = m.dispatcher.getManifoldByIndexInternal(i);
    const int points = pm->getNumContacts();
    if (points == 0) continue;
    const btCollisionObject* a = pm->getBody0();
    const btCollisionObject* b = pm->getBody1();
    const int ia = a->getUserIndex(), ib = b->getUserIndex();
    const bool aTrigger = ia >= 0 && m.colliders[size_t(ia)].role == ColliderRole::Trigger;
    const bool bTrigger = ib >= 0 && m.colliders[size_t(ib)].role == ColliderRole::Trigger;
    if (!aTrigger && !bTrigger) continue;
    for (int p = 0; p < points; ++p) {
      const btManifoldPoint& pt = pm->getContactPoint(p);
      // A manifold also keeps points that are close but still apart; a positive distance is a gap
      // and does not count as touching.
      if (pt.getDistance() > 0) continue;
      const int trigger = aTrigger ? ia : ib;
      const int other = aTrigger ? m.ColliderSlotOf(b, pt.m_index1) : m.ColliderSlotOf(a, pt.m_index0);
      if (other < 0 || other == trigger) break;
      const int tb = m.colliders[size_t(trigger)].body;
      if (tb >= 0 && tb == m.colliders[size_t(other)].body) break;  // a body's trigger and its own shape
      m.scratchPairs.push_back({trigger, other, m.colliders[size_t(trigger)].collider->CreationOrder(),
                                m.colliders[size_t(other)].collider->CreationOrder()});
      break;
    }
  }
  m.WheelOverlaps();
  // Ordered by creation, not by slot, so the order of events does not depend on which freed slots
  // were reused. Sorting also brings repeats together for unique to remove.
  std::sort(m.scratchPairs.begin(), m.scratchPairs.end());
  m.scratchPairs.erase(std::unique(m.scratchPairs.begin(), m.scratchPairs.end()), m.scratchPairs.end());

  // Exits, then enters: a walk over both sorted lists.
  auto ids = [&](const Impl::Pair& p, bool enter) {
    return Impl::Event{m.colliders[size_t(p.trigger)].id, m.colliders[size_t(p.other)].id, enter};
  };
  size_t i = 0, j = 0;
  // The first walk finds pairs in the old list only. With old {A, C} and new {B, C}, it reports
  // the exit of A, passes over B and matches C.
  while (i < m.overlaps.size() || j < m.scratchPairs.size()) {
    if (j == m.scratchPairs.size() || (i < m.overlaps.size() && m.overlaps[i] < m.scratchPairs[j])) {
      m.events.push_back(ids(m.overlaps[i++], false));
    } else if (i == m.overlaps.size() || m.scratchPairs[j] < m.overlaps[i]) {
      ++j;
    } else {
      ++i;
      ++j;
    }
  }
  // The second walk finds pairs in the new list only; in the same example it reports the enter of
  // B. Two walks put all exits of a step ahead of its enters.
  for (i = 0, j = 0; j < m.scratchPairs.size(); ++j) {
    while (i < m.overlaps.size() && m.overlaps[i] < m.scratchPairs[j]) ++i;
    if (i < m.overlaps.size() && m.overlaps[i] == m.scratchPairs[j]) continue;
    m.events.push_back(ids(m.scratchPairs[j], true));
  }
  // This step's pairs become the ones the next step compares with, and the old list's storage is
  // reused as scratch.
  m.overlaps.swap(m.scratchPairs);
}

void PhysicsWorld::Dispatch() {
  Impl& m = *impl_;
  // The flag stops a handler that causes another Dispatch from swapping the list that is being
  // walked.
  if (m.events.empty() || m.dispatchingNow) return;
  m.dispatchingNow = true;
  // Handlers may unregister colliders, which erases entries from `events`. The swap keeps the list
  // walked here out of reach of that, so each event is checked for live colliders instead.
  m.dispatching.swap(m.events);
  auto live = [](ObjectId id) -> Collider* {
    // Events hold ids, not pointers, so a collider destroyed since the step resolves to null. A
    // parked one counts as gone too.
    auto* c = static_cast<Collider*>(Object::Resolve(id));
    return c && c->registered() ? c : nullptr;
  };
  // Every enabled component of `target`'s object hears about `other`; either may go meanwhile.
  auto tell = [&](GameObject& go, ObjectId self, ObjectId otherId, bool enter) {
    const ObjectId goId = go.Id();
    // Goes by index and reads the size afresh each time, because a handler may add or remove
    // components on this object.
    for (size_t k = 0; k < go.components().size(); ++k) {
      Component* comp = go.components()[k].get();
      if (!comp->isActiveAndEnabled()) continue;
      Collider* other = live(otherId);
      if (!other || !live(self)) return;
      const char* name = enter ? "OnTriggerEnter" : "OnTriggerExit";
      // One pointer captured: std::function keeps it inline, so an overlap allocates nothing.
      struct Call {
        Component* comp;
        Collider* other;
        bool enter;
      } call{comp, other, enter};
      world().SafeCall(comp, name, [c = &call] {
        if (c->enter) c->comp->OnTriggerEnter(*c->other);
        else c->comp->OnTriggerExit(*c->other);
      });
      // The handler may have destroyed the object, and `go` must not be touched after that.
      if (!Object::Resolve(goId)) return;
    }
  };
  for (const Impl::Event& e : m.dispatching) {
    Collider* trigger = live(e.trigger);
    Collider* other = live(e.other);
    if (!trigger || !other) continue;
    tell(trigger->gameObject(), e.trigger, e.other, e.enter);
    // Both sides are looked up again, since the first round of handlers may have removed either.
    if ((other = live(e.other)) && live(e.trigger)) {
      GameObject& otherGo = other->gameObject();
      tell(otherGo, e.other, e.trigger, e.enter);
      // The body the other collider belongs to hears it too, as a bus hears its wheels.
      other = live(e.other);
      Rigidbody* rb = other ? other->attachedRigidbody() : nullptr;
      if (rb && &rb->gameObject() != &otherGo && live(e.trigger)) tell(rb->gameObject(), e.other, e.trigger, e.enter);
    }
  }
  m.dispatching.clear();
  m.dispatchingNow = false;
}

void PhysicsWorld::Interpolate() {
  Impl& m = *impl_;
  // The fraction of a fixed step that has passed since the last one. With a previous x of 2, a
  // current x of 4 and a fraction of 0.25, the body is drawn at x = 2.5.
  const float alpha = float(world().FixedStepFraction());
  for (auto& b : m.bodies) {
    if (!b.rb || !b.body || b.parked || b.rb->interpolation != RigidbodyInterpolation::Interpolate) continue;
    Transform& t = b.rb->transform();
    if (t.WorldChanges() != b.changes) continue;  // moved by game code: BeforeStep takes it from there
    t.SetPosition(glm::mix(b.prevPos, b.curPos, alpha));
    t.SetRotation(glm::slerp(b.prevRot, b.curRot, alpha));
    // Marks the drawn pose as our own write; with poseWritten set, BeforeStep then puts the
    // physics pose back instead of teleporting the body to the drawn one.
    b.changes = t.WorldChanges();
    b.poseWritten = true;
  }
}

// Finds the nearest solid along the ray. It does not call Flush, so colliders registered since the
// last one are not seen yet.
bool PhysicsWorld::Raycast(const glm::vec3& origin, const glm::vec3& direction, float maxDistance,
                           RaycastHit* hit, int mask) const {
  const float len = glm::length(direction);
  // A direction too short to normalise, or no distance to cover, counts as a miss.
  if (len < 1e-6f || maxDistance <= 0) return false;
  const glm::vec3 d = direction / len;
  const btVector3 from = ToBt(origin), to = ToBt(origin + d * maxDistance);
  btCollisionWorld::ClosestRayResultCallback cb(from, to);
  // The ray takes the body group because static, body and traffic masks all include it. Trigger
  // bits in the caller's mask are stripped below, so triggers never stop a ray.
  cb.m_collisionFilterGroup = kGroupBody;
  cb.m_collisionFilterMask = mask & (kGroupBody | kGroupStatic);
  if (mask & kGroupBody) cb.m_collisionFilterMask |= kGroupTraffic;  // traffic is bodies to a ray
  cb.m_flags = kRayFlags;
  impl_->dynamics.rayTest(from, to, cb);
  if (!cb.hasHit()) return false;
  if (hit) {
    hit->point = ToGlm(cb.m_hitPointWorld);
    hit->normal = glm::normalize(ToGlm(cb.m_hitNormalWorld));
    // The fraction is of the whole ray: 0.25 of a maxDistance of 20 is 5.
    hit->distance = float(cb.m_closestHitFraction) * maxDistance;
    hit->collider = impl_->ColliderOf(cb.m_collisionObject, -1);
  }
  return true;
}

bool PhysicsWorld::SphereHitsSolid(const glm::vec3& centre, float radius, int mask, Collider** touched) const {
  // The probe and its shape live on the stack and never join the world; contactTest only compares
  // them with what is there.
  btSphereShape shape(std::max(radius, 0.001f));
  btCollisionObject probe;
  probe.setCollisionShape(&shape);
  probe.setWorldTransform(btTransform(btQuaternion::getIdentity(), ToBt(centre)));
  struct Result : btCollisionWorld::ContactResultCallback {
    const btCollisionObject* hit = nullptr;
    int child = -1;
    btScalar addSingleResult(btManifoldPoint& cp, const btCollisionObjectWrapper*, int, int,
                             const btCollisionObjectWrapper* other, int, int index) override {
      // Keeps the first contact that truly touches or overlaps, which need not be the deepest;
      // near points with a gap are ignored.
      if (!hit && cp.getDistance() <= 0) {
        hit = other->getCollisionObject();
        child = index;
      }
      return 0;
    }
  } result;
  result.m_collisionFilterGroup = kGroupBody;
  result.m_collisionFilterMask = mask & (kGroupBody | kGroupStatic);
  impl_->dynamics.contactTest(&probe, result);
  if (!result.hit) return false;
  if (touched) *touched = impl_->ColliderOf(result.hit, result.child);
  return true;
}

}  // namespace engine
