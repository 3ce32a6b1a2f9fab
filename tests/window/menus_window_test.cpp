// The real front-end scenes in a window: each menu draws its widgets where a player clicks, over
// its 3D backdrop, readable at 1280x720. The PNGs are kept beside the test for a look.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>

#include "engine/core/log.h"
#include "engine/core/world.h"
#include "engine/platform/application.h"
#include "engine/platform/data_folder.h"
#include "engine/platform/player_prefs.h"
#include "engine/render/window_backend.h"
#include "engine/ui/widgets.h"
#include "game/core/game_manager.h"
#include "game/core/save_data.h"
#include "game/boot.h"
#include "tests/engine/platform/platform_test_support.h"
#include "window_fixture.h"

namespace {

using engine::test::MeanColor;

bool Greenish(glm::vec3 c) { return c.g > c.r + 0.2f && c.g > c.b + 0.15f; }

class MenusWindowTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (const char* why = engine::test::NoDisplayReason()) GTEST_SKIP() << why;
    game::ResetProcessState();
    world_ = std::make_unique<engine::World>();
    game::BootOptions boot;  // a window to draw in, but the null mixer, headless ads, URLs only recorded
    boot.contentRoot = BUSWAY_CONTENT_DIR;
    boot.dataFolder = dir_.path();
    boot.houseAdView = false;
    ASSERT_TRUE(game::BootWorld(*world_, boot));
    backend_ = std::make_unique<engine::WindowBackend>();
    engine::WindowBackendConfig config;
    config.window.vsync = false;
    config.window.resizable = false;
    ASSERT_TRUE(backend_->Open(*world_, config));
  }
  void TearDown() override {
    backend_.reset();
    world_.reset();
    game::ResetProcessState();
  }

  void Frames(int n) {
    for (int i = 0; i < n; ++i) {
      backend_->PumpEvents(*world_);
      world_->Step(1.0 / 60);
      backend_->RenderWorld(*world_);
      backend_->window().Present();
    }
  }
  engine::RgbaImage Shot(const std::string& name) {
    backend_->RenderWorld(*world_);
    engine::RgbaImage img = backend_->renderer().ReadPixels();
    backend_->window().Present();
    engine::SavePng("window_menu_" + name + ".png", img);
    return img;
  }
  // The share of a widget's rect (canvas space, 1280x720) whose pixels pass `is`.
  float ShareOver(const engine::RgbaImage& img, const std::string& path, const std::function<bool(glm::vec3)>& is) {
    engine::GameObject* go = world_->FindPath(path);
    EXPECT_NE(go, nullptr) << path;
    if (!go) return 0;
    const engine::UiRect r = engine::RectOf(*go);
    int hits = 0, n = 0;
    for (int y = int(r.min.y) + 4; y < int(r.max().y) - 4; ++y)
      for (int x = int(r.min.x) + 4; x < int(r.max().x) - 4; ++x, ++n)
        hits += is(glm::vec3(img.At(x, y)) / 255.0f);
    return n ? float(hits) / float(n) : 0;
  }
  void Click(const std::string& path) {
    auto* b = world_->FindPath(path)->GetComponent<engine::Button>();
    ASSERT_TRUE(b && b->CanClick()) << path;
    b->Click();
  }

  engine::LogCapture log_;
  engine::testing::TempDir dir_;
  std::unique_ptr<engine::World> world_;
  std::unique_ptr<engine::WindowBackend> backend_;
};

TEST_F(MenusWindowTest, ConsentDialogShowsItsChoicesAfterASecond) {
  ASSERT_TRUE(world_->LoadSceneNow("Consent"));
  Frames(70);
  const engine::RgbaImage img = Shot("consent");
  ASSERT_EQ(img.width, 1280);
  EXPECT_GT(ShareOver(img, "Canvas/Consent/Dialog/Window/Yes_Btn", Greenish), 0.6f);
  // The body text draws light letters on the dark window.
  EXPECT_GT(ShareOver(img, "Canvas/Consent/Dialog/Window/Body", [](glm::vec3 c) { return c.r > 0.6f; }), 0.03f);
}

