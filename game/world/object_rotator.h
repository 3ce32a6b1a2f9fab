// Spins its object steadily about one local axis, from 0 degrees on that axis, keeping the other
// two angles it started with.
#pragma once

#include <array>

#include "engine/core/reflection.h"

namespace game {

enum class Axis { X = 0, Y = 1, Z = 2 };
constexpr auto EnumEntries(Axis) {
  return std::array{std::pair{Axis::X, "X"}, std::pair{Axis::Y, "Y"}, std::pair{Axis::Z, "Z"}};
}

class ObjectRotator : public engine::Component {
 public:
  Axis RotateAxis = Axis::X;
  float RotarSpeed = 0;    // degrees per second; negative turns the other way
  float rotateDegree = 0;  // the spun angle, as the remainder by 360 leaves it (-360..360)
  glm::vec3 OriginalRotate{0};

  void Start() override;
  void Update() override;

  static void Describe(engine::TypeBuilder<ObjectRotator>& t) {
    t.Field("RotateAxis", &ObjectRotator::RotateAxis)
        .Field("RotarSpeed", &ObjectRotator::RotarSpeed)
        .Field("rotateDegree", &ObjectRotator::rotateDegree)
        .Field("OriginalRotate", &ObjectRotator::OriginalRotate);
  }
};

// A visual tyre that takes the world rotation of another tyre every frame (a twin rear wheel).
class CopyTireRotation : public engine::Component {
 public:
  engine::Ref<engine::GameObject> targetTire;  // empty: the tyre stays as placed

  void Update() override;

  static void Describe(engine::TypeBuilder<CopyTireRotation>& t) {
    t.Field("targetTire", &CopyTireRotation::targetTire);
  }
};

}  // namespace game
