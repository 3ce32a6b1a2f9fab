// The renderer in a real window: a test scene's screenshot shows the expected colours where the
// objects are, for cameras, light, shadows, fog, quality levels, sprites, text and textures.
#include <gtest/gtest.h>

#include <glm/gtc/matrix_transform.hpp>

#include <cstring>
#include <fstream>

#include "tests/window/window_fixture.h"

namespace engine::test {
namespace {

// Draws a few coloured objects per test through the fixture's Frame and compares mean colours in
// the returned picture with the expected ones. Sample spots mostly come from ScreenOf, which
// projects an engine-space point with the test's own camera, so a test names a place in the scene
// rather than a pixel; ColorAt then averages a small patch there. SetUp gives the tests a common
// sky and quality level 2, and a test that needs other light, fog or quality changes the renderer
// before it draws. Positive angles from Pitch tip the view downwards.
glm::quat Pitch(float degrees) { return glm::angleAxis(glm::radians(degrees), glm::vec3(1, 0, 0)); }

class RendererWindowTest : public WindowTest {
 protected:
  void SetUp() override {
    WindowTest::SetUp();
    // A skip or a fatal failure in the base SetUp only returns from that function, so it has to be
    // checked here before the renderer is touched.
    if (IsSkipped() || HasFatalFailure()) return;
    renderer.SetQuality(2);  // full resolution unless a test says otherwise
    Environment env;
    // The three colours are far enough apart to tell by channel: at the top blue exceeds red by
    // 0.8, at the horizon red is 0.9, at the bottom 0.1. Tests check with looser limits because a
    // strip of picture shows only part of the gradient.
    env.sky.top = {0.1f, 0.2f, 0.9f};
    env.sky.horizon = {0.9f, 0.9f, 0.9f};
    env.sky.bottom = {0.1f, 0.1f, 0.1f};
    renderer.SetEnvironment(env);
  }
  // Where an engine-space point lands in the image, as fractions from the top-left.
  glm::vec2 ScreenOf(const CameraParams& cam, glm::vec3 enginePoint) {
    // The aspect ratio comes from the window, so the result holds for a camera that fills it, not
    // for one with a smaller viewport.
    const glm::ivec2 size = window.DrawableSize();
    const glm::mat4 vp = renderer.Projection(cam, float(size.x) / float(size.y)) * cam.view;
    // cam.view works in the renderer's own space, so the engine point is converted first, just as
    // FromEngine does for the models.
    glm::vec4 c = vp * glm::vec4(PointFromEngine(enginePoint), 1.0f);
    // The perspective divide is only meaningful for points in front of the camera, where w is
    // positive.
    glm::vec2 ndc = glm::vec2(c) / c.w;
    // NDC runs from -1 to 1 with y up, the image from 0 to 1 with y down, hence the flipped sign:
    // ndc (0, 0.5) becomes (0.5, 0.25), a quarter down from the top.
    return {ndc.x * 0.5f + 0.5f, 0.5f - ndc.y * 0.5f};
  }
  // The patch reaches half to both sides as a fraction of the picture: 0.01 in a 640x360 image is
  // about 13 by 7 pixels. Small or distant targets need a smaller half, or the background mixes
  // into the mean.
  glm::vec3 ColorAt(const RgbaImage& img, glm::vec2 at, float half = 0.01f) {
    return MeanColor(img, at.x - half, at.y - half, at.x + half, at.y + half);
  }
};

TEST_F(RendererWindowTest, TheTestSceneShowsSkyGroundAndBoxesWhereTheyAre) {
  const CameraParams cam = CameraAt({0, 1, -10});
  DrawItem ground;
  ground.mesh = renderer.Primitive(PrimitiveMesh::Plane);
  ground.model = FromEngine({0, 0, 0}, glm::quat(1, 0, 0, 0), glm::vec3(10.0f));
  ground.material.color = {0.3f, 0.3f, 0.3f, 1.0f};
  // Unlit, so the expected grey is the material colour itself and does not depend on the light.
  ground.material.unlit = true;
  RgbaImage img = Frame({cam}, [&] {
    renderer.Submit(ground);
    renderer.Submit(Box({-3, 1, 0}, {1, 0, 0, 1}, glm::vec3(2.0f)));  // engine -X: the left
    renderer.Submit(Box({3, 1, 0}, {0, 1, 0, 1}, glm::vec3(2.0f)));
  });
  Save(img);
  ASSERT_EQ(img.width, 640);
  ASSERT_EQ(img.height, 360);
  // A box of size 2 centred on z = 0 has its near face at z = -1, so that is the point to project.
  EXPECT_TRUE(Near(ColorAt(img, ScreenOf(cam, {-3, 1, -1})), {1, 0, 0}, 0.02f)) << "red box on the left";
  EXPECT_TRUE(Near(ColorAt(img, ScreenOf(cam, {3, 1, -1})), {0, 1, 0}, 0.02f)) << "green box on the right";
  EXPECT_TRUE(Near(MeanColor(img, 0.0f, 0.9f, 1.0f, 1.0f), {0.3f, 0.3f, 0.3f}, 0.02f)) << "ground at the bottom";
  glm::vec3 sky = MeanColor(img, 0.0f, 0.0f, 1.0f, 0.05f);
  EXPECT_GT(sky.b, sky.r + 0.3f) << "the sky's top colour above";
  // The camera looks level, which puts the horizon at 0.5; this strip lies just above it.
  glm::vec3 horizon = MeanColor(img, 0.0f, 0.47f, 0.2f, 0.49f);
  EXPECT_GT(horizon.r, 0.75f) << "pale at the horizon";
}

// Below high quality the sky leaves out what lies under the horizon (the ground covers it in
// play); with nothing there the horizon's colour shows, never black, and the sky above is the same.
TEST_F(RendererWindowTest, UnderTheHorizonAnEmptyViewShowsTheGradientOnlyAtHighQuality) {
  struct Case {
    int quality;
    bool darkBelow;  // the gradient down to the bottom colour
  };
  for (const Case c : {Case{2, true}, Case{1, false}, Case{0, false}}) {
    SCOPED_TRACE(c.quality);
    renderer.SetQuality(c.quality);
    const RgbaImage img = Frame({CameraAt({0, 1, -10})}, [] {});
    const glm::vec3 top = MeanColor(img, 0.0f, 0.0f, 1.0f, 0.05f), below = MeanColor(img, 0.0f, 0.95f, 1.0f, 1.0f);
    EXPECT_GT(top.b, top.r + 0.3f) << "the sky's top colour above";
    EXPECT_GT(MeanColor(img, 0.0f, 0.47f, 0.2f, 0.49f).r, 0.75f) << "pale at the horizon";
    // A level camera does not look straight down, so the lowest strip is only part of the way from
    // 0.9 to the bottom's 0.1. The limit of 0.6 asks for clear darkening, not for the bottom
    // colour.
    if (c.darkBelow) EXPECT_LT(below.r, 0.6f) << "darker towards the bottom colour";
    else EXPECT_TRUE(Near(below, {0.9f, 0.9f, 0.9f}, 0.03f)) << "the horizon colour under it";
  }
}

TEST_F(RendererWindowTest, TheLightFallsOnFacesTurnedTowardsIt) {
  Environment env = renderer.GetEnvironment();
  // The direction is the way the light travels, so straight down lights faces whose normal points
  // up. The sides are at right angles to it and get nothing but the ambient 0.2.
  env.light.direction = {0, -1, 0};
  env.light.color = glm::vec3(1.0f);
  env.ambient = glm::vec3(0.2f);
  renderer.SetEnvironment(env);
  const CameraParams cam = CameraAt({0, 3, -5}, Pitch(30));
  RgbaImage img = Frame({cam}, [&] { renderer.Submit(Box({0, 0, 0}, {1, 1, 1, 1}, glm::vec3(2.0f), /*unlit=*/false)); });
  Save(img);
  EXPECT_TRUE(Near(ColorAt(img, ScreenOf(cam, {0, 1, 0})), {1, 1, 1}, 0.03f)) << "the top faces the light";
  EXPECT_TRUE(Near(ColorAt(img, ScreenOf(cam, {0, -0.3f, -1})), {0.2f, 0.2f, 0.2f}, 0.03f)) << "the side only has ambient";
}

TEST_F(RendererWindowTest, CamerasDrawInDepthOrderIntoTheirViewports) {
  CameraParams main = CameraAt({0, 1, -10});
  CameraParams under = main;  // drawn first, then covered
  // The depth alone decides the order: the list given to Frame below is deliberately not sorted by
  // it.
  under.depth = -1;
  under.clear = CameraParams::Clear::SolidColor;
  under.clearColor = {1, 1, 0, 1};
  CameraParams inset = main;
  inset.depth = 1;
  // Viewports count from the bottom-left, so y = 0.75 with height 0.25 is the top quarter, which
  // is 0 to 0.25 in image fractions.
  inset.viewport = {0.75f, 0.75f, 0.25f, 0.25f};
  inset.clear = CameraParams::Clear::SolidColor;
  inset.clearColor = {1, 0, 1, 1};
  // Full screen, with a solid clear and the highest depth, this camera would cover everything if
  // it were drawn.
  CameraParams off = inset;
  off.active = false;
  off.depth = 5;
  off.viewport = {0, 0, 1, 1};
  off.clearColor = {0, 1, 1, 1};
  RgbaImage img = Frame({inset, off, main, under}, [] {});
  Save(img);
  EXPECT_TRUE(Near(MeanColor(img, 0.8f, 0.02f, 0.98f, 0.2f), {1, 0, 1}, 0.01f)) << "the inset in the top-right corner";
  glm::vec3 rest = MeanColor(img, 0.0f, 0.3f, 0.7f, 1.0f);
  EXPECT_FALSE(Near(rest, {1, 1, 0}, 0.2f)) << "the lower camera is drawn over";
  EXPECT_FALSE(Near(rest, {0, 1, 1}, 0.2f)) << "an inactive camera draws nothing";
  // The three are under, main and inset; the inactive one is not counted.
  EXPECT_EQ(renderer.Stats().cameras, 3);
}

TEST_F(RendererWindowTest, FogTurnsDistantThingsIntoTheFogColour) {
  Environment env = renderer.GetEnvironment();
  // Fog starts at 10 and is complete at 100. The near box's face is at z = 4.5, before the start,
  // and the far box's at 200 - 15 = 185, beyond the end.
  env.fog = {true, {0, 0.5f, 1}, 10.0f, 100.0f};
  renderer.SetEnvironment(env);
  CameraParams cam = CameraAt({0, 0, 0});
  cam.clear = CameraParams::Clear::SolidColor;
  // With a black background, the fog colour at the far sample can only come from the fogged box.
  cam.clearColor = {0, 0, 0, 1};
  RgbaImage img = Frame({cam}, [&] {
    renderer.Submit(Box({-1.5f, 0, 5}, {1, 0, 0, 1}));
    renderer.Submit(Box({40, 0, 200}, {1, 0, 0, 1}, glm::vec3(30.0f)));
  });
  Save(img);
  EXPECT_TRUE(Near(ColorAt(img, ScreenOf(cam, {-1.5f, 0, 4.5f})), {1, 0, 0}, 0.02f)) << "near: untouched";
  EXPECT_TRUE(Near(ColorAt(img, ScreenOf(cam, {40, 0, 185})), {0, 0.5f, 1}, 0.02f)) << "far: all fog";
}

TEST_F(RendererWindowTest, QualityLevelsSetRenderScaleAndDrawDistance) {
  CameraParams cam = CameraAt({0, 0, 0});
  cam.clear = CameraParams::Clear::SolidColor;
  cam.clearColor = {0, 0, 0, 1};
  struct Case {
    int level;
    glm::ivec2 target;
    bool farVisible;  // a box 200 m away
  };
  // Level 0 renders at 0.6 of the window: 640 * 0.6 = 384 and 360 * 0.6 = 216. Levels 1 and 2 use
  // the full size.
  for (Case c : {Case{0, {384, 216}, false}, Case{1, {640, 360}, true}, Case{2, {640, 360}, true}}) {
    SCOPED_TRACE(c.level);
    renderer.SetQuality(c.level);
    RgbaImage img = Frame({cam}, [&] {
      renderer.Submit(Box({-2, 0, 5}, {1, 0, 0, 1}));
      renderer.Submit(Box({0, 0, 200}, {0, 1, 0, 1}, glm::vec3(20.0f)));
    });
    EXPECT_EQ(renderer.Stats().targetSize, c.target);
    EXPECT_EQ(img.width, 640) << "the picture is stretched back to the window";
    EXPECT_TRUE(Near(ColorAt(img, ScreenOf(cam, {-2, 0, 4.5f})), {1, 0, 0}, 0.02f));
    // The far box's near face is at 200 - 10 = 190. Its green against the black clear colour tells
    // whether it was drawn at all.
    const bool farSeen = ColorAt(img, ScreenOf(cam, {0, 0, 190}), 0.005f).g > 0.5f;
    EXPECT_EQ(farSeen, c.farVisible);
  }
}

TEST_F(RendererWindowTest, ShadowsOnlyAtTheHighestLevel) {
  Environment env = renderer.GetEnvironment();
  // Down and to +X in equal parts: from a height of 2.5 the light moves 2.5 sideways before it
  // meets the ground. The open spot at x = -3 is on the side the light comes from, so no shadow
  // reaches it.
  env.light.direction = glm::normalize(glm::vec3(1, -1, 0));
  env.light.color = glm::vec3(1.0f);
  env.ambient = glm::vec3(0.25f);
  renderer.SetEnvironment(env);
  const CameraParams cam = CameraAt({0, 8, -8}, Pitch(45));
  DrawItem ground;
  ground.mesh = renderer.Primitive(PrimitiveMesh::Plane);
  ground.model = FromEngine({0, 0, 0}, glm::quat(1, 0, 0, 0), glm::vec3(3.0f));
  ground.material.color = glm::vec4(1.0f);
  auto scene = [&] {
    renderer.Submit(ground);
    renderer.Submit(Box({0, 2.5f, 0}, {0.2f, 0.4f, 0.9f, 1}, glm::vec3(1.5f), false));
  };
  // The box's centre throws its shadow along the light onto (2.5, 0, 0).
  const glm::vec2 shaded = ScreenOf(cam, {2.5f, 0, 0}), open = ScreenOf(cam, {-3, 0, 0});
  RgbaImage high = Frame({cam}, scene);
  Save(high);
  // Both samples lie on the same white ground, so the difference in red is the missing light. The
  // shaded spot keeps the ambient 0.25, and the margin of 0.3 leaves room for soft shadow edges.
  EXPECT_LT(ColorAt(high, shaded, 0.004f).r, ColorAt(high, open, 0.004f).r - 0.3f) << "a shadow under the box";
  EXPECT_GT(renderer.Stats().shadowCasters, 0);
  renderer.SetQuality(1);
  RgbaImage medium = Frame({cam}, scene);
  EXPECT_TRUE(Near(ColorAt(medium, shaded, 0.004f), ColorAt(medium, open, 0.004f), 0.05f)) << "no shadows below level 2";
}

TEST_F(RendererWindowTest, TransparentSpritesBlendOverWhatIsBehind) {
  CameraParams cam = CameraAt({0, 0, 0});
  RgbaImage img = Frame({cam}, [&] {
    renderer.Submit(Box({0, 0, 10}, {1, 0, 0, 1}, glm::vec3(8.0f)));
    SpriteItem s;
    s.model = FromEngine({0, 0, 3}, glm::quat(1, 0, 0, 0), glm::vec3(1.0f));
    s.color = {1, 1, 1, 0.5f};
    s.billboard = true;
    renderer.Submit(s);
  });
  Save(img);
  // Half of white plus half of red: (0.5 + 0.5, 0.5, 0.5).
  EXPECT_TRUE(Near(ColorAt(img, {0.5f, 0.5f}), {1, 0.5f, 0.5f}, 0.03f)) << "half white over red";
  // Seen from the origin, the sprite's edge at x = 0.5, z = 3 lines up with x = 1 on the box's
  // face at z = 6. So x = 1.5 is past the sprite but still on the box, which reaches to 4.
  EXPECT_TRUE(Near(ColorAt(img, ScreenOf(cam, {1.5f, 0, 6})), {1, 0, 0}, 0.02f)) << "only where the sprite is";
}

TEST_F(RendererWindowTest, TextReadsTheRightWayRound) {
  CameraParams cam = CameraAt({0, 0, 0});
  cam.clear = CameraParams::Clear::SolidColor;
  cam.clearColor = {0, 0, 0, 1};
  TextItem t;
  t.text = "L";
  t.model = FromEngine({0, 0, 4}, glm::quat(1, 0, 0, 0));
  t.lineHeight = 3.0f;
  t.align = TextAlign::Center;
  RgbaImage img = Frame({cam}, [&] { renderer.Submit(t); });
  Save(img);
  // An L: its top half is only the upright stroke, its bottom half also has the foot to the right.
  double sumTop = 0, sumBottom = 0;
  int nTop = 0, nBottom = 0;
  for (int y = 0; y < img.height; ++y)
    for (int x = 0; x < img.width; ++x) {
      // Skips the background and the faint edge pixels, so only solid parts of the letter count.
      if (img.At(x, y).r < 128) continue;
      if (y < img.height / 2) sumTop += x, ++nTop;
      else sumBottom += x, ++nBottom;
    }
  // Both halves must hold part of the letter; this also keeps the means below from dividing by
  // zero.
  ASSERT_GT(nTop, 50);
  ASSERT_GT(nBottom, 50);
  // Compares the mean x of the two halves. The foot pulls the lower mean to the right; mirrored
  // left to right it would pull it left, and flipped top to bottom it would count in the upper
  // half. Five pixels keep a bare stroke from passing.
  EXPECT_LT(sumTop / nTop + 5.0, sumBottom / nBottom) << "mirrored or upside-down text";
}

TEST_F(RendererWindowTest, TexturesMapTheRightWayUpAndAreCachedByPath) {
  RgbaImage png;
  png.width = png.height = 8;
  png.rgba.resize(8 * 8 * 4);
  for (int y = 0; y < 8; ++y)
    for (int x = 0; x < 8; ++x) {
      // top-left red, top-right green, bottom-left blue, bottom-right white
      glm::u8vec4 c = y < 4 ? (x < 4 ? glm::u8vec4(255, 0, 0, 255) : glm::u8vec4(0, 255, 0, 255))
                            : (x < 4 ? glm::u8vec4(0, 0, 255, 255) : glm::u8vec4(255, 255, 255, 255));
      // Four bytes per pixel, rows from the top: pixel (5, 2) starts at (2 * 8 + 5) * 4 = 84.
      std::memcpy(&png.rgba[(y * 8 + x) * 4], &c, 4);
    }
  const std::string path = "window_test_quadrants.png";
  ASSERT_TRUE(SavePng(path, png));
  const TextureHandle tex = renderer.LoadTexture(path);
  ASSERT_NE(tex, 0u);
  // A second load of the same path has to give the same handle; 0 is kept for a failed load.
  EXPECT_EQ(renderer.LoadTexture(path), tex);
  {
    LogCapture log;
    EXPECT_EQ(renderer.LoadTexture("no_such_texture.png"), 0u);
    EXPECT_EQ(renderer.LoadTexture("no_such_texture.png"), 0u);
    // Failures are remembered as well: two attempts, but only one message in the log.
    EXPECT_EQ(log.CountContaining("no_such_texture.png"), 1);
  }
  CameraParams cam = CameraAt({0, 0, 0});
  DrawItem quad;
  quad.mesh = renderer.Primitive(PrimitiveMesh::Quad);
  quad.model = FromEngine({0, 0, 3}, glm::quat(1, 0, 0, 0), glm::vec3(2.0f));
  quad.material.texture = tex;
  quad.material.unlit = true;
  RgbaImage img = Frame({cam}, [&] { renderer.Submit(quad); });
  Save(img);
  // The quad reaches from -1 to 1, so 0.6 is well inside a quadrant, away from the seams where
  // filtering could mix neighbouring colours.
  EXPECT_TRUE(Near(ColorAt(img, ScreenOf(cam, {-0.6f, 0.6f, 3})), {1, 0, 0}, 0.02f)) << "top-left";
  EXPECT_TRUE(Near(ColorAt(img, ScreenOf(cam, {0.6f, 0.6f, 3})), {0, 1, 0}, 0.02f)) << "top-right";
  EXPECT_TRUE(Near(ColorAt(img, ScreenOf(cam, {-0.6f, -0.6f, 3})), {0, 0, 1}, 0.02f)) << "bottom-left";
  EXPECT_TRUE(Near(ColorAt(img, ScreenOf(cam, {0.6f, -0.6f, 3})), {1, 1, 1}, 0.02f)) << "bottom-right";
}

TEST_F(RendererWindowTest, AnOrthographicCameraShowsSizesWithoutPerspective) {
  CameraParams top = CameraAt({0, 20, 0}, Pitch(90));
  top.orthographic = true;
  // The size is half the picture's height.
  top.orthographicSize = 5.0f;  // 10 m from the top of the picture to the bottom
  top.clear = CameraParams::Clear::SolidColor;
  top.clearColor = {0, 0, 0, 1};
  RgbaImage img = Frame({top}, [&] { renderer.Submit(Box({0, 0, 3}, {1, 0, 0, 1}, glm::vec3(2.0f))); });
  Save(img);
  // Looking down with the engine's +Z at the top of the picture: 3 m forward is 0.3 of the way up.
  EXPECT_TRUE(Near(MeanColor(img, 0.48f, 0.18f, 0.52f, 0.22f), {1, 0, 0}, 0.02f));
  // The box starts at z = 2, which is 0.3 from the top, so the centre of the picture stays black.
  EXPECT_TRUE(Near(MeanColor(img, 0.48f, 0.48f, 0.52f, 0.52f), {0, 0, 0}, 0.02f));
}

TEST_F(RendererWindowTest, SavePngWritesWhatReadPixelsSees) {
  CameraParams cam = CameraAt({0, 1, -10});
  // The frame is driven by hand instead of through Frame, so that ReadPixels and SavePng both run
  // between Render and Present and see the same picture.
  window.PumpEvents(input);
  renderer.BeginFrame(640, 360);
  renderer.Submit(Box({0, 1, 0}, {1, 0.5f, 0, 1}));
  renderer.Render({cam});
  const RgbaImage direct = renderer.ReadPixels();
  ASSERT_TRUE(renderer.SavePng("window_test_save.png"));
  window.Present();
  auto back = LoadImageFile("window_test_save.png");
  ASSERT_TRUE(back);
  EXPECT_EQ(back->width, 640);
  // PNG is lossless, so the bytes can be compared exactly, without a tolerance.
  EXPECT_EQ(back->rgba, direct.rgba);
}

TEST_F(RendererWindowTest, TheSameSceneGivesTheSamePixels) {
  CameraParams cam = CameraAt({0, 1, -10});
  auto scene = [&] {
    // Lit boxes bring the shading into the comparison. Anything carried over from the first frame
    // into the second would break the exact match.
    renderer.Submit(Box({-2, 1, 0}, {0.8f, 0.3f, 0.1f, 1}, glm::vec3(1.5f), false));
    renderer.Submit(Box({2, 1, 0}, {0.1f, 0.3f, 0.8f, 1}, glm::vec3(1.5f), false));
  };
  RgbaImage a = Frame({cam}, scene);
  RgbaImage b = Frame({cam}, scene);
  EXPECT_EQ(a.rgba, b.rgba);
}

}  // namespace
}  // namespace engine::test
