// The intro camera: a second after the level starts it sits above the first stop's first path
// point, rests, flies point by point (pausing at each), glides to a final pose, rests again and
// hands over to the driving camera and the objects it lists (the driving HUD). A key or a tap
// while it is on skips straight to the hand-over.
#pragma once

#include <string_view>
#include <vector>

#include "engine/core/reflection.h"

namespace game {

class StartCamFollow : public engine::Component {
 public:
  // Parent whose direct children are the path points; set 0.5 s into the level from the first stop.
  engine::Ref<engine::GameObject> pointsParent;
  std::vector<engine::Ref<engine::GameObject>> points;
  // The pose the flight ends at; set with pointsParent.
  engine::Ref<engine::GameObject> finalPosition;
  engine::Ref<engine::GameObject> nextCamera;  // off while the intro flies
  std::vector<engine::Ref<engine::GameObject>> objectsToEnable;
  float speed = 5;
  float waitTime = 1;
  bool loop = false;
  float heightOffset = 5;
  float rotationSpeed = 5;

  void Start() override;
  void Update() override;

  // Rebuilds `points` from pointsParent's direct children, in child order.
  void PopulatePointsList();

  int currentIndex() const { return currentIndex_; }
  // Between taking its path and the hand-over.
  bool isFlying() const { return flying_; }
  bool handedOver() const { return handedOver_; }
  // Straight to the hand-over, as a key or a tap does; nothing once handed over.
  void Skip();

  static void Describe(engine::TypeBuilder<StartCamFollow>& t);

 private:
  void WaitToGetPoints();
  engine::Routine FollowPath();
  engine::Routine MoveToFinalPosition();
  void HandOver();
  // The step towards `target` this frame, or the target itself (and an authoring error, once)
  // when speed cannot ever get there.
  glm::vec3 StepTowards(const glm::vec3& from, const glm::vec3& target, float dt);
  glm::quat BlendTowards(const glm::quat& from, const glm::quat& target, float dt);

  int currentIndex_ = 0;
  bool flying_ = false;
  bool handedOver_ = false;
  bool speedReported_ = false;
  bool rotationReported_ = false;
};

// Content that loads but plays badly: a looping intro in `scene` never hands over to the driving
// camera. Logs a warning for each and returns how many.
int WarnAboutIntros(const engine::Scene& scene, std::string_view sceneName);

}  // namespace game
