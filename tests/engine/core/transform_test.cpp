// Transform maths: Euler angles, parenting and look-at in the left-handed, +Z-forward convention.
#include <gtest/gtest.h>

#include "engine/core/world.h"

using namespace engine;

namespace {

// Compares axis by axis without stopping the test. A failure is reported at these lines and not at
// the caller's. The default tolerance suits positions and directions; angles in degrees are
// compared with a wider one.
void ExpectVec(const glm::vec3& a, const glm::vec3& b, float eps = 1e-4f) {
  EXPECT_NEAR(a.x, b.x, eps);
  EXPECT_NEAR(a.y, b.y, eps);
  EXPECT_NEAR(a.z, b.z, eps);
}

TEST(Transform, EulerAnglesRoundTrip) {
  const glm::vec3 cases[] = {{0, 0, 0}, {0, 90, 0}, {30, 45, 60}, {350, 10, 270}, {90, 0, 0}, {0, 180, 0}};
  for (const auto& e : cases) {
    const glm::quat q = QuatFromEuler(e);
    const glm::quat back = QuatFromEuler(EulerFromQuat(q));
    // Compares rotations and not angles, since different Euler triples can mean the same turn, as
    // at a pitch of 90. q and -q are also the same rotation, hence the absolute value of the dot
    // product.
    EXPECT_NEAR(std::abs(glm::dot(q, back)), 1.0f, 1e-4f) << e.x << "," << e.y << "," << e.z;
  }
  ExpectVec(EulerFromQuat(QuatFromEuler({30, 45, 60})), {30, 45, 60}, 1e-3f);
  // Angles come back in positive form: -90 is read as 270.
  ExpectVec(EulerFromQuat(QuatFromEuler({0, -90, 0})), {0, 270, 0}, 1e-3f);
}

TEST(Transform, YawTurnsForwardTowardRight) {
  World w;
  auto& go = w.CreateGameObject("A");
  go.transform().SetEulerAngles({0, 90, 0});
  // With +Z forward and +X right, a yaw of 90 turns (0, 0, 1) into (1, 0, 0).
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
  // Scale, then rotation, then position: (0, 0, 1) doubles to (0, 0, 2), the yaw of 90 turns it to
  // (2, 0, 0), and adding (10, 0, 0) gives (12, 0, 0).
  ExpectVec(child.transform().Position(), {12, 0, 0});
  child.transform().SetPosition({10, 5, 0});
  // The way back: (10, 5, 0) less the parent's position is (0, 5, 0), the yaw leaves Y alone, and
  // dividing by the scale 2 gives 2.5.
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
  // The offset is (10, 10, 7). X and Y are divided by 0.5 to give 20, but a scale of 0 cannot be
  // divided by, so local Z becomes 0 and the 7 is lost; the world Z read next is the button's 0.
  ExpectVec(label.transform().LocalPosition(), {20, 20, 0});
  ExpectVec(label.transform().Position(), {110, 60, 0});
  auto& other = w.CreateGameObject("Other");
  label.SetParent(&other);
  // Going out to an unscaled parent and back runs the division by the zero scale again, this time
  // in SetParent.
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
  // The target is 10 below and 10 ahead, which makes 45 degrees of pitch; a positive pitch looks
  // down.
  ExpectVec(cam.transform().EulerAngles(), {45, 0, 0}, 1e-3f);
}

}  // namespace

namespace {

// The world values straight from the local ones up the chain, as an uncached transform gives them.
struct Fresh {
  glm::mat4 matrix;
  glm::quat rotation;
  glm::vec3 scale, position;
};
// Recurses to the root and combines on the way back, parent on the left. A root's local values are
// its world values. The scale is a plain product per axis, and the position passes through the
// parent's matrix with w = 1 so that its translation counts.
Fresh FreshOf(const Transform& t) {
  const Transform* p = t.parent();
  if (!p) return {t.LocalMatrix(), t.LocalRotation(), t.LocalScale(), t.LocalPosition()};
  const Fresh up = FreshOf(*p);
  return {up.matrix * t.LocalMatrix(), up.rotation * t.LocalRotation(), up.scale * t.LocalScale(),
          glm::vec3(up.matrix * glm::vec4(t.LocalPosition(), 1))};
}

}  // namespace

