// Where a camera may stand: outside the vehicle's own box and clear of the static scenery, and a
// component that keeps a scripted camera (a tweened stop camera) there.
#pragma once

#include <glm/vec3.hpp>

#include "engine/core/reflection.h"

namespace engine {

class BoxCollider;
class World;

// The first solid BoxCollider on `body` (the vehicle's hull), or null.
const BoxCollider* HullOf(const GameObject& body);
// Whether `point` lies inside the hull grown by `margin`.
bool InsideHull(const GameObject& body, const glm::vec3& point, float margin);
// `point` moved out of the hull (grown by `margin`) the shortest way: out of a side, the front,
// the back or over the roof, never down through the floor. Unchanged when already outside.
glm::vec3 OutOfHull(const GameObject& body, const glm::vec3& point, float margin);
// `point` raised, if need be, to `height` above the hull's underside (in the hull's frame).
glm::vec3 AboveHullFloor(const GameObject& body, const glm::vec3& point, float height);
// The nearest point of the hull's surface to `point` (the hull's centre when there is no hull).
glm::vec3 HullPointNear(const GameObject& body, const glm::vec3& point);
// `to` pulled towards `from` so that it stands `clearance` in front of the first static solid
// between them (unchanged when the way is clear or there is no physics).
glm::vec3 ClearOfScenery(const World& world, const glm::vec3& from, const glm::vec3& to, float clearance);

// Each frame after the camera was moved (a tween, a script), keeps it outside `body`'s hull and
// clear of the scenery seen from the hull: it pulls in at once and eases back out.
class CameraClearance : public Component {
 public:
  Ref<GameObject> body;   // none: the nearest ancestor with a BoxCollider hull
  float margin = 0.35f;   // kept from the hull
  float clearance = 0.4f; // kept from the scenery
  float easeOut = 4;      // per second: how quickly a pulled-in camera goes back out
  float minHeight = 1.2f; // above the hull's underside: never down at the road

  void LateUpdate() override { Keep(false); }
  // At once too: a camera switched on where it stands must not draw its first frame inside.
  void OnEnable() override {
    offset_ = glm::vec3(0);
    wrote_ = false;
    Keep(true);
  }

  static void Describe(TypeBuilder<CameraClearance>& t) {
    t.Field("body", &CameraClearance::body)
        .Field("margin", &CameraClearance::margin)
        .Field("clearance", &CameraClearance::clearance)
        .Field("easeOut", &CameraClearance::easeOut)
        .Field("minHeight", &CameraClearance::minHeight);
  }

 private:
  void Keep(bool snap);
  glm::vec3 offset_{0};   // where the camera stands from where it was put
  // In the parent's frame, so the camera rides with a moving bus: where it was last put (by a
  // tween or a script) and where this component last stood it.
  glm::vec3 put_{0};
  glm::vec3 written_{0};
  bool wrote_ = false;
};

}  // namespace engine
