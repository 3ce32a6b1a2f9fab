// What recording costs a frame: the input stream's share on an empty frame (most frames) and on a
// busy one (a key and a pointer move), and the state checksum taken after every frame in city
// level 1 with the autopilot driving. And what the ghost costs: the pose track's share of a fixed
// step, and a frame of city level 1 with the ghost of a best win against the same frame without.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <filesystem>

#include "app/vehicle_commands.h"
#include "bench/level_bench_support.h"
#include "engine/core/input.h"
#include "engine/replay/replay_file.h"
#include "engine/replay/replay_stream.h"
#include "engine/platform/file_io.h"
#include "game/replay/ghost_race.h"
#include "game/replay/replay_system.h"

namespace {

void BM_StreamEmptyFrame(benchmark::State& state) {
  engine::Input in;
  engine::replay::StreamWriter w;
  w.OnFrame(in, 1.0 / 60);
  for (auto _ : state) {
    in.BeginFrame();
    w.OnFrame(in, 1.0 / 60);
  }
  benchmark::DoNotOptimize(w.frames());
}
BENCHMARK(BM_StreamEmptyFrame);

void BM_StreamBusyFrame(benchmark::State& state) {
  engine::Input in;
  engine::replay::StreamWriter w;
  bool down = false;
  float x = 0;
  for (auto _ : state) {
    in.QueueKey("Up", down = !down);
    in.QueueMouseMove({x += 1, 300});
    w.OnFrame(in, 1.0 / 60);
    in.BeginFrame();
  }
  state.counters["bytes/frame"] = double(w.Finish().size()) / double(state.iterations());
}
BENCHMARK(BM_StreamBusyFrame);

void BM_StateChecksumInCityLevel1(benchmark::State& state) {
  busway_bench::WithFreshProcess(state, "busway-bench-replay", [&](const std::filesystem::path& data) {
    engine::World world;
    busway_bench::BootBenchWorld(world, data);
    busway_bench::LoadLevel(world, 1, 0);
    for (int i = 0; i < 200; ++i) world.Step(0.02);
    std::string e;
    busway::StartAutopilot(world, 30, e);
    for (int i = 0; i < 100; ++i) world.Step(0.02);
    for (auto _ : state) benchmark::DoNotOptimize(game::ReplaySystem::StateChecksum(world));
  });
}
BENCHMARK(BM_StateChecksumInCityLevel1);

void BM_TrackStep(benchmark::State& state) {
  engine::replay::TrackWriter w;
  w.Reset(0.02);
  uint32_t step = 0;
  glm::vec3 p(0.0f);
  for (auto _ : state) {
    ++step;
    p += glm::vec3(0.01f * std::sin(float(step) * 0.01f), 0, 0.2f);
    w.OnStep(step, p, glm::angleAxis(float(step) * 1e-3f, glm::vec3(0, 1, 0)));
  }
  benchmark::DoNotOptimize(w.poses());
}
BENCHMARK(BM_TrackStep);

// City level 1 at a 1/60 s frame, the autopilot driving, with the ghost of a best win (a track along
// the route the autopilot drives, made by a first run) shown: arg 1; hidden (not drawn, not moved): 0.
// "ghost µs" is the ghost's own LateUpdate, timed apart. Headless: the draws it adds (one per part,
// blended) are not in these figures.
void BM_GhostFrameInCityLevel1(benchmark::State& state) {
  busway_bench::WithFreshProcess(state, "busway-bench-ghost", [&](const std::filesystem::path& data) {
    const game::ReplaySystem::Identity id{"bench", "bench-content", 1};
    {
      // The best win: the autopilot's drive, recorded.
      engine::World world;
      busway_bench::BootBenchWorld(world, data);
      world.AddSystem<game::ReplaySystem>(game::ReplaySystem::Mode::Record, id);
      busway_bench::LoadLevel(world, 1, 0);
      for (int i = 0; i < 200; ++i) world.Step(1.0 / 60);
      std::string e;
      busway::StartAutopilot(world, 30, e);
      for (int i = 0; i < 2400; ++i) world.Step(1.0 / 60);
      // Ended as a win, it is kept as the level's best.
      world.GetSystem<game::ReplaySystem>()->FlushRun("won");
    }
    game::ResetProcessState();
    engine::World world;
    busway_bench::BootBenchWorld(world, data);
    world.AddSystem<game::ReplaySystem>(game::ReplaySystem::Mode::Record, id);
    busway_bench::LoadLevel(world, 1, 0);
    for (int i = 0; i < 200; ++i) world.Step(1.0 / 60);
    game::GhostRace* ghost = world.FindObjectOfType<game::GhostRace>();
    if (!ghost || !ghost->HasGhost()) return state.SkipWithError("no ghost");
    ghost->SetShown(state.range(0) != 0);
    std::string e;
    busway::StartAutopilot(world, 30, e);
    double ghostNs = 0;
    int64_t frames = 0;
    for (auto _ : state) {
      world.Step(1.0 / 60);
      state.PauseTiming();
      const auto t0 = std::chrono::steady_clock::now();
      ghost->LateUpdate();
      ghostNs += double(std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now() - t0).count());
      ++frames;
      // A level's worth of frames, then the same stretch again (the level reloaded).
      if (frames % 2400 == 0) {
        busway_bench::LoadLevel(world, 1, 0);
        for (int i = 0; i < 200; ++i) world.Step(1.0 / 60);
        ghost = world.FindObjectOfType<game::GhostRace>();
        ghost->SetShown(state.range(0) != 0);
        busway::StartAutopilot(world, 30, e);
      }
      state.ResumeTiming();
    }
    state.counters["ghost µs"] = ghostNs / 1000 / double(std::max<int64_t>(1, frames));
    state.counters["parts"] = double(ghost->Ghost() ? ghost->Ghost()->GetComponentsInChildren<engine::MeshRenderer>(true).size() : 0);
  });
}
BENCHMARK(BM_GhostFrameInCityLevel1)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) { return busway_bench::RunBenchmarks(argc, argv); }
