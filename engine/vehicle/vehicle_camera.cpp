// VehicleCamera: the three views and the smoothed chase.
#include "engine/vehicle/vehicle_camera.h"

#include <cmath>

#include "engine/core/game_object.h"
#include "engine/core/time.h"

namespace engine {

namespace {

// The rotation that looks along `forward` with the world's up on top (the same basis LookAt builds).
glm::quat LookRotation(glm::vec3 forward) {
  if (glm::dot(forward, forward) < 1e-12f) return glm::quat(1, 0, 0, 0);
  const glm::vec3 f = glm::normalize(forward);
  glm::vec3 r = glm::cross(glm::vec3(0, 1, 0), f);
  if (glm::dot(r, r) < 1e-12f) r = glm::cross(glm::vec3(0, 0, 1), f);
  r = glm::normalize(r);
  return glm::normalize(glm::quat_cast(glm::mat3(r, glm::cross(f, r), f)));
}

// Share of the remaining gap closed this frame: the same curve whatever the frame rate.
float Approach(float speed, double dt) {
  if (speed <= 0) return 1;
  return 1.0f - static_cast<float>(std::exp(-double(speed) * dt));
}

}  // namespace

void VehicleCamera::SetTarget(GameObject* vehicle) {
  target = vehicle;
  if (vehicle) SnapToTarget();
}

VehicleCamera::Pose VehicleCamera::DesiredPose(const Transform& t) const {
  const glm::vec3 origin = t.Position();
  switch (cameraMode) {
    case CameraMode::FirstPerson:
      return {t.TransformPoint(firstPersonOffset), t.Rotation()};
    case CameraMode::Wheel:
      return {t.TransformPoint(wheelOffset), t.Rotation()};
    case CameraMode::ThirdPerson:
      break;
  }
  const glm::vec3 position = origin - heading_ * distance + glm::vec3(0, height, 0);
  const glm::vec3 lookAt = origin + glm::vec3(0, lookAtHeight, 0);
  return {position, LookRotation(lookAt - position)};
}

void VehicleCamera::SnapToTarget() {
  GameObject* vehicle = target.Get();
  if (!vehicle) return;
  followed_ = vehicle->Id();
  Follow(-1);
}

void VehicleCamera::LateUpdate() {
  GameObject* vehicle = target.Get();
  if (!vehicle) return;
  // A target set through the field (a scene file, a copy) is met with a jump, like SetTarget.
  Follow(vehicle->Id() == followed_ ? time().deltaTime : -1);
  followed_ = vehicle->Id();
}

// dt < 0 snaps.
void VehicleCamera::Follow(double dt) {
  const Transform& t = target->transform();
  glm::vec3 flat = t.Forward();
  flat.y = 0;
  if (glm::dot(flat, flat) > 1e-6f) heading_ = glm::normalize(flat);  // a vehicle on its nose keeps the last heading

  const Pose want = DesiredPose(t);
  Transform& self = transform();
  if (dt < 0 || cameraMode != CameraMode::ThirdPerson) {
    // The cockpit and wheel views ride with the vehicle: any lag would show it shaking.
    self.SetPosition(want.position);
    self.SetRotation(want.rotation);
    return;
  }
  const glm::vec3 position = glm::mix(self.Position(), want.position, Approach(followSpeed, dt));
  self.SetPosition(position);
  // Aim from where the camera now is, so the vehicle stays framed while the position catches up.
  const glm::quat aim = LookRotation(t.Position() + glm::vec3(0, lookAtHeight, 0) - position);
  self.SetRotation(glm::slerp(self.Rotation(), aim, Approach(turnSpeed, dt)));
}

}  // namespace engine
