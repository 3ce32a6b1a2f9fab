// Drives a dolly cart along its track, in a fixed time and without easing, from the track point
// nearest one object to the one nearest another; the cart's object is switched off at the end.
#pragma once

#include "engine/core/reflection.h"
#include "engine/dolly/dolly.h"

namespace game {

class CameraMover : public engine::Component {
 public:
  engine::Ref<engine::DollyCart> dollyCart;
  engine::Ref<engine::DollyTrack> dollyTrack;
  float moveDuration = 2;

  void StartCameraMove(const engine::Transform& startTransform, const engine::Transform& endTransform);
  void Update() override;

  float elapsedTime() const { return elapsedTime_; }
  bool isMoving() const { return isMoving_; }
  float startPos() const { return startPos_; }
  float endPos() const { return endPos_; }
  // The track distance, sampled every 0.1 units, nearest to `worldPosition`; ties keep the smaller.
  float GetPositionOnTrack(const glm::vec3& worldPosition) const;

  static void Describe(engine::TypeBuilder<CameraMover>& t) {
    t.Field("dollyCart", &CameraMover::dollyCart).Field("dollyTrack", &CameraMover::dollyTrack)
        .Field("moveDuration", &CameraMover::moveDuration);
  }

 private:
  void Finish();

  float elapsedTime_ = 0;
  bool isMoving_ = false;
  float startPos_ = 0;
  float endPos_ = 0;
};

}  // namespace game
