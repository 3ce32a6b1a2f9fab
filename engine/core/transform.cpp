// Transform maths: Euler conversion in Z-X-Y order and local/world conversion up the parent chain.
#include "engine/core/transform.h"

#include <cmath>

#include <glm/gtc/matrix_transform.hpp>

#include "engine/core/game_object.h"

namespace engine {
namespace {

// Keeps local position, rotation and scale as the source values and works out world values from
// the parent chain when asked. World matrix, rotation and scale are cached, each with the clock_
// tick it was computed at, and UnchangedSince decides whether the cached one still holds. Setters
// that take world values convert them to local ones through the parent, then call Touch.
float Wrap360(float deg) {
  float r = std::fmod(deg, 360.0f);
  if (r < 0) r += 360.0f;
  // Rounding noise just below zero would read as almost a full turn: -0.0001 becomes 359.9999 and
  // then 0.
  if (r >= 359.9995f) r = 0;
  return r;
}

}  // namespace

glm::quat QuatFromEuler(const glm::vec3& d) {
  const glm::vec3 r = glm::radians(d);
  return glm::angleAxis(r.y, glm::vec3(0, 1, 0)) * glm::angleAxis(r.x, glm::vec3(1, 0, 0)) *
         glm::angleAxis(r.z, glm::vec3(0, 0, 1));
}

glm::vec3 EulerFromQuat(const glm::quat& q) {
  // M = Ry * Rx * Rz; glm matrices are column-major, so M[row][col] is m[col][row].
  const glm::mat3 m = glm::mat3_cast(glm::normalize(q));
  const float m12 = m[2][1];
  float x, y, z;
  // Near x = 90 or -90 degrees both arguments of each atan2 approach 0, so y and z cannot be told
  // apart. The other branch sets z to 0 and gives y the whole turn: (90, 30, 10) comes back as
  // (90, 20, 0), the same rotation.
  if (std::abs(m12) < 0.99999f) {
    x = std::asin(-m12);
    y = std::atan2(m[2][0], m[2][2]);
    z = std::atan2(m[0][1], m[1][1]);
  } else {
    x = m12 < 0 ? glm::half_pi<float>() : -glm::half_pi<float>();
    y = std::atan2(-m[0][2], m[0][0]);
    z = 0;
  }
  return {Wrap360(glm::degrees(x)), Wrap360(glm::degrees(y)), Wrap360(glm::degrees(z))};
}

Transform* Transform::parent() const {
  GameObject* p = owner_.parent();
  return p ? &p->transform() : nullptr;
}

glm::mat4 Transform::LocalMatrix() const {
  glm::mat4 m = glm::translate(glm::mat4(1), localPosition_) * glm::mat4_cast(localRotation_);
  return glm::scale(m, localScale_);
}

// One newer stamp_ here or on an ancestor makes a cached value stale. An equal stamp counts as
// unchanged, so a change must be stamped later than the tick already saved.
bool Transform::UnchangedSince(uint64_t tick) const {
  if (tick == 0) return false;
  for (const Transform* t = this; t; t = t->parent())
    if (t->stamp_ > tick) return false;
  return true;
}

const glm::mat4& Transform::WorldMatrix() const {
  if (!UnchangedSince(matrixAt_)) {
    const Transform* p = parent();
    worldMatrix_ = p ? p->WorldMatrix() * LocalMatrix() : LocalMatrix();
    matrixAt_ = clock_;
  }
  return worldMatrix_;
}

glm::vec3 Transform::Position() const {
  const Transform* p = parent();
  return p ? p->TransformPoint(localPosition_) : localPosition_;
}

glm::quat Transform::Rotation() const {
  const Transform* p = parent();
  if (!p) return localRotation_;
  if (!UnchangedSince(rotationAt_)) {
    worldRotation_ = p->Rotation() * localRotation_;
    rotationAt_ = clock_;
  }
  return worldRotation_;
}

glm::vec3 Transform::LossyScale() const {
  const Transform* p = parent();
  if (!p) return localScale_;
  if (!UnchangedSince(scaleAt_)) {
    // Multiplied axis by axis; rotations between the levels are not taken into account.
    worldScale_ = p->LossyScale() * localScale_;
    scaleAt_ = clock_;
  }
  return worldScale_;
}

void Transform::SetPosition(const glm::vec3& p) {
  const Transform* par = parent();
  localPosition_ = par ? par->InverseTransformPoint(p) : p;
  Touch();
}

void Transform::SetRotation(const glm::quat& q) {
  const Transform* par = parent();
  localRotation_ = glm::normalize(par ? glm::inverse(par->Rotation()) * q : q);
  Touch();
}

uint32_t Transform::WorldChanges() const {
  uint32_t n = changes_;
  for (const Transform* p = parent(); p; p = p->parent()) n += p->changes_;
  return n;
}

glm::vec3 Transform::TransformPoint(const glm::vec3& local) const {
  return glm::vec3(WorldMatrix() * glm::vec4(local, 1));
}

glm::vec3 Transform::InverseTransformPoint(const glm::vec3& world) const {
  // Undone level by level instead of inverting the matrix: an axis scaled to zero (an interface
  // object at (1, 1, 0)) gives 0 on that axis instead of filling the point with NaN.
  const Transform* p = parent();
  // Undoes LocalMatrix in reverse: position, rotation, then scale. With position (1, 0, 0), no
  // rotation and scale 2, the point (5, 0, 0) gives 4, then 2.
  const glm::vec3 v = glm::inverse(localRotation_) * ((p ? p->InverseTransformPoint(world) : world) - localPosition_);
  auto undo = [](float x, float s) { return s != 0 ? x / s : 0.0f; };
  return {undo(v.x, localScale_.x), undo(v.y, localScale_.y), undo(v.z, localScale_.z)};
}

glm::quat LookRotation(const glm::vec3& forward, const glm::vec3& up) {
  if (glm::dot(forward, forward) < 1e-12f) return glm::quat(1, 0, 0, 0);
  const glm::vec3 f = glm::normalize(forward);
  glm::vec3 r = glm::cross(up, f);
  // When up is parallel to forward the cross product vanishes, so Z stands in for up; if forward
  // lies along Z as well, X is taken as the right axis.
  if (glm::dot(r, r) < 1e-12f) r = glm::cross(glm::vec3(0, 0, 1), f);
  if (glm::dot(r, r) < 1e-12f) r = glm::vec3(1, 0, 0);
  r = glm::normalize(r);
  return glm::normalize(glm::quat_cast(glm::mat3(r, glm::cross(f, r), f)));
}

void Transform::LookAt(const glm::vec3& target, const glm::vec3& worldUp) {
  const glm::vec3 f = target - Position();
  // A target at the own position gives no direction; returning keeps the rotation, where
  // LookRotation would give identity.
  if (glm::dot(f, f) < 1e-12f) return;
  SetRotation(LookRotation(f, worldUp));
}

void Transform::Translate(const glm::vec3& delta, bool worldSpace) {
  // A local delta is turned but not scaled, so (0, 0, 1) moves one world unit whatever the scale.
  SetPosition(Position() + (worldSpace ? delta : Rotation() * delta));
}

void Transform::Rotate(const glm::vec3& euler, bool worldSpace) {
  const glm::quat q = QuatFromEuler(euler);
  if (worldSpace)
    SetRotation(q * Rotation());
  else
    SetLocalRotation(localRotation_ * q);
}

}  // namespace engine
