// Position, rotation and scale of a GameObject, local to its parent; left-handed, +Z forward, +Y up.
#pragma once

#include <cstdint>

#include <glm/glm.hpp>
#include <glm/gtc/quaternion.hpp>

namespace engine {

class GameObject;

// Euler angles are degrees applied Z, then X, then Y (yaw last), as scene authors expect.
glm::quat QuatFromEuler(const glm::vec3& degrees);
glm::vec3 EulerFromQuat(const glm::quat& q);  // each angle in [0, 360)
// The rotation that turns +Z toward `forward`, keeping +Y as close to `up` as it can; identity for zero.
glm::quat LookRotation(const glm::vec3& forward, const glm::vec3& up = {0, 1, 0});

class Transform {
 public:
  explicit Transform(GameObject& owner) : owner_(owner) {}

  GameObject& gameObject() const { return owner_; }
  Transform* parent() const;

  const glm::vec3& LocalPosition() const { return localPosition_; }
  const glm::quat& LocalRotation() const { return localRotation_; }
  const glm::vec3& LocalScale() const { return localScale_; }
  void SetLocalPosition(const glm::vec3& p) {
    localPosition_ = p;
    Touch();
  }
  void SetLocalRotation(const glm::quat& q) {
    localRotation_ = glm::normalize(q);
    Touch();
  }
  void SetLocalScale(const glm::vec3& s) {
    localScale_ = s;
    Touch();
  }
  glm::vec3 LocalEulerAngles() const { return EulerFromQuat(localRotation_); }
  void SetLocalEulerAngles(const glm::vec3& degrees) { SetLocalRotation(QuatFromEuler(degrees)); }

  // Counts writes to this transform's local values, so a system can tell cheaply whether an object
  // was moved since it last looked. WorldChanges adds the counts of every ancestor as well.
  uint32_t LocalChanges() const { return changes_; }
  uint32_t WorldChanges() const;
  // The last tick of the clock every transform write stamps: while it holds, nothing anywhere moved.
  static uint64_t Clock() { return clock_; }

  glm::vec3 Position() const;
  glm::quat Rotation() const;
  glm::vec3 LossyScale() const;
  void SetPosition(const glm::vec3& p);
  void SetRotation(const glm::quat& q);
  glm::vec3 EulerAngles() const { return EulerFromQuat(Rotation()); }
  void SetEulerAngles(const glm::vec3& degrees) { SetRotation(QuatFromEuler(degrees)); }

  glm::vec3 Forward() const { return Rotation() * glm::vec3(0, 0, 1); }
  glm::vec3 Right() const { return Rotation() * glm::vec3(1, 0, 0); }
  glm::vec3 Up() const { return Rotation() * glm::vec3(0, 1, 0); }

  // Turns the +Z axis toward a world point, keeping +Y as close to worldUp as possible.
  void LookAt(const glm::vec3& worldTarget, const glm::vec3& worldUp = {0, 1, 0});
  void Translate(const glm::vec3& delta, bool worldSpace = false);
  void Rotate(const glm::vec3& eulerDegrees, bool worldSpace = false);

  glm::mat4 LocalMatrix() const;
  glm::mat4 LocalToWorldMatrix() const { return WorldMatrix(); }
  glm::vec3 TransformPoint(const glm::vec3& local) const;
  glm::vec3 InverseTransformPoint(const glm::vec3& world) const;
  glm::vec3 TransformDirection(const glm::vec3& local) const { return Rotation() * local; }
  glm::vec3 InverseTransformDirection(const glm::vec3& world) const { return glm::inverse(Rotation()) * world; }

 private:
  // Every write stamps the transform with the next tick of one clock; a cached world value is
  // good while no transform up the chain has a later stamp than the cache. The cached values are
  // the very ones the chain would compute again, so caching changes no result.
  void Touch() {
    ++changes_;
    stamp_ = ++clock_;
  }
  bool UnchangedSince(uint64_t tick) const;
  const glm::mat4& WorldMatrix() const;

  static inline uint64_t clock_ = 0;

  GameObject& owner_;
  glm::vec3 localPosition_{0};
  glm::quat localRotation_{1, 0, 0, 0};
  glm::vec3 localScale_{1};
  uint32_t changes_ = 0;
  uint64_t stamp_ = ++clock_;
  mutable uint64_t matrixAt_ = 0, rotationAt_ = 0, scaleAt_ = 0;  // 0: not cached
  mutable glm::mat4 worldMatrix_{1};
  mutable glm::quat worldRotation_{1, 0, 0, 0};
  mutable glm::vec3 worldScale_{1};
};

}  // namespace engine
