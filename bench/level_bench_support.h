// What the level benchmarks share: a booted world on a fresh data folder between two process
// resets, the played level (played_level.h), and a main that keeps the game's log out of the table.
#pragma once

#include <benchmark/benchmark.h>

#include "bench/played_level.h"
#include "bench/temp_data_folder.h"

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

inline int RunBenchmarks(int argc, char** argv) {
  // The game's lines would drown the table: off the terminal, and kept nowhere (a capture would
  // hold every line of the run and count as the game's allocations).
  engine::Log::SetStderr(false);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  engine::Log::SetStderr(true);
  return 0;
}

}  // namespace busway_bench
