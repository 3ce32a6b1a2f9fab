// The real gameplay scene in a headless world (the common scene fixture) with the menu left out,
// and helpers to play a level, let time pass and complete its objectives.
#pragma once

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "game/world/start_cam_follow.h"
#include "game/gameplay/gameplay_manager.h"
#include "engine/anim/animator.h"
#include "engine/minimap/minimap.h"
#include "engine/physics/physics_world.h"
#include "engine/sdk/analytics/analytics.h"
#include "engine/vehicle/vehicle_controller.h"
#include "game/gameplay/gameplay_manager.h"
#include "game/level/zrk_game_controller.h"
#include "tests/game/scene_test_support.h"

namespace level_test {

using engine::Json;
using game_test::ReadJson;

inline int ModeOf(int level) { return (level - 1) / game::kLevelsPerModeBlock; }

class LevelTest : public game_test::SceneTest {
 protected:
  void SetUp() override {
    SceneTest::SetUp();
    if (HasFatalFailure()) return;
    // The menu is another subsystem's scene: an empty stand-in keeps these runs on the level.
    world().RegisterScene("MainMenu", [](engine::World&) {});
  }

  game::ZRK_GameController& controller() {
    engine::GameObject* go = world().FindWithTag("GameController");
    EXPECT_NE(go, nullptr);
    return *go->GetComponent<game::ZRK_GameController>();
  }

  // Starts `level` (global number) the way the level selection would: mode, level, bus, load.
  // The level loaded and the bus taken at once, the intro skipped (its clock starts there).
  game::ZRK_GameController& Play(int level, int player = 1) {
    Choose(level, player);
    EXPECT_TRUE(world().LoadSceneNow("GamePlay"));
    SkipIntro();
    return controller();
  }

  // Played with `seconds` on its clock in place of the level's own (the figures a test is built on).
  game::ZRK_GameController& PlayWithClock(int level, int seconds, int player = 1) {
    auto& c = Play(level, player);
    game::Level_Data& data = c.Levels[size_t(level - 1)];
    data.Minutes = seconds / 60;
    data.Seconds = seconds % 60;
    c.LevelTime = float(seconds);
    return c;
  }

  void SkipIntro() {
    if (game::GamePlayManager* m = game::GamePlayManager::gameplaymanager.Get())
      if (game::StartCamFollow* intro = m->startCamera.Get()) intro->Skip();
  }

  // The real scene with its document changed first (authoring cases the content does not have).
  game::ZRK_GameController& PlayPatched(int level, const std::function<void(Json&)>& patch, int player = 1) {
    RegisterPatched("GamePlayPatched", "GamePlay", patch);
    Choose(level, player);
    EXPECT_TRUE(world().LoadSceneNow("GamePlayPatched"));
    SkipIntro();
    return controller();
  }

  // A content check run over the gameplay scene built apart (as the validator builds it), with
  // City_01's `overrides` set: authoring faults the shipped content does not have. Returns the
  // check's count; `faults` gets its reports.
  template <class CheckFn>
  int CheckCityOneWith(const Json& overrides, std::vector<std::string>& faults, CheckFn check) {
    Json doc = ReadJson(world().SceneFile("GamePlay"));
    for (auto& o : doc["objects"])
      if (o["name"] == "Levels")
        for (auto& l : o["children"])
          if (l["name"] == "City_01") l["overrides"] = overrides;
    engine::Scene scratch("check", engine::Scene::Kind::Templates);
    {
      engine::SceneBuild build(world(), scratch, world().SceneFile("GamePlay"));
      build.SetDocument(std::move(doc));
      build.Build();
    }
    int n = 0;
    for (const auto& root : scratch.roots())
      for (auto* c : root->GetComponentsInChildren<game::ZRK_GameController>(true))
        n += check(*c, [&](const std::string& f) { faults.push_back(f); });
    world().DiscardScene(scratch);
    return n;
  }

  // Every level built whole, as the validator builds the scene; a plain load builds the other
  // levels as their definitions alone.
  game::ZRK_GameController& PlayWhole(int level, int player = 1) {
    return PlayPatched(level, [](Json&) {}, player);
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

  // Every objective of the level reported done, as the stops and walkers would.
  void CompleteObjectives() {
    for (int n = gm().Objectives; n > 0; --n) gm().TaskComplete();
  }

  bool HasEvent(const std::string& name) {
    for (const auto& n : EventNames())
      if (n == name) return true;
    return false;
  }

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
