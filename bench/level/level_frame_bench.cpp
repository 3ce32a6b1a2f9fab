// Frame times of the real gameplay scene in a window at 1280x720: a city, the highway and the
// off-road levels (the flat first and the climbing last, its terrain grid) with their scenery, the
// spawned bus, the driving camera and the level's canvas; and city level 1 at quality 1 driven by
// the autopilot through its traffic and pedestrians.
// Run on a display, or headless:  xvfb-run -a -s "-screen 0 1280x720x24" busway_bench_level
// LP_NUM_THREADS defaults to 2 here (Mesa's software renderer), as on the machines we target.
#include <benchmark/benchmark.h>

#include <sys/resource.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "app/vehicle_commands.h"
#include "bench/level_bench_support.h"
#include "bench/render/frame_times.h"
#include "engine/core/world.h"
#include "engine/render_components/scene_components.h"
#include "engine/render/window_backend.h"
#include "engine/traffic/traffic_system.h"
#include "engine/vehicle/autopilot.h"
#include "engine/vehicle/vehicle_controller.h"
#include "engine/vehicle/vehicle_scene_manager.h"
#include "game/cab/gameplay_ui_handler.h"
#include "game/core/save_data.h"
#include "game/world/pedistrian_controller.h"

namespace {

// Boots a world with its window open, unpaced, then runs `body(world, backend)`; skipped with
// no display.
template <typename F>
void WithWindowWorld(benchmark::State& state, const std::filesystem::path& contentRoot, F body) {
  setenv("LP_NUM_THREADS", "2", 0);
  setenv("SDL_AUDIODRIVER", "dummy", 0);
  busway_bench::WithFreshProcess(state, "busway-bench-level", [&](const std::filesystem::path& dataFolder) {
    engine::World world;
    busway_bench::BootBenchWorld(world, dataFolder, /*houseAdView=*/false, contentRoot);  // the null mixer and headless ads
    engine::WindowBackend backend;
    engine::WindowBackendConfig config;
    config.window.vsync = false;
    config.window.resizable = false;
    if (!backend.Open(world, config)) return state.SkipWithError("no display: run under xvfb-run");
    body(world, backend);
  });
}

// One whole frame, not waiting for the display: the time is the frame's own work.
void WindowFrame(engine::World& world, engine::WindowBackend& backend) {
  backend.PumpEvents(world);
  world.Step(1.0 / 60);
  backend.RenderWorld(world);
  backend.window().Present();
}

void BM_LevelFrame(benchmark::State& state) {
  const int level = static_cast<int>(state.range(0));
  const char* content = std::getenv("BUSWAY_CONTENT_DIR");  // another content folder, to compare
  WithWindowWorld(state, content && *content ? content : BUSWAY_CONTENT_DIR,
                  [&](engine::World& world, engine::WindowBackend& backend) {
    busway_bench::LoadLevel(world, level, /*player=*/level % 3);
    auto frame = [&] { WindowFrame(world, backend); };
    for (int i = 0; i < 30; ++i) frame();  // the level built, the bus spawned, textures loaded
    busway_bench::TimeFrames(state, frame);
    state.counters["draw_calls"] = backend.renderer().Stats().drawCalls;
    state.counters["triangles"] = static_cast<double>(backend.renderer().Stats().triangles);
    state.SetLabel("level " + std::to_string(level));
  });
}
BENCHMARK(BM_LevelFrame)->Arg(1)->Arg(6)->Arg(21)->Arg(41)->Arg(46)->Iterations(600)->UseManualTime()->Unit(benchmark::kMillisecond);

// City level 1 as it is played: quality 1, the engine started from the dashboard and the autopilot
// driving from stop to stop through the traffic and the pedestrians, every list and objective
// accepted. Timed from 8 s in, when the traffic (5 s) and the walkers are up; the level takes
// longer than the timed frames, so every one is a driving or a boarding frame. Argument 1: with the
// rear-view mirror shown (its camera drawing into a texture each frame).
void BM_CityLevel1Autopilot(benchmark::State& state) {
  const bool mirror = state.range(0) != 0;
  WithWindowWorld(state, BUSWAY_CONTENT_DIR, [&](engine::World& world, engine::WindowBackend& backend) {
    if (game::SaveData* save = game::SaveData::Instance()) save->Quality = 1;  // the level applies the saved one
    busway_bench::LoadLevel(world, 1, /*player=*/0);
    busway_bench::LevelDriver driver;
    long long boarding = 0, ended = 0;
    auto drive = [&] {
      WindowFrame(world, backend);
      if (driver.AfterFrame(world) != busway_bench::LevelDriver::Outcome::Playing) ++ended;
      boarding += busway_bench::LevelDriver::Boarding(world);
    };
    for (int i = 0; i < 480; ++i) drive();
    if (!driver.Piloted()) {
      state.SkipWithError(("no autopilot: " + driver.Error()).c_str());
    } else {
      if (mirror) {
        game::GamePlayUIHandler* dash = world.FindObjectOfType<game::GamePlayUIHandler>();
        if (dash && !dash->isMirrorOn) dash->ShowBackMirror();
      }
      boarding = ended = 0;
      rusage u{};
      getrusage(RUSAGE_SELF, &u);
      const auto cpuMs = [&u] {
        return (u.ru_utime.tv_sec + u.ru_stime.tv_sec) * 1000.0 + (u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1000.0;
      };
      const double cpu0 = cpuMs();
      const std::size_t frames = busway_bench::TimeFrames(state, drive);
      getrusage(RUSAGE_SELF, &u);
      // The whole process's CPU time (the driver's raster threads too): steadier than wall
      // time on a shared machine; the target machine has two cores for all of it.
      state.counters["cpu_ms_per_frame"] = (cpuMs() - cpu0) / double(frames);
      state.counters["peak_rss_MB"] = double(u.ru_maxrss) / 1024.0;
      state.counters["quality"] = engine::QualitySettings::GetQualityLevel();
      const auto* traffic = world.GetSystem<engine::TrafficSystem>();
      state.counters["traffic"] = traffic ? traffic->VehicleCount() : 0;
      state.counters["pedestrians"] = game::CountPedestrians(world).alive;
      state.counters["draw_calls"] = backend.renderer().Stats().drawCalls;
      state.counters["boarding_frames"] = double(boarding);
      state.counters["result_frames"] = double(ended);
      // To look at the scene: BUSWAY_BENCH_SCREENSHOT=file.png
      if (const char* shot = std::getenv("BUSWAY_BENCH_SCREENSHOT")) backend.Screenshot(world, shot);
      const glm::ivec2 size = backend.window().DrawableSize();
      state.SetLabel(std::to_string(size.x) + "x" + std::to_string(size.y) + " city level 1, autopilot" +
                     (mirror ? ", mirror shown" : ""));
    }
  });
}
BENCHMARK(BM_CityLevel1Autopilot)->Arg(0)->Arg(1)->Iterations(1800)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) { return busway_bench::RunBenchmarks(argc, argv); }
