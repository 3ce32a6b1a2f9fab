// The driving view of the real gameplay scene in a window: each mode draws its scenery and the
// chosen bus in front of the chase camera, not just the canvas over black.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

#include "engine/core/log.h"
#include "engine/core/world.h"
#include "engine/render/window_backend.h"
#include "game/core/game_manager.h"
#include "game/boot.h"
#include "tests/engine/platform/platform_test_support.h"
#include "window_fixture.h"

namespace {

using engine::test::MeanColor;

// Share of the pixels in a rectangle (fractions of the image, from the top-left) that pass `is`.
template <typename F>
float Share(const engine::RgbaImage& img, float x0, float y0, float x1, float y1, F is) {
  int hits = 0, n = 0;
  for (int y = int(y0 * img.height); y < int(y1 * img.height); ++y)
    for (int x = int(x0 * img.width); x < int(x1 * img.width); ++x, ++n)
      hits += is(glm::vec3(img.At(x, y)) / 255.0f);
  return n ? float(hits) / float(n) : 0.0f;
}

class LevelWindowTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (const char* why = engine::test::NoDisplayReason()) GTEST_SKIP() << why;
    game::ResetProcessState();
  }
  void TearDown() override {
    backend_.reset();
    world_.reset();
    game::ResetProcessState();
  }

  // The level `level` with bus `player`, after a second of frames, as the window shows it.
  engine::RgbaImage Shot(int level, int player) {
    backend_.reset();
    world_.reset();
    world_ = std::make_unique<engine::World>();
    game::BootOptions boot;  // a window to draw in, but the null mixer and headless ads
    boot.contentRoot = BUSWAY_CONTENT_DIR;
    boot.dataFolder = dir_.path();
    boot.houseAdView = false;
    EXPECT_TRUE(game::BootWorld(*world_, boot));
    backend_ = std::make_unique<engine::WindowBackend>();
    engine::WindowBackendConfig config;
    config.window.vsync = false;
    config.window.resizable = false;
    EXPECT_TRUE(backend_->Open(*world_, config));
    game::GameManager& gm = game::GameManager::Instance();
    gm.CurrentLevel = level;
    gm.GameMode = (level - 1) / 20;
    gm.CurrentPlayer = player;
    EXPECT_TRUE(world_->LoadSceneNow("GamePlay"));
    for (int i = 0; i < 60; ++i) {
      backend_->PumpEvents(*world_);
      world_->Step(1.0 / 60);
      backend_->RenderWorld(*world_);
      backend_->window().Present();
    }
    backend_->RenderWorld(*world_);
    engine::RgbaImage img = backend_->renderer().ReadPixels();
    backend_->window().Present();
    engine::SavePng("window_level_" + std::to_string(level) + ".png", img);  // for a look when it fails
    return img;
  }

  engine::LogCapture log_;
  engine::testing::TempDir dir_;
  std::unique_ptr<engine::World> world_;
  std::unique_ptr<engine::WindowBackend> backend_;
};

TEST_F(LevelWindowTest, EachModeDrawsItsSceneryAndTheChosenBusInTheMiddle) {
  struct Case {
    int level, player;
    const char* bus;
    bool (*isBusColour)(glm::vec3);
  };
  const Case cases[] = {
      {1, 0, "blue city bus", [](glm::vec3 c) { return c.b > c.r + 0.3f; }},
      {21, 1, "white coach", [](glm::vec3 c) { return glm::all(glm::greaterThan(c, glm::vec3(0.8f))); }},
      {41, 2, "red double decker", [](glm::vec3 c) { return c.r > 0.5f && c.g < 0.3f && c.b < 0.3f; }},
  };
  std::vector<glm::vec3> sides;
  for (const Case& k : cases) {
    const engine::RgbaImage img = Shot(k.level, k.player);
    ASSERT_EQ(img.width, 1280) << k.level;
    ASSERT_EQ(img.height, 720) << k.level;
    // Without a camera or 3D the middle of the window is black behind the canvas.
    const glm::vec3 middle = MeanColor(img, 0.3f, 0.3f, 0.7f, 0.7f);
    EXPECT_GT(middle.r + middle.g + middle.b, 0.45f) << k.level << ": the middle is black";
    // The chase camera frames the rear of the spawned bus below the centre, under the horizon.
    EXPECT_GT(Share(img, 0.44f, 0.4f, 0.56f, 0.8f, k.isBusColour), 0.3f) << k.level << ": no " << k.bus << " in the middle";
    sides.push_back((MeanColor(img, 0.02f, 0.3f, 0.3f, 0.7f) + MeanColor(img, 0.7f, 0.3f, 0.98f, 0.7f)) * 0.5f);
  }
  // Streets, fields and hills: the three modes do not look alike either side of the road.
  for (size_t a = 0; a < sides.size(); ++a)
    for (size_t b = a + 1; b < sides.size(); ++b)
      EXPECT_GT(glm::distance(sides[a], sides[b]), 0.06f) << "levels " << cases[a].level << " and " << cases[b].level;
}

}  // namespace
