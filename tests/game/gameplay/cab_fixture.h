// A small headless level for the cab's components: a scratch data folder, a silent mixer, the
// gameplay manager with a bus, and helpers to build widgets, click them and let game time pass.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>

#include "engine/audio/audio_source.h"
#include "engine/audio/audio_system.h"
#include "engine/core/log.h"
#include "engine/core/world.h"
#include "engine/platform/background_writer.h"
#include "engine/physics/physics_world.h"
#include "engine/platform/data_folder.h"
#include "engine/render_components/scene_components.h"
#include "engine/ui/widgets.h"
#include "engine/vehicle/vehicle_controller.h"
#include "game/boot.h"
#include "game/core/game_manager.h"
#include "game/core/initialize_game.h"
#include "game/core/save_data.h"
#include "game/core/zrk_save_load.h"
#include "game/gameplay/gameplay_manager.h"
#include "tests/engine/platform/platform_test_support.h"
#include "tests/game/gameplay/speed_hold.h"

namespace cab_test {

using engine::Json;

class CabTest : public ::testing::Test {
 protected:
  static constexpr double kDt = 1.0 / 60;

  void SetUp() override {
    game::ResetProcessState();
    world_ = std::make_unique<engine::World>();
    game::BootOptions boot;  // the null mixer, no ad network or analytics: the cab needs neither
    boot.contentRoot = BUSWAY_CONTENT_DIR;
    boot.dataFolder = dir_.path();
    boot.services = false;
    ASSERT_TRUE(game::BootWorld(world(), boot));
    // A level in play: one objective open, so nothing counts as decided.
    gm().Objectives = 1;
  }

  void TearDown() override {
    hold_.Release(world());
    world_.reset();
    game::ResetProcessState();
  }

  engine::World& world() { return *world_; }
  game::GameManager& gm() { return game::GameManager::Instance(); }
  game::SaveData& save() { return *game::SaveData::Instance(); }

  // The scene `build` makes becomes the active one, woken and started (one frame).
  void Load(std::function<void(engine::World&)> build) {
    world().RegisterScene("Cab", std::move(build));
    ASSERT_TRUE(world().LoadSceneNow("Cab"));
    Frames(1);
  }

  // A manager and a bus, as the level start leaves them.
  static engine::VehicleController& ManagerAndBus(engine::World& w) {
    auto& manager = w.CreateGameObject("GamePlayManager").AddComponent<game::GamePlayManager>();
    auto& bus = w.CreateGameObject("Bus").AddComponent<engine::VehicleController>();
    manager.CurrentPlayerBus = &bus;
    return bus;
  }

  static engine::GameObject& Ui(engine::World& w, const std::string& name, engine::GameObject* parent) {
    engine::GameObject& go = w.CreateGameObject(name, parent);
    go.AddComponent<engine::RectTransform>();
    return go;
  }
  static engine::Button& MakeButton(engine::World& w, const std::string& name, engine::GameObject* parent) {
    engine::GameObject& go = Ui(w, name, parent);
    go.AddComponent<engine::Image>();
    return go.AddComponent<engine::Button>();
  }
  static engine::Text& MakeText(engine::World& w, const std::string& name, engine::GameObject* parent) {
    return Ui(w, name, parent).AddComponent<engine::Text>();
  }

  // The bus has no body here, so its physics step reads 0 km/h: this holds the speed a test gives
  // it, written after every step as the vehicle's own step would.
  void SetSpeed(engine::VehicleController& bus, float kmh) { hold_.Set(world(), bus, kmh); }

  void Frames(int n) {
    for (int i = 0; i < n; ++i) world().Step(kDt);
  }
  void RunFor(double gameSeconds) {
    const double end = world().time().time + gameSeconds;
    for (int guard = 0; world().time().time < end - 1e-9 && guard < 1000000; ++guard) world().Step(kDt);
  }
  // As a player's press would: only a shown, interactable button reacts.
  static bool Press(engine::Button& b) { return b.Click(); }

  Json SaveFile() {
    engine::BackgroundWriter::Flush();  // the game's outcome saves are written off the frame
    std::ifstream in(dir_.path() / "SavedGame.json");
    return Json::parse(in);
  }

  engine::LogCapture log_;
  SpeedHold hold_;
  engine::testing::TempDir dir_;
  std::unique_ptr<engine::World> world_;
};

}  // namespace cab_test
