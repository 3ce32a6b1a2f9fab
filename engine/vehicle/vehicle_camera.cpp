// VehicleCamera: the three views and the smoothed chase.
#include "engine/vehicle/vehicle_camera.h"

#include <algorithm>
#include <cmath>

#include "engine/core/game_object.h"
#include "engine/core/time.h"
#include "engine/core/world.h"
#include "engine/physics/physics_world.h"
#include "engine/vehicle/camera_clearance.h"

namespace engine {

namespace {

// The rotation that looks along `forward` with the world's up on top (the same basis LookAt builds).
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

void VehicleCamera::SetCameraMode(CameraMode mode) {
  cameraMode = mode;
  SnapToTarget();
}

void VehicleCamera::SnapToTarget() {
  GameObject* vehicle = target.Get();
  if (!vehicle) return;
  followed_ = vehicle->Id();
  shown_ = cameraMode;
  Follow(-1);
}

void VehicleCamera::LateUpdate() {
  GameObject* vehicle = target.Get();
  if (!vehicle) return;
  // A target or a mode set through the field (a scene file, a copy, game code) is met with a
  // jump, like SetTarget and SetCameraMode.
  const bool same = vehicle->Id() == followed_ && cameraMode == shown_;
  Follow(same ? time().deltaTime : -1);
  followed_ = vehicle->Id();
  shown_ = cameraMode;
}

// dt < 0 snaps.
void VehicleCamera::Follow(double dt) {
  const Transform& t = target->transform();
  glm::vec3 flat = t.Forward();
  flat.y = 0;
  if (glm::dot(flat, flat) > 1e-6f) heading_ = glm::normalize(flat);  // a vehicle on its nose keeps the last heading

  Transform& self = transform();
  if (cameraMode == CameraMode::FirstPerson) {
    // The cockpit and wheel views ride with the vehicle: any lag would show it shaking.
    self.SetPosition(t.TransformPoint(firstPersonOffset));
    self.SetRotation(t.Rotation());
    return;
  }
  if (cameraMode == CameraMode::Wheel) {
    glm::vec3 at = wheelOffset;
    glm::quat turn(1, 0, 0, 0);
    if (const GameObject* p = pivot.Get()) {
      turn = p->transform().LocalRotation();
      at = p->transform().LocalPosition() + turn * wheelOffset;
    }
    // The side views hang beside the hull: a shelter or a wall there pulls them in towards it.
    const glm::vec3 wanted = t.TransformPoint(at);
    self.SetPosition(ClearOfScenery(world(), HullPointNear(*target, wanted), wanted, sceneryClearance));
    self.SetRotation(t.Rotation() * turn);
    return;
  }
  const glm::vec3 origin = t.Position();
  const float pullTo = std::clamp(stopPull, 0.0f, 1.0f);
  pull_ = dt < 0 ? pullTo : pull_ + (pullTo - pull_) * Approach(stopPullSpeed, dt);
  glm::vec3 look = origin + glm::vec3(0, lookAtHeight, 0);
  if (pull_ > 1e-3f) look = glm::mix(look, stopFocus + glm::vec3(0, lookAtHeight * 0.5f, 0), stopAimShare * pull_);
  const glm::vec3 want = origin - heading_ * (distance + stopExtraDistance * pull_) +
                         glm::vec3(0, height + stopExtraHeight * pull_, 0);
  glm::vec3 position =
      InFrontOfScenery(look, dt < 0 ? want : glm::mix(self.Position(), want, Approach(followSpeed, dt)));
  // Pulled in that far it would be inside the bus: it rises over the roof instead.
  position = OutOfHull(*target, position, sceneryClearance);
  self.SetPosition(position);
  // Aim from where the camera now is, so the vehicle stays framed while the position catches up.
  const glm::quat aim = LookRotation(look - position);
  self.SetRotation(dt < 0 ? aim : glm::slerp(self.Rotation(), aim, Approach(turnSpeed, dt)));
}

glm::vec3 VehicleCamera::InFrontOfScenery(const glm::vec3& from, const glm::vec3& to) const {
  const PhysicsWorld* physics = world().GetSystem<PhysicsWorld>();
  const glm::vec3 d = to - from;
  const float len = glm::length(d);
  if (!physics || len < 1e-3f) return to;
  const float clearance = std::max(sceneryClearance, 0.0f);
  // Static scenery only: traffic and the bus itself pass without the camera jumping about.
  RaycastHit hit;
  if (!physics->Raycast(from, d, len + clearance, &hit, kGroupStatic)) return to;
  const float keep = std::clamp(hit.distance - clearance, 0.0f, len);
  return from + d * (keep / len);
}

}  // namespace engine
