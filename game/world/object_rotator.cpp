// ObjectRotator and CopyTireRotation.
#include "game/world/object_rotator.h"

#include <cmath>

#include "engine/core/time.h"

namespace game {

// One component rebuilds its local Euler angles each frame from the set stored at start, replacing
// a single axis with a wrapped running angle; the other copies a target's world rotation.
void ObjectRotator::Start() { OriginalRotate = transform().LocalEulerAngles(); }

void ObjectRotator::Update() {
  rotateDegree = std::fmod(rotateDegree + RotarSpeed * float(time().deltaTime), 360.0f);
  glm::vec3 euler = OriginalRotate;
  euler[int(RotateAxis)] = rotateDegree;
  transform().SetLocalEulerAngles(euler);
}

void CopyTireRotation::Update() {
  if (engine::GameObject* target = targetTire.Get()) transform().SetRotation(target->transform().Rotation());
}

}  // namespace game
