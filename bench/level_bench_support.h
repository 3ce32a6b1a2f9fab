// What the level benchmarks share: a booted world on a fresh data folder between two process
// resets, the gameplay scene of a level, and a main that keeps the game's log out of the table.
#pragma once

#include <benchmark/benchmark.h>

#include <filesystem>
#include <optional>

#include "bench/temp_data_folder.h"
#include "engine/core/log.h"
#include "engine/core/world.h"
#include "game/boot.h"
#include "game/core/game_manager.h"

namespace busway_bench {

// Runs `body(dataFolder)` on a fresh data folder named after `folder`, with the process's
// singletons reset before and after, so a case never sees the one before it.
template <typename F>
void WithFreshProcess(benchmark::State& state, const char* folder, F body) {
  const TempDataFolder data(folder);
  if (!data.ok()) return state.SkipWithError("no temporary data folder");
  game::ResetProcessState();
  body(data.path());
  game::ResetProcessState();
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

inline int RunBenchmarks(int argc, char** argv) {
  engine::LogCapture quiet;  // the game's start-up lines would drown the table
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}

}  // namespace busway_bench
