// The common head of the fixtures that play real scenes headless: a fresh game booted with its
// services, a scratch data folder, a fast offline ad network without the house view, and helpers to
// patch a scene, set progress, let frames pass, click buttons and read the save file and the
// analytics store.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/audio/audio_source.h"
#include "engine/audio/audio_system.h"
#include "engine/core/log.h"
#include "engine/core/scene_file.h"
#include "engine/core/world.h"
#include "engine/platform/background_writer.h"
#include "engine/platform/data_folder.h"
#include "engine/platform/player_prefs.h"
#include "engine/render_components/scene_components.h"
#include "engine/sdk/ads/network.h"
#include "engine/ui/widgets.h"
#include "game/boot.h"
#include "game/core/game_manager.h"
#include "game/core/initialize_game.h"
#include "game/core/save_data.h"
#include "game/core/zrk_save_load.h"
#include "game/services/my_ads_manager.h"
#include "game/services/services.h"
#include "tests/engine/platform/platform_test_support.h"
#include "tests/engine/sdk/analytics_rows.h"

namespace game_test {

using engine::Json;

inline Json ReadJson(const std::filesystem::path& file) {
  std::ifstream in(file);
  return Json::parse(in);
}

class SceneTest : public ::testing::Test {
 protected:
  void SetUp() override {
    game::ResetProcessState();
    world_ = std::make_unique<engine::World>();
    game::BootOptions boot;  // headless: URL opening off (recorded only), a fast offline ad network
    boot.contentRoot = BUSWAY_CONTENT_DIR;
    boot.dataFolder = dir_.path();
    boot.houseAdView = false;
    boot.tuneAds = [this](engine::ads::Settings& ads) {
      ads.headlessShowSeconds = 1;
      TuneAds(ads);
    };
    ASSERT_TRUE(game::BootWorld(world(), boot));
  }
  // A fixture's own ad-network settings, on top of the fast headless ones.
  virtual void TuneAds(engine::ads::Settings&) {}

  void TearDown() override {
    world_.reset();
    game::ResetProcessState();
  }

  engine::World& world() { return *world_; }
  game::GameManager& gm() { return game::GameManager::Instance(); }
  game::SaveData& save() { return *game::SaveData::Instance(); }

  // Registers `name`: the real scene `scene` with its document changed first (authoring cases the
  // content does not have).
  void RegisterPatched(const std::string& name, const std::string& scene, const std::function<void(Json&)>& patch) {
    world().RegisterScene(name, [scene, patch](engine::World& w) {
      Json doc = ReadJson(w.SceneFile(scene));
      patch(doc);
      engine::SceneBuild build(w, w.ActiveScene(), w.SceneFile(scene));
      build.SetDocument(std::move(doc));
      build.Build();
    });
  }

  // Progress as the player has it before the scene: the bootstrap, then the change, saved.
  void SetProgress(const std::function<void(game::SaveData&)>& change) {
    game::InitializeGame();
    change(save());
    game::ZRK_SaveLoad::SaveProgress();
  }

  void Frames(int n) {
    for (int i = 0; i < n; ++i) world().Step(kDt);
  }

  engine::GameObject* At(const std::string& path) { return world().FindPath(path); }
  bool Active(const std::string& path) {
    engine::GameObject* go = At(path);
    return go && go->activeInHierarchy();
  }
  std::string TextAt(const std::string& path) {
    engine::GameObject* go = At(path);
    auto* t = go ? go->GetComponent<engine::Text>() : nullptr;
    return t ? t->text : "(no text at " + path + ")";
  }
  // A pointer click: the button must be shown, interactable and on top at its centre.
  void Click(const std::string& path) {
    engine::GameObject* go = At(path);
    ASSERT_NE(go, nullptr) << path;
    auto* b = go->GetComponent<engine::Button>();
    ASSERT_NE(b, nullptr) << path;
    ASSERT_TRUE(b->CanClick()) << path;
    engine::GameObject* top = engine::RaycastTargetAt(world(), engine::RectOf(*go).center());
    ASSERT_EQ(engine::ButtonAt(world(), engine::RectOf(*go).center()), b)
        << path << " is covered by " << (top ? top->Path() : "nothing");
    b->Click();
  }

  Json SaveFile() {
    engine::BackgroundWriter::Flush();  // the game's outcome saves are written off the frame
    return ReadJson(dir_.path() / "SavedGame.json");
  }
  std::vector<std::string> EventNames() {
    std::vector<std::string> names;
    const auto file = dir_.path() / "analytics.db";
    if (!std::filesystem::exists(file)) return names;  // nothing recorded yet
    for (const auto& row : sdk_test::Query(file, "SELECT name FROM events ORDER BY id")) names.push_back(row[0]);
    return names;
  }

  static constexpr double kDt = 1.0 / 60;
  engine::LogCapture log_;
  engine::testing::TempDir dir_;
  std::unique_ptr<engine::World> world_;
};

}  // namespace game_test
