// Reads the contact manifolds Bullet keeps after a step.
#include "engine/physics/contacts.h"

#include "engine/physics/bullet_access.h"

namespace engine {

// Walks all of the dispatcher's manifolds and adds up the impulses of those that involve this
// body. The body may be on either side of a manifold, so the normal and child index are chosen by
// side.
void ContactsOf(Rigidbody& body, std::vector<BodyContact>& out) {
  btRigidBody* self = BulletBodyOf(body);
  // Null for a body that is unregistered or parked; nothing is appended then.
  if (!self) return;
  PhysicsWorld::Impl& impl = PhysicsWorld::Of(body.world()).impl();
  btDispatcher& dispatcher = impl.dispatcher;
  const int manifolds = dispatcher.getNumManifolds();
  for (int i = 0; i < manifolds; ++i) {
    const btPersistentManifold* m = dispatcher.getManifoldByIndexInternal(i);
    const bool first = m->getBody0() == self;
    if (!first && m->getBody1() != self) continue;
    const btCollisionObject* other = first ? m->getBody1() : m->getBody0();
    BodyContact c;
    // Starts below zero so that even a first point with zero impulse sets the normal and the child
    // index.
    float strongest = -1;
    int otherChild = -1;
    for (int p = 0; p < m->getNumContacts(); ++p) {
      const btManifoldPoint& pt = m->getContactPoint(p);
      const float impulse = float(pt.getAppliedImpulse());
      c.impulse += impulse;
      if (impulse > strongest) {
        strongest = impulse;
        // Bullet's normal points from body 1 to body 0.
        c.normal = ToGlm(first ? pt.m_normalWorldOnB : -pt.m_normalWorldOnB);
        otherChild = first ? pt.m_index1 : pt.m_index0;
      }
    }
    // Bounds can overlap, or points lie close, without the solver having pushed.
    if (c.impulse <= 0) continue;
    c.other = impl.ColliderOf(other, otherChild);
    c.otherIsStatic = other->isStaticObject() && BodySlotOfUserIndex(other->getUserIndex()) < 0;
    out.push_back(c);
  }
}

}  // namespace engine
