// A body moved by physics: mass, drag, gravity, velocities, and the kinematic switch that holds it
// where its transform puts it. Its shape is made of the colliders on its object and below.
#pragma once

#include <array>

#include <glm/glm.hpp>
#include <glm/gtc/quaternion.hpp>

#include "engine/core/reflection.h"

namespace engine {

enum class RigidbodyInterpolation { None, Interpolate };
constexpr auto EnumEntries(RigidbodyInterpolation) {
  return std::array{std::pair{RigidbodyInterpolation::None, "None"},
                    std::pair{RigidbodyInterpolation::Interpolate, "Interpolate"}};
}

enum class ForceMode { Force, Impulse, Acceleration, VelocityChange };

class Rigidbody : public Component {
 public:
  // Authored.
  float mass = 1;            // kg
  float drag = 0;            // per second: the share of velocity lost each second, roughly
  float angularDrag = 0.05f;
  bool useGravity = true;
  // Kinematic: the body stays where its transform is and does not move under forces. Switching
  // either way zeroes both velocities, so a bus frozen at speed does not launch when released.
  // The field may be written directly; the next physics step applies it.
  bool isKinematic = false;
  // Interpolate: between fixed steps the object is drawn between the last two physics poses, so
  // a camera following it at any frame rate sees it move smoothly.
  RigidbodyInterpolation interpolation = RigidbodyInterpolation::None;
  glm::vec3 centerOfMass{0};  // in the object's local space

  // The physics pose: where the body really is, not the interpolated pose drawn between steps.
  glm::vec3 position() const;
  glm::quat rotation() const;
  // Puts the body here at once (no sweep, nothing pushed on the way); velocities are kept.
  void MoveTo(const glm::vec3& position, const glm::quat& rotation);

  glm::vec3 velocity() const;  // m/s, world space
  glm::vec3 angularVelocity() const;
  void SetVelocity(const glm::vec3& v);
  void SetAngularVelocity(const glm::vec3& w);
  void SetKinematic(bool kinematic);
  // Traffic: a body moved along lanes that meets other bodies and triggers but never another
  // traffic body nor the scenery, so those pairs cost no contacts.
  void SetTrafficGroup(bool traffic);
  bool trafficGroup() const { return traffic_; }
  // A pooled body switched off and on again over and over (traffic): while off it stays in the
  // physics world, meeting nothing, so coming back rebuilds and allocates nothing.
  void SetKeptWhenOff(bool kept) { keptWhenOff_ = kept; }
  void AddForce(const glm::vec3& force, ForceMode mode = ForceMode::Force);
  void AddForceAtPosition(const glm::vec3& force, const glm::vec3& worldPoint);
  void AddTorque(const glm::vec3& torque);

  void OnEnable() override;
  void OnDisable() override;
  void OnDestroy() override;

  static void Describe(TypeBuilder<Rigidbody>& t) {
    t.Field("mass", &Rigidbody::mass).Field("drag", &Rigidbody::drag).Field("angularDrag", &Rigidbody::angularDrag)
        .Field("useGravity", &Rigidbody::useGravity).Field("isKinematic", &Rigidbody::isKinematic)
        .Field("interpolation", &Rigidbody::interpolation).Field("centerOfMass", &Rigidbody::centerOfMass);
  }

 private:
  friend class PhysicsWorld;
  int slot_ = -1;  // index into the physics world's body table; -1 while not registered
  bool traffic_ = false;
  bool keptWhenOff_ = false;
  bool parked_ = false;  // switched off, its Bullet body kept in the world meeting nothing
  // What was asked for before the body existed; applied when it is made.
  glm::vec3 pendingVelocity_{0}, pendingAngular_{0};
};

}  // namespace engine