TEST_F(MenusWindowTest, MainMenuDrawsPlayOverTheStreetAndTheDailyRewardOverIt) {
  ASSERT_TRUE(world_->LoadSceneNow("MainMenu"));
  Frames(10);
  const engine::RgbaImage withPanel = Shot("main_menu_daily_reward");
  EXPECT_GT(ShareOver(withPanel, "Canvas/DailyReward/Window/Claim_Btn", Greenish), 0.6f);
  Click("Canvas/DailyReward/Window/Claim_Btn");
  Frames(5);
  const engine::RgbaImage img = Shot("main_menu");
  EXPECT_GT(ShareOver(img, "Canvas/Play_Btn", Greenish), 0.6f);
  // The backdrop's sky, not a black void, behind the title.
  const glm::vec3 sky = MeanColor(img, 0.4f, 0.02f, 0.7f, 0.12f);
  EXPECT_GT(sky.b, 0.25f);
}

TEST_F(MenusWindowTest, GarageShowsTheBusItsBarsAndDrive) {
  ASSERT_TRUE(world_->LoadSceneNow("PlayerSelection"));
  Frames(10);
  const engine::RgbaImage img = Shot("garage");
  EXPECT_GT(ShareOver(img, "Canvas/Drive_Btn", Greenish), 0.6f);
  // The City Bus is blue and stands right of the stats panel.
  int blue = 0, n = 0;
  for (int y = 240; y < 460; ++y)
    for (int x = 480; x < 940; ++x, ++n) {
      const glm::vec3 c = glm::vec3(img.At(x, y)) / 255.0f;
      blue += c.b > c.r + 0.15f && c.b > c.g + 0.1f;
    }
  EXPECT_GT(float(blue) / float(n), 0.2f);
  // The passenger bar is filled to 0.6 in gold: its left part is gold, its right part is not.
  auto gold = [](glm::vec3 c) { return c.r > 0.8f && c.g > 0.6f && c.b < 0.4f; };
  engine::GameObject* bar = world_->FindPath("Canvas/Stats/Passengers/Bar");
  const engine::UiRect r = engine::RectOf(*bar);
  const glm::vec3 left = glm::vec3(img.At(int(r.min.x + r.size.x * 0.2f), int(r.center().y))) / 255.0f;
  const glm::vec3 right = glm::vec3(img.At(int(r.min.x + r.size.x * 0.85f), int(r.center().y))) / 255.0f;
  EXPECT_TRUE(gold(left));
  EXPECT_FALSE(gold(right));
}

TEST_F(MenusWindowTest, LevelSelectionShowsTheModesThenTheCityGrid) {
  ASSERT_TRUE(world_->LoadSceneNow("LevelSelection"));
  Frames(5);
  const engine::RgbaImage modes = Shot("level_selection");
  EXPECT_GT(ShareOver(modes, "Canvas/ModeSelection_Panel/Select_Btn", Greenish), 0.6f);
  // The chosen mode is drawn at full size, the others at 0.8.
  const engine::GameObject* city = world_->FindPath("Canvas/ModeSelection_Panel/CityMode_Button");
  const engine::GameObject* highway = world_->FindPath("Canvas/ModeSelection_Panel/HighWayMode_Button");
  EXPECT_GT(city->transform().LocalScale().x, highway->transform().LocalScale().x);
  Click("Canvas/ModeSelection_Panel/Select_Btn");
  Frames(5);
  const engine::RgbaImage grid = Shot("level_grid");
  auto blue = [](glm::vec3 c) { return c.b > c.r + 0.25f; };
  EXPECT_GT(ShareOver(grid, "Canvas/CityMode_Levels/City_LevelsPanel/1", blue), 0.5f);
}

}  // namespace
