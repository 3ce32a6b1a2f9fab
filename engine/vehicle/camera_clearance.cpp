// Camera clearance: the hull as a box in its object's frame, the scenery by a ray.
#include "engine/vehicle/camera_clearance.h"

#include <algorithm>
#include <cmath>

#include "engine/core/world.h"
#include "engine/physics/collider.h"
#include "engine/physics/physics_world.h"

namespace engine {

const BoxCollider* HullOf(const GameObject& body) {
  // Looked through in place: the cameras ask this every frame.
  for (const auto& c : body.components())
    if (const auto* box = dynamic_cast<const BoxCollider*>(c.get()); box && !box->isTrigger) return box;
  return nullptr;
}

namespace {

// The point in the hull's frame, with the hull's half size grown by `margin` (scale included).
struct HullFrame {
  glm::vec3 local{0}, half{0};
};

HullFrame Frame(const GameObject& body, const BoxCollider& box, const glm::vec3& point, float margin) {
  const Transform& t = body.transform();
  const glm::vec3 scale = t.LossyScale();
  HullFrame f;
  f.local = glm::inverse(t.Rotation()) * (point - t.TransformPoint(box.center));
  // Work in metres: undo the scale along each axis.
  f.half = glm::abs(box.size * scale) * 0.5f + glm::vec3(margin);
  return f;
}

glm::vec3 BackToWorld(const GameObject& body, const BoxCollider& box, const glm::vec3& local) {
  const Transform& t = body.transform();
  return t.TransformPoint(box.center) + t.Rotation() * local;
}

}  // namespace

bool InsideHull(const GameObject& body, const glm::vec3& point, float margin) {
  const BoxCollider* box = HullOf(body);
  if (!box) return false;
  const HullFrame f = Frame(body, *box, point, margin);
  return std::abs(f.local.x) < f.half.x && std::abs(f.local.y) < f.half.y && std::abs(f.local.z) < f.half.z;
}

glm::vec3 OutOfHull(const GameObject& body, const glm::vec3& point, float margin) {
  const BoxCollider* box = HullOf(body);
  if (!box || !InsideHull(body, point, margin)) return point;
  HullFrame f = Frame(body, *box, point, margin);
  // The face nearest the point, the floor excluded: a camera goes round the bus, not under it.
  const float toSide = f.half.x - std::abs(f.local.x);
  const float toEnd = f.half.z - std::abs(f.local.z);
  const float toRoof = f.half.y - f.local.y;
  glm::vec3 out = f.local;
  if (toSide <= toEnd && toSide <= toRoof) out.x = std::copysign(f.half.x, f.local.x == 0 ? 1.0f : f.local.x);
  else if (toEnd <= toRoof) out.z = std::copysign(f.half.z, f.local.z == 0 ? 1.0f : f.local.z);
  else out.y = f.half.y;
  return BackToWorld(body, *box, out);
}

glm::vec3 AboveHullFloor(const GameObject& body, const glm::vec3& point, float height) {
  const BoxCollider* box = HullOf(body);
  if (!box) return point;
  HullFrame f = Frame(body, *box, point, 0);
  f.local.y = std::max(f.local.y, height - f.half.y);
  return BackToWorld(body, *box, f.local);
}

glm::vec3 HullPointNear(const GameObject& body, const glm::vec3& point) {
  const BoxCollider* box = HullOf(body);
  if (!box) return body.transform().Position();
  const HullFrame f = Frame(body, *box, point, 0);
  return BackToWorld(body, *box, glm::clamp(f.local, -f.half, f.half));
}

glm::vec3 ClearOfScenery(const World& world, const glm::vec3& from, const glm::vec3& to, float clearance) {
  const PhysicsWorld* physics = world.GetSystem<PhysicsWorld>();
  const glm::vec3 d = to - from;
  const float len = glm::length(d);
  if (!physics || len < 1e-3f) return to;
  clearance = std::max(clearance, 0.0f);
  RaycastHit hit;
  if (!physics->Raycast(from, d, len + clearance, &hit, kGroupStatic)) return to;
  return from + d * (std::clamp(hit.distance - clearance, 0.0f, len) / len);
}

void CameraClearance::Keep(bool snap) {
  GameObject* hull = body.Get();
  if (!hull)
    for (GameObject* go = gameObject().parent(); go && !hull; go = go->parent())
      if (HullOf(*go)) hull = go;
  if (!hull) return;
  // Moved since this component stood it (a tween writes every frame): that is where it was put;
  // else it still stands where this component left it, offset from where it was last put.
  const glm::vec3 now = transform().LocalPosition();
  if (!wrote_ || glm::distance(now, written_) > 1e-4f) put_ = now;
  const GameObject* parent = gameObject().parent();
  const glm::vec3 put = parent ? parent->transform().TransformPoint(put_) : put_;
  const glm::vec3 above = HullPointNear(*hull, put + glm::vec3(0, 1000, 0)) + glm::vec3(0, margin, 0);
  glm::vec3 safe = OutOfHull(*hull, AboveHullFloor(*hull, put, minHeight), margin);
  safe = ClearOfScenery(world(), above, safe, clearance);
  safe = OutOfHull(*hull, safe, margin);
  const glm::vec3 need = safe - put;
  // In at once (never a frame inside), back out gently.
  if (snap || glm::length(need) >= glm::length(offset_)) {
    offset_ = need;
  } else {
    const float k = 1.0f - std::exp(-easeOut * float(time().deltaTime));
    offset_ += (need - offset_) * k;
    const glm::vec3 at = put + offset_;
    if (InsideHull(*hull, at, margin * 0.5f)) offset_ = need;
  }
  transform().SetPosition(put + offset_);
  written_ = transform().LocalPosition();
  wrote_ = true;
}

}  // namespace engine
