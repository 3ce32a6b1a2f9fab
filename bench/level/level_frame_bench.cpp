// Frame times of the real gameplay scene in a window at 1280x720: a city, the highway and the
// off-road levels (the flat first and the climbing last, its terrain grid) with their scenery, the spawned bus, the driving camera and the level's canvas.
// Run on a display, or headless:  xvfb-run -a -s "-screen 0 1280x720x24" busway_bench_level
// LP_NUM_THREADS defaults to 2 here (Mesa's software renderer), as on the machines we target.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "bench/render/frame_times.h"
#include "engine/core/log.h"
#include "engine/core/world.h"
#include "engine/render/window_backend.h"
#include "game/core/game_manager.h"
#include "game/boot.h"

namespace {

void BM_LevelFrame(benchmark::State& state) {
  setenv("LP_NUM_THREADS", "2", 0);
  setenv("SDL_AUDIODRIVER", "dummy", 0);
  const int level = static_cast<int>(state.range(0));
  const std::filesystem::path data =
      std::filesystem::temp_directory_path() / ("busway_bench_level_" + std::to_string(level));
  std::filesystem::create_directories(data);
  game::ResetProcessState();
  {
    engine::World world;
    game::BootOptions boot;  // drawn in a window, with the null mixer and headless ads
    const char* content = std::getenv("BUSWAY_CONTENT_DIR");  // another content folder, to compare
    boot.contentRoot = content && *content ? content : BUSWAY_CONTENT_DIR;
    boot.dataFolder = data;
    boot.houseAdView = false;
    game::BootWorld(world, boot);
    engine::WindowBackend backend;
    engine::WindowBackendConfig config;
    config.window.vsync = false;
    config.window.resizable = false;
    if (!backend.Open(world, config)) {
      state.SkipWithError("no display: run under xvfb-run");
    } else {
      game::GameManager& gm = game::GameManager::Instance();
      gm.CurrentLevel = level;
      gm.GameMode = (level - 1) / 20;
      gm.CurrentPlayer = level % 3;
      world.LoadSceneNow("GamePlay");
      auto frame = [&] {
        backend.PumpEvents(world);
        world.Step(1.0 / 60);
        backend.RenderWorld(world);
        backend.window().Present();  // unpaced: the time is the frame's own work
      };
      for (int i = 0; i < 30; ++i) frame();  // the level built, the bus spawned, textures loaded
      busway_bench::TimeFrames(state, frame);
      state.counters["draw_calls"] = backend.renderer().Stats().drawCalls;
      state.counters["triangles"] = static_cast<double>(backend.renderer().Stats().triangles);
      state.SetLabel("level " + std::to_string(level));
    }
  }
  game::ResetProcessState();
  std::filesystem::remove_all(data);
}
BENCHMARK(BM_LevelFrame)->Arg(1)->Arg(6)->Arg(21)->Arg(41)->Arg(46)->Iterations(600)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  engine::LogCapture quiet;  // the game's start-up lines would drown the table
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
