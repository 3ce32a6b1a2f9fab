// The real front-end scenes in a headless world: services attached, a scratch data folder, URL
// opening off, a fast offline ad network, and helpers to click, press keys, let time pass and read
// the save file, the preferences and the analytics store.
#pragma once

#include <gtest/gtest.h>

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
#include "engine/daily/daily_reward.h"
#include "engine/platform/application.h"
#include "engine/platform/data_folder.h"
#include "engine/platform/player_prefs.h"
#include "engine/render/scene_components.h"
#include "engine/sdk/ads/network.h"
#include "engine/ui/widgets.h"
#include "game/core/game_manager.h"
#include "game/core/initialize_game.h"
#include "game/core/save_data.h"
#include "game/core/zrk_save_load.h"
#include "game/menus/menus.h"
#include "game/services/my_ads_manager.h"
#include "game/boot.h"
#include "game/services/services.h"
#include "tests/engine/platform/platform_test_support.h"
#include "tests/engine/sdk/analytics_rows.h"

namespace menus_test {

using engine::Json;

inline Json ReadJson(const std::filesystem::path& file) {
  std::ifstream in(file);
  return Json::parse(in);
}

// The object named `path` ("Canvas/Stats") inside a scene document.
inline Json* FindInDoc(Json& doc, const std::string& path) {
  Json* list = &doc["objects"];
  Json* found = nullptr;
  size_t at = 0;
  while (at <= path.size()) {
    const size_t slash = path.find('/', at);
    const std::string name = path.substr(at, slash == std::string::npos ? std::string::npos : slash - at);
    found = nullptr;
    for (auto& o : *list)
      if (o.value("name", "") == name) found = &o;
    if (!found || slash == std::string::npos) return found;
    list = &(*found)["children"];
    at = slash + 1;
  }
  return found;
}

inline Json& ComponentIn(Json& object, const std::string& type) {
  for (auto& c : object["components"])
    if (c["type"] == type) return c;
  throw std::runtime_error("no " + type + " in " + object.value("name", ""));
}

class MenusTest : public ::testing::Test {
 protected:
  void SetUp() override {
    game::ResetProcessState();
    world_ = std::make_unique<engine::World>();
    game::BootOptions boot;  // headless: URL opening off (recorded only), a fast offline ad network
    boot.contentRoot = BUSWAY_CONTENT_DIR;
    boot.dataFolder = dir_.path();
    boot.houseAdView = false;
    boot.tuneAds = [](engine::ads::Settings& ads) {
      ads.headlessShowSeconds = 1;
      ads.loadLatencySeconds = 0.1;
    };
    ASSERT_TRUE(game::BootWorld(world(), boot));
    engine::daily::Clock::Set(*engine::daily::ParseIsoTime("2024-03-01T10:00:00"));
    // The level is another subsystem's: an empty stand-in keeps these runs in the menus.
    world().RegisterScene("GamePlay", [](engine::World&) {});
  }

  void TearDown() override {
    world_.reset();
    game::ResetProcessState();
  }

  engine::World& world() { return *world_; }
  game::GameManager& gm() { return game::GameManager::Instance(); }
  game::SaveData& save() { return *game::SaveData::Instance(); }

  void Load(const std::string& scene) { ASSERT_TRUE(world().LoadSceneNow(scene)) << scene; }
  // A real scene with its document changed first (authoring cases the content does not have).
  void LoadPatched(const std::string& scene, const std::function<void(Json&)>& patch) {
    world().RegisterScene(scene + "Patched", [scene, patch](engine::World& w) {
      Json doc = ReadJson(w.SceneFile(scene));
      patch(doc);
      engine::SceneBuild build(w, w.ActiveScene(), w.SceneFile(scene));
      build.SetDocument(std::move(doc));
      build.Build();
    });
    Load(scene + "Patched");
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
  void RunFor(double gameSeconds) {
    const double end = world().time().time + gameSeconds;
    for (int guard = 0; world().time().time + 1e-9 < end && guard < 1000000; ++guard) world().Step(kDt);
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
    ASSERT_EQ(engine::ButtonAt(world(), engine::RectOf(*go).center()), b) << path << " is covered";
    b->Click();
  }
  // The back key: a tap is one frame down; held stays down for `frames` frames.
  void BackKey(int heldFrames = 1) {
    world().input().QueueKey("Escape", true);
    Frames(heldFrames);
    world().input().QueueKey("Escape", false);
    Frames(1);
  }

  template <class T>
  T& Controller(const std::string& object) {
    engine::GameObject* go = At(object);
    EXPECT_NE(go, nullptr) << object;
    return *go->GetComponent<T>();
  }

  Json SaveFile() { return ReadJson(dir_.path() / "SavedGame.json"); }
  std::vector<std::string> EventNames() {
    std::vector<std::string> names;
    const auto file = dir_.path() / "analytics.db";
    if (!std::filesystem::exists(file)) return names;
    for (const auto& row : sdk_test::Query(file, "SELECT name FROM events ORDER BY id")) names.push_back(row[0]);
    return names;
  }
  int EventCount(const std::string& name) {
    int n = 0;
    for (const auto& e : EventNames()) n += e == name;
    return n;
  }

  static constexpr double kDt = 1.0 / 60;
  engine::LogCapture log_;
  engine::testing::TempDir dir_;
  std::unique_ptr<engine::World> world_;
};

}  // namespace menus_test
