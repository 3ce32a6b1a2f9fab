// A level played headless at a fixed step as a player would (the benchmarks' and the allocation
// test's): a booted world on a data folder, the gameplay scene of a level, the autopilot driving.
#pragma once

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "engine/core/log.h"
#include "engine/core/world.h"
#include "engine/physics/rigidbody.h"
#include "engine/traffic/traffic.h"
#include "engine/ui/widgets.h"
#include "engine/vehicle/vehicle_controller.h"
#include "engine/vehicle/vehicle_scene_manager.h"
#include "app/vehicle_commands.h"
#include "game/boot.h"
#include "game/core/game_manager.h"
#include "game/level/zrk_game_controller.h"

namespace busway_bench {

// More than the level's ten cars do not fit its ring round the bus: a wider ring and closer
// spawns, so a cap of 200 puts 200 cars on the city's lanes.
inline void RoomForTraffic(engine::World& world) {
  for (engine::TrafficManager* m : world.FindObjectsOfType<engine::TrafficManager>(true)) {
    m->settings.spawnMinDistance = 20;
    m->settings.spawnMaxDistance = 400;
    m->settings.removeDistance = 450;
    m->settings.spawnGap = 9;
  }
}

// Boots `world` headless (the null mixer and headless ads) on `dataFolder`.
inline void BootBenchWorld(engine::World& world, const std::filesystem::path& dataFolder,
                           bool houseAdView = false,
                           const std::filesystem::path& contentRoot = BUSWAY_CONTENT_DIR) {
  game::BootOptions boot;
  boot.contentRoot = contentRoot;
  boot.dataFolder = dataFolder;
  boot.houseAdView = houseAdView;
  game::BootWorld(world, boot);
}

// Loads the gameplay scene of `level` in its mode; `player` picks the bus, unset keeps the
// game's default.
inline void LoadLevel(engine::World& world, int level, std::optional<int> player = std::nullopt) {
  game::GameManager& gm = game::GameManager::Instance();
  gm.CurrentLevel = level;
  gm.GameMode = (level - 1) / 20;
  if (player) gm.CurrentPlayer = *player;
  world.LoadSceneNow("GamePlay");
}

// What a player does between frames of a level, headless or in a window: the engine started from
// the dashboard, the autopilot driving from stop to stop, every passenger list and objective
// accepted as it shows, until the level's result panel.
class LevelDriver {
 public:
  enum class Outcome { Playing, Won, Lost };

  Outcome AfterFrame(engine::World& w) {
    if (!engineStarted_) {  // pressed until its handler takes it (the button hides itself)
      Press(w, "Dashboard/StartOrKillEngine_Btn");
      engineStarted_ = !Active(w, "Dashboard/StartOrKillEngine_Btn");
    }
    if (engineStarted_ && !piloted_) piloted_ = busway::StartAutopilot(w, 30, error_);
    if (Active(w, "Canvas/LevelComplete") || Active(w, "Canvas/FinalComplete")) return Outcome::Won;
    if (Active(w, "Canvas/LevelFailed")) return Outcome::Lost;
    if (Active(w, "Canvas/ObjectivePanel")) Press(w, "Canvas/ObjectivePanel/Window/Accept_Btn");
    return Outcome::Playing;
  }
  bool Piloted() const { return piloted_; }
  const std::string& Error() const { return error_; }

  // The bus stands frozen in a stop's bay while its passengers board or leave.
  static bool Boarding(engine::World& w) {
    engine::VehicleController* bus = engine::VehicleSceneManager::Of(w).activePlayerVehicle();
    const engine::Rigidbody* body = bus ? bus->GetComponent<engine::Rigidbody>() : nullptr;
    return body && body->isKinematic;
  }

 private:
  static bool Active(engine::World& world, const char* path) {
    const engine::GameObject* go = world.FindPath(path);
    return go && go->activeInHierarchy();
  }
  static void Press(engine::World& world, const char* path) {
    engine::GameObject* go = world.FindPath(path);
    auto* b = go && go->activeInHierarchy() ? go->GetComponent<engine::Button>() : nullptr;
    if (b && b->CanClick()) b->Click();
  }

  bool engineStarted_ = false, piloted_ = false;
  std::string error_;
};

// A level played headless at a fixed step by a LevelDriver. Start() builds a fresh world for it
// (again after each result) and plays the first `warmSeconds` untimed: the traffic is out at 5 s.
class PlayedLevel {
 public:
  using Outcome = LevelDriver::Outcome;

  PlayedLevel(std::filesystem::path dataFolder, int level, double dt = 0.02) : data_(std::move(dataFolder)), level_(level), dt_(dt) {}
  ~PlayedLevel() { world_.reset(); }

  // Called once the scene is up (before the traffic starts), to scale it.
  std::function<void(engine::World&)> setup;
  double warmSeconds = 7;

  // A fresh process state and data folder, the level loaded and played up to `warmSeconds`.
  // False with `error` when the autopilot could not take the bus.
  bool Start(std::string& error) {
    world_.reset();
    game::ResetProcessState();
    std::error_code ec;
    for (const auto& entry : std::filesystem::directory_iterator(data_, ec)) std::filesystem::remove_all(entry.path(), ec);
    controller_.Reset();
    world_ = std::make_unique<engine::World>();
    BootBenchWorld(*world_, data_, /*houseAdView=*/true);
    LoadLevel(*world_, level_, /*player=*/0);
    driver_ = LevelDriver();
    bool setUp = false;
    for (double t = 0; t < warmSeconds; t += dt_) {
      world_->Step(dt_);
      if (AfterFrame() != Outcome::Playing) return (error = "the level ended while warming up", false);
      if (!setUp && t >= 1) {  // the mesh built and the walkers out
        setUp = true;
        if (setup) setup(*world_);
      }
      if (t > 5 && !driver_.Piloted()) return (error = "the autopilot did not take the bus: " + driver_.Error(), false);
    }
    return true;
  }

  engine::World& world() { return *world_; }
  // The level's win or loss is decided: the frames from here to the panel are its outcome's, not play.
  bool Decided() {
    if (!controller_) controller_ = world_->FindObjectOfType<game::ZRK_GameController>();
    const game::ZRK_GameController* c = controller_.Get();
    return c && c->outcomeDecided();
  }
  // Kept out of line so a profiler can collect just the timed frames (callgrind's --toggle-collect).
  [[gnu::noinline]] void Step() { world_->Step(dt_); }
  Outcome AfterFrame() { return driver_.AfterFrame(*world_); }
  bool Boarding() { return LevelDriver::Boarding(*world_); }

 private:
  std::filesystem::path data_;
  int level_;
  double dt_;
  std::unique_ptr<engine::World> world_;
  LevelDriver driver_;
  engine::Ref<game::ZRK_GameController> controller_;
};

}  // namespace busway_bench
