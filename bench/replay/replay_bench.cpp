// What recording costs a frame: the input stream's share on an empty frame (most frames) and on a
// busy one (a key and a pointer move), and the state checksum taken after every frame in city
// level 1 with the autopilot driving.
#include <benchmark/benchmark.h>

#include "app/vehicle_commands.h"
#include "bench/level_bench_support.h"
#include "engine/core/input.h"
#include "engine/replay/replay_stream.h"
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

}  // namespace

int main(int argc, char** argv) { return busway_bench::RunBenchmarks(argc, argv); }
