// The real gameplay scene in a headless world: services attached, a scratch data folder, a silent
// mixer, and helpers to play a level, let time pass, click buttons and read the save file and
// the analytics store.
#pragma once

#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/anim/animator.h"
#include "engine/audio/audio_source.h"
#include "engine/audio/audio_system.h"
#include "engine/core/log.h"
#include "engine/core/scene_file.h"
#include "engine/core/world.h"
#include "engine/minimap/minimap.h"
#include "engine/physics/physics_world.h"
#include "engine/platform/data_folder.h"
#include "engine/platform/player_prefs.h"
#include "engine/render/scene_components.h"
#include "engine/sdk/ads/network.h"
#include "engine/sdk/analytics/analytics.h"
#include "engine/ui/widgets.h"
#include "engine/vehicle/vehicle_controller.h"
#include "game/core/game_manager.h"
#include "game/core/initialize_game.h"
#include "tests/engine/sdk/analytics_rows.h"
#include "game/core/save_data.h"
#include "game/core/zrk_save_load.h"
#include "game/gameplay/gameplay_manager.h"
#include "game/level/zrk_game_controller.h"
#include "game/services/my_ads_manager.h"
#include "game/boot.h"
#include "game/services/services.h"
#include "tests/engine/platform/platform_test_support.h"

namespace level_test {

using engine::Json;

inline Json ReadJson(const std::filesystem::path& file) {
  std::ifstream in(file);
  return Json::parse(in);
}

inline int ModeOf(int level) { return (level - 1) / game::kLevelsPerModeBlock; }

class LevelTest : public ::testing::Test {
 protected:
  void SetUp() override {
    game::ResetProcessState();
    world_ = std::make_unique<engine::World>();
    game::BootOptions boot;
    boot.contentRoot = BUSWAY_CONTENT_DIR;
    boot.dataFolder = dir_.path();
    boot.houseAdView = false;
    boot.tuneAds = [](engine::ads::Settings& ads) { ads.headlessShowSeconds = 1; };
    ASSERT_TRUE(game::BootWorld(world(), boot));
    // The menu is another subsystem's scene: an empty stand-in keeps these runs on the level.
    world().RegisterScene("MainMenu", [](engine::World&) {});
  }

  void TearDown() override {
    world_.reset();
    game::ResetProcessState();
  }

  engine::World& world() { return *world_; }
  game::GameManager& gm() { return game::GameManager::Instance(); }
  game::SaveData& save() { return *game::SaveData::Instance(); }

  game::ZRK_GameController& controller() {
    engine::GameObject* go = world().FindWithTag("GameController");
    EXPECT_NE(go, nullptr);
    return *go->GetComponent<game::ZRK_GameController>();
  }

  // Starts `level` (global number) the way the level selection would: mode, level, bus, load.
  game::ZRK_GameController& Play(int level, int player = 1) {
    Choose(level, player);
    EXPECT_TRUE(world().LoadSceneNow("GamePlay"));
    return controller();
  }

  // The real scene with its document changed first (authoring cases the content does not have).
  game::ZRK_GameController& PlayPatched(int level, const std::function<void(Json&)>& patch, int player = 1) {
    world().RegisterScene("GamePlayPatched", [patch](engine::World& w) {
      Json doc = ReadJson(w.SceneFile("GamePlay"));
      patch(doc);
      engine::SceneBuild build(w, w.ActiveScene(), w.SceneFile("GamePlay"));
      build.SetDocument(std::move(doc));
      build.Build();
    });
    Choose(level, player);
    EXPECT_TRUE(world().LoadSceneNow("GamePlayPatched"));
    return controller();
  }

  // Every level built whole, as the validator builds the scene; a plain load builds the other
  // levels as their definitions alone.
  game::ZRK_GameController& PlayWhole(int level, int player = 1) {
    return PlayPatched(level, [](Json&) {}, player);
  }

  // Progress as the player has it before the level: the bootstrap, then the change, saved.
  void SetProgress(const std::function<void(game::SaveData&)>& change) {
    game::InitializeGame();
    change(save());
    game::ZRK_SaveLoad::SaveProgress();
  }

  void Frames(int n) {
    for (int i = 0; i < n; ++i) world().Step(kDt);
  }
  // Frames pass until the game clock reaches `t` (scaled seconds since the world began).
  void RunUntil(double t) {
    for (int guard = 0; world().time().time < t && guard < 1000000; ++guard) world().Step(kDt);
  }
  void RunFor(double gameSeconds) { RunUntil(world().time().time + gameSeconds); }
  void RunRealFor(double seconds) {
    const double end = world().time().unscaledTime + seconds;
    while (world().time().unscaledTime < end) world().Step(kDt);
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

  // Every objective of the level reported done, as the stops and walkers would.
  void CompleteObjectives() {
    for (int n = gm().Objectives; n > 0; --n) gm().TaskComplete();
  }

  Json SaveFile() { return ReadJson(dir_.path() / "SavedGame.json"); }

  std::vector<std::string> EventNames() {
    std::vector<std::string> names;
    const auto file = dir_.path() / "analytics.db";
    if (!std::filesystem::exists(file)) return names;  // nothing recorded yet
    for (const auto& row : sdk_test::Query(file, "SELECT name FROM events ORDER BY id")) names.push_back(row[0]);
    return names;
  }
  bool HasEvent(const std::string& name) {
    for (const auto& n : EventNames())
      if (n == name) return true;
    return false;
  }

  static constexpr double kDt = 1.0 / 60;
  engine::LogCapture log_;
  engine::testing::TempDir dir_;
  std::unique_ptr<engine::World> world_;

 private:
  void Choose(int level, int player) {
    gm().CurrentLevel = level;
    gm().GameMode = ModeOf(level);
    gm().CurrentPlayer = player;
  }
};

// The controller's component in a GamePlay document.
inline Json& ControllerJson(Json& doc) {
  for (auto& o : doc["objects"])
    if (o["name"] == "GameController") return o["components"][0];
  throw std::runtime_error("no GameController in the scene document");
}

// A level prefab's definition record, to change and put back through the instance's overrides.
inline Json LevelRecord(const std::string& prefab) {
  return ReadJson(std::filesystem::path(BUSWAY_CONTENT_DIR) / "prefabs/levels" / (prefab + ".json"))
      ["components"][0]["Level"];
}
inline void OverrideLevel(Json& doc, const std::string& levelName, const Json& record) {
  for (auto& o : doc["objects"])
    if (o["name"] == "Levels")
      for (auto& l : o["children"])
        if (l["name"] == levelName) l["overrides"] = Json{{":LevelDefinition", {{"Level", record}}}};
}

}  // namespace level_test
