// Transform maths: Euler angles, parenting and look-at in the left-handed, +Z-forward convention.
#include <gtest/gtest.h>

#include "engine/core/world.h"

using namespace engine;

namespace {

// Comparing each axis separately makes a failure name the component that is off.
void ExpectVec(const glm::vec3& a, const glm::vec3& b, float eps = 1e-4f) {
  EXPECT_NEAR(a.x, b.x, eps);
  EXPECT_NEAR(a.y, b.y, eps);
  EXPECT_NEAR(a.z, b.z, eps);
}

TEST(Transform, EulerAnglesRoundTrip) {
  // The set includes a pitch of 90 degrees, where yaw and roll turn about the same axis and the
  // angles are not unique. For that reason the loop compares rotations and not angles.
  const glm::vec3 cases[] = {{0, 0, 0}, {0, 90, 0}, {30, 45, 60}, {350, 10, 270}, {90, 0, 0}, {0, 180, 0}};
  for (const auto& e : cases) {
    const glm::quat q = QuatFromEuler(e);
    const glm::quat back = QuatFromEuler(EulerFromQuat(q));
    // A quaternion and its negative are the same rotation, so the dot product may be 1 or -1, and
    // abs accepts both.
    EXPECT_NEAR(std::abs(glm::dot(q, back)), 1.0f, 1e-4f) << e.x << "," << e.y << "," << e.z;
  }
  ExpectVec(EulerFromQuat(QuatFromEuler({30, 45, 60})), {30, 45, 60}, 1e-3f);
  // Angles come back in positive form, so a yaw of -90 is read as 270.
  ExpectVec(EulerFromQuat(QuatFromEuler({0, -90, 0})), {0, 270, 0}, 1e-3f);
}

TEST(Transform, YawTurnsForwardTowardRight) {
  World w;
  auto& go = w.CreateGameObject("A");
  go.transform().SetEulerAngles({0, 90, 0});
  ExpectVec(go.transform().Forward(), {1, 0, 0});
  go.transform().SetEulerAngles({90, 0, 0});  // pitch down
  ExpectVec(go.transform().Forward(), {0, -1, 0});
}

TEST(Transform, ChildWorldPositionFollowsParent) {
  World w;
  auto& parent = w.CreateGameObject("P");
  auto& child = w.CreateGameObject("C", &parent);
  parent.transform().SetPosition({10, 0, 0});
  parent.transform().SetEulerAngles({0, 90, 0});
  parent.transform().SetLocalScale({2, 2, 2});
  child.transform().SetLocalPosition({0, 0, 1});
  // The local point (0, 0, 1) is scaled to (0, 0, 2), turned by the yaw to (2, 0, 0), then moved
  // by the parent's 10 to x = 12.
  ExpectVec(child.transform().Position(), {12, 0, 0});
  child.transform().SetPosition({10, 5, 0});
  // The world offset from the parent is 5 upwards. The yaw leaves it unchanged and the scale of 2
  // halves it to 2.5.
  ExpectVec(child.transform().LocalPosition(), {0, 2.5f, 0});
  ExpectVec(parent.transform().InverseTransformPoint(child.transform().Position()), child.transform().LocalPosition());
  // Reparenting keeps the world pose.
  child.SetParent(nullptr);
  ExpectVec(child.transform().Position(), {10, 5, 0});
}

TEST(Transform, AZeroScaleAxisGivesNoNaN) {
  // Interface objects are scaled (1, 1, 0); their children are still placed and reparented.
  World w;
  auto& button = w.CreateGameObject("Button");
  auto& label = w.CreateGameObject("Label", &button);
  button.transform().SetPosition({100, 50, 0});
  button.transform().SetLocalScale({0.5f, 0.5f, 0});
  label.transform().SetPosition({110, 60, 7});
  // On x and y the offset of 10 divided by 0.5 gives 20. Dividing by the zero z scale is
  // impossible, so local z becomes 0 and the requested depth of 7 is lost.
  ExpectVec(label.transform().LocalPosition(), {20, 20, 0});
  ExpectVec(label.transform().Position(), {110, 60, 0});
  auto& other = w.CreateGameObject("Other");
  label.SetParent(&other);
  // Going to another parent and back must give the same local position, so the flattened axis may
  // not add an error on either move.
  label.SetParent(&button);
  ExpectVec(label.transform().LocalPosition(), {20, 20, 0});
}

TEST(Transform, LookAtPointsForwardAtTheTarget) {
  World w;
  auto& cam = w.CreateGameObject("Cam");
  cam.transform().SetPosition({0, 10, -10});
  cam.transform().LookAt({0, 0, 0});
  ExpectVec(cam.transform().Forward(), glm::normalize(glm::vec3(0, -10, 10)));
  EXPECT_GT(cam.transform().Up().y, 0.0f);
  // The target lies 10 below and 10 ahead, which makes a pitch of 45 degrees. Positive pitch looks
  // down, with no yaw or roll.
  ExpectVec(cam.transform().EulerAngles(), {45, 0, 0}, 1e-3f);
}

}  // namespace
