// Render components without a window: the main camera, the scene's sky swap, the quality level,
// and their fields as scene files spell them.
#include "engine/render_components/scene_components.h"

#include <gtest/gtest.h>

#include "engine/core/world.h"

namespace engine {
namespace {

// Each test gets a World of its own, so objects made in one are absent from the next. That World
// is built with the fixture, before SetUp registers the render types; the lookups by name in
// TypeRegistry come later, in the test bodies.
class SceneComponentsTest : public ::testing::Test {
 protected:
  void SetUp() override { RegisterRenderTypes(); }
  World world;
};

TEST_F(SceneComponentsTest, TheMainCameraIsTheFirstEnabledOneTaggedMainCamera) {
  auto& other = world.CreateGameObject("Minimap Camera");
  other.AddComponent<Camera>();
  EXPECT_EQ(Camera::main(world), nullptr) << "an untagged camera is not the main one";
  // Made before the working camera and tagged like it, so a lookup that took the first tagged
  // camera without checking that it is enabled would return this one.
  auto& off = world.CreateGameObject("Off");
  off.SetTag("MainCamera");
  off.AddComponent<Camera>().SetEnabled(false);
  auto& main = world.CreateGameObject("Main");
  main.SetTag("MainCamera");
  Camera& cam = main.AddComponent<Camera>();
  EXPECT_EQ(Camera::main(world), &cam);
  // This switches off the object, not the component. The lookup must then give null and not fall
  // back to the disabled or the untagged camera.
  main.SetActive(false);
  EXPECT_EQ(Camera::main(world), nullptr);
}

TEST_F(SceneComponentsTest, SwappingTheSkyUsesTheScenesSettingsOrMakesThem) {
  SkyMaterial night;
  // Only top sets night apart from the default day below, so the last check proves a swap only
  // while the default top is another colour.
  night.top = {0, 0, 0.1f, 1};
  RenderSettings::SetSkybox(world, night);
  RenderSettings* made = RenderSettings::Find(world);
  ASSERT_NE(made, nullptr) << "a scene without settings gets some";
  EXPECT_EQ(made->skybox, night);
  SkyMaterial day;
  RenderSettings::SetSkybox(world, day);
  EXPECT_EQ(RenderSettings::Find(world), made) << "the same settings, not a second object";
  EXPECT_EQ(made->skybox, day);
}

TEST_F(SceneComponentsTest, TheQualityLevelIsClampedToTheThreeLevels) {
  struct Case {
    int set, expect;
    const char* name;
  };
  // The values outside the range go to the nearest end: 7 becomes 2 and -3 becomes 0. The name is
  // looked up from the level read back, not from the number set.
  for (Case c : {Case{0, 0, "Low"}, Case{1, 1, "Medium"}, Case{2, 2, "High"}, Case{7, 2, "High"}, Case{-3, 0, "Low"}}) {
    QualitySettings::SetQualityLevel(c.set);
    EXPECT_EQ(QualitySettings::GetQualityLevel(), c.expect) << c.set;
    EXPECT_STREQ(QualitySettings::Name(QualitySettings::GetQualityLevel()), c.name);
  }
}

TEST_F(SceneComponentsTest, FieldsReadFromSceneJson) {
  const TypeInfo* type = TypeRegistry::Get().Find("Camera");
  // An ASSERT, because type->fields below would dereference null.
  ASSERT_NE(type, nullptr);
  auto& go = world.CreateGameObject("Cam");
  Camera& cam = go.AddComponent<Camera>();
  LoadContext ctx;
  // One counter serves all three reads and is never reset, so it must still be 0 after the second
  // and exactly 1 after the third.
  int errors = 0;
  ctx.errors = &errors;
  ReadFields(type->fields, &cam,
             Json::parse(R"({"fieldOfView": 45, "clearFlags": "SolidColor", "rect": [0.75, 0.75, 0.25, 0.25],
                             "backgroundColor": [1, 0, 1, 1], "depth": 2})"),
             ctx, "Camera");
  EXPECT_EQ(errors, 0);
  EXPECT_EQ(cam.fieldOfView, 45.0f);
  EXPECT_EQ(cam.clearFlags, CameraClearFlags::SolidColor);
  // 0.75 and 0.25 are exact in binary, so comparing without a tolerance holds.
  EXPECT_EQ(cam.rect, glm::vec4(0.75f, 0.75f, 0.25f, 0.25f));
  EXPECT_EQ(cam.depth, 2.0f);

  const TypeInfo* road = TypeRegistry::Get().Find("RoadRenderer");
  ASSERT_NE(road, nullptr);
  RoadRenderer& rr = go.AddComponent<RoadRenderer>();
  ReadFields(road->fields, &rr, Json::parse(R"({"points": [[0, 0, 0], [0, 0, 50]], "width": 9})"), ctx, "RoadRenderer");
  EXPECT_EQ(errors, 0);
  ASSERT_EQ(rr.points.size(), 2u);
  EXPECT_EQ(rr.points[1], glm::vec3(0, 0, 50));
  EXPECT_EQ(rr.width, 9.0f);

  const TypeInfo* settings = TypeRegistry::Get().Find("RenderSettings");
  ASSERT_NE(settings, nullptr);
  RenderSettings& rs = go.AddComponent<RenderSettings>();
  // The unknown key is "colour"; fog and the nested top must load in spite of it.
  ReadFields(settings->fields, &rs, Json::parse(R"({"fog": true, "skybox": {"top": [0, 0, 0, 1]}, "colour": 1})"), ctx,
             "RenderSettings");
  EXPECT_TRUE(rs.fog);
  EXPECT_EQ(rs.skybox.top, (Color{0, 0, 0, 1}));
  EXPECT_EQ(errors, 1) << "an unknown field is an authoring error";
}

}  // namespace
}  // namespace engine
