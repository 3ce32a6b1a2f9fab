// The driving camera: a chase view that follows the player vehicle from behind and above with
// smoothing, a cockpit view and a wheel view fixed to the vehicle. It reads the vehicle's drawn
// pose, which physics interpolates between fixed steps, so it moves smoothly at any frame rate.
// A change of mode takes effect at once: the new view is taken without a glide. The chase view
// never sits inside the scenery: a building or wall between the bus and the camera pulls the
// camera in front of it at once, and it eases back out as the chase closes in.
#pragma once

#include <array>
#include <utility>

#include "engine/core/reflection.h"

namespace engine {

// The values are the ones game code stores and compares: third person is 0.
enum class CameraMode { ThirdPerson = 0, FirstPerson = 1, Wheel = 2 };
constexpr auto EnumEntries(CameraMode) {
  using M = CameraMode;
  return std::array{std::pair{M::ThirdPerson, "ThirdPerson"}, std::pair{M::FirstPerson, "FirstPerson"},
                    std::pair{M::Wheel, "Wheel"}};
}

// Moves its own object (which carries the Camera) in LateUpdate, after the vehicle has moved.
class VehicleCamera : public Component {
 public:
  Ref<GameObject> target;  // the vehicle followed; nothing moves while it is null or gone
  CameraMode cameraMode = CameraMode::ThirdPerson;

  // Chase view, in metres in the target's frame; only the target's heading counts, not its tilt.
  float distance = 16;
  float height = 6;
  float lookAtHeight = 2;
  // How quickly the chase view closes on its pose, per second; 0 or less snaps every frame.
  float followSpeed = 5;
  float turnSpeed = 8;
  // Kept between the camera and any static scenery in its way, in metres.
  float sceneryClearance = 0.5f;
  // Game code sets stopPull (0..1) near a place the driver must see, such as a stop's bay: the chase
  // eases up and back by the extra metres and turns a share of its aim towards stopFocus.
  float stopPull = 0;
  glm::vec3 stopFocus{0};
  float stopExtraDistance = 7;
  float stopExtraHeight = 6;
  float stopAimShare = 0.35f;
  float stopPullSpeed = 1.5f;  // per second, like followSpeed

  // Cockpit and wheel views: fixed poses in the target's frame, looking along its forward axis.
  glm::vec3 firstPersonOffset{-0.6f, 2.5f, 4.9f};
  glm::vec3 wheelOffset{1.9f, 0.9f, 1.5f};
  // The wheel view hangs from this pivot: its local position and rotation are taken in the
  // target's frame (the camera button swings it out to either side); none is the target itself.
  Ref<GameObject> pivot;

  // Follows `vehicle` from now on, jumping straight to the view instead of flying over from afar.
  void SetTarget(GameObject* vehicle);
  void SetCameraMode(CameraMode mode);
  // Puts the camera at the current mode's pose at once.
  void SnapToTarget();

  void LateUpdate() override;

  static void Describe(TypeBuilder<VehicleCamera>& t) {
    t.Field("target", &VehicleCamera::target).Field("cameraMode", &VehicleCamera::cameraMode)
        .Field("distance", &VehicleCamera::distance).Field("height", &VehicleCamera::height)
        .Field("lookAtHeight", &VehicleCamera::lookAtHeight).Field("followSpeed", &VehicleCamera::followSpeed)
        .Field("turnSpeed", &VehicleCamera::turnSpeed).Field("sceneryClearance", &VehicleCamera::sceneryClearance)
        .Field("stopPull", &VehicleCamera::stopPull).Field("stopFocus", &VehicleCamera::stopFocus)
        .Field("stopExtraDistance", &VehicleCamera::stopExtraDistance)
        .Field("stopExtraHeight", &VehicleCamera::stopExtraHeight).Field("stopAimShare", &VehicleCamera::stopAimShare)
        .Field("stopPullSpeed", &VehicleCamera::stopPullSpeed)
        .Field("firstPersonOffset", &VehicleCamera::firstPersonOffset)
        .Field("wheelOffset", &VehicleCamera::wheelOffset).Field("pivot", &VehicleCamera::pivot)
        .Method("SnapToTarget", &VehicleCamera::SnapToTarget);
  }

 private:
  void Follow(double dt);
  // `to` moved towards `from` to stand clear of the static scenery between them.
  glm::vec3 InFrontOfScenery(const glm::vec3& from, const glm::vec3& to) const;

  ObjectId followed_{};  // the target the camera last placed itself behind
  CameraMode shown_ = CameraMode::ThirdPerson;  // the mode it last placed itself for
  glm::vec3 heading_{0, 0, 1};  // last usable flat forward of the target
  float pull_ = 0;              // stopPull as eased in
};

}  // namespace engine