// World values are cached: each is read once before a change (so a cache is filled), the change
// is made somewhere up the chain, and every value must be exactly what the chain computes anew.
TEST(Transform, CachedWorldValuesFollowEveryChangeUpTheChain) {
  struct Case {
    const char* name;
    void (*change)(GameObject& grand, GameObject& parent, GameObject& child, GameObject& other);
  };
  const Case cases[] = {
      {"grandparent moved", [](GameObject& g, GameObject&, GameObject&, GameObject&) { g.transform().SetPosition({5, 1, -2}); }},
      {"grandparent turned", [](GameObject& g, GameObject&, GameObject&, GameObject&) { g.transform().SetEulerAngles({0, 70, 0}); }},
      {"parent scaled", [](GameObject&, GameObject& p, GameObject&, GameObject&) { p.transform().SetLocalScale({2, 1, 3}); }},
      {"child moved locally", [](GameObject&, GameObject&, GameObject& c, GameObject&) { c.transform().SetLocalPosition({0, 0, 4}); }},
      {"child turned in the world", [](GameObject&, GameObject&, GameObject& c, GameObject&) { c.transform().SetRotation(QuatFromEuler({10, 20, 30})); }},
      {"parent moved to another", [](GameObject&, GameObject& p, GameObject&, GameObject& o) { p.SetParent(&o, false); }},
      {"child moved to the root", [](GameObject&, GameObject&, GameObject& c, GameObject&) { c.SetParent(nullptr, true); }},
      {"new parent moved after", [](GameObject&, GameObject& p, GameObject&, GameObject& o) {
         // The read between the two changes fills the cache under the new parent. Moving that
         // parent must then reach P and C through the new link, not the old one.
         p.SetParent(&o, true);
         (void)p.transform().Position();
         o.transform().Translate({0, 3, 0});
       }},
  };
  // A new world for each case, so that no change or cached value carries over from the one before.
  for (const Case& c : cases) {
    World w;
    auto& grand = w.CreateGameObject("G");
    auto& parent = w.CreateGameObject("P", &grand);
    auto& child = w.CreateGameObject("C", &parent);
    auto& other = w.CreateGameObject("O");
    grand.transform().SetPosition({1, 2, 3});
    grand.transform().SetEulerAngles({0, 30, 0});
    parent.transform().SetLocalPosition({0, 1, 2});
    parent.transform().SetLocalScale({1, 2, 1});
    child.transform().SetLocalPosition({3, 0, 0});
    child.transform().SetLocalEulerAngles({0, 0, 45});
    other.transform().SetPosition({-7, 0, 9});
    other.transform().SetEulerAngles({0, -120, 0});
    for (GameObject* g : {&grand, &parent, &child}) {  // fill the caches
      (void)g->transform().Position();
      (void)g->transform().Rotation();
      (void)g->transform().LossyScale();
      (void)g->transform().LocalToWorldMatrix();
    }
    c.change(grand, parent, child, other);
    for (GameObject* g : {&grand, &parent, &child}) {
      const Transform& t = g->transform();
      const Fresh f = FreshOf(t);
      // Compared exactly, without a tolerance: FreshOf must do the same operations in the same
      // order as Transform, and regrouping the products in either one can fail this by rounding
      // alone.
      EXPECT_EQ(t.LocalToWorldMatrix(), f.matrix) << c.name << ": " << g->name();
      EXPECT_EQ(t.Rotation(), f.rotation) << c.name << ": " << g->name();
      EXPECT_EQ(t.LossyScale(), f.scale) << c.name << ": " << g->name();
      EXPECT_EQ(t.Position(), f.position) << c.name << ": " << g->name();
    }
  }
}
