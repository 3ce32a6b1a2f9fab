// Frames of the real gameplay scene headless at a 0.02 s step: city levels 1 and 6 with their
// pedestrians walking and the traffic out (and what else the level runs), after start-up, the bus
// standing at its spawn with its engine off: the world round a bus that does not drive. The
// played frame, the bus driving, is level/busway_bench_headless_level's.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <string>

#include "bench/level_bench_support.h"
#include "engine/core/world.h"
#include "engine/nav/nav_world.h"
#include "engine/traffic/traffic.h"
#include "game/world/pedistrian_controller.h"

namespace {

void BM_HeadlessLevelFrame(benchmark::State& state) {
  const int level = static_cast<int>(state.range(0));
  busway_bench::WithFreshProcess(state, "busway-bench-world", [&](const std::filesystem::path& dataFolder) {
    engine::World world;
    busway_bench::BootBenchWorld(world, dataFolder);  // headless: the null mixer and headless ads
    busway_bench::LoadLevel(world, level);
    for (int i = 0; i < 400; ++i) world.Step(0.02);  // the mesh built, everyone walking, traffic out
    for (auto _ : state) world.Step(0.02);
    const game::PedestrianCounts people = game::CountPedestrians(world);
    state.counters["pedestrians"] = people.alive;
    state.counters["walking"] = people.movedInLastSecond;
    state.counters["crowd_us"] = engine::NavWorld::Of(world).LastCrowdMicroseconds();
    state.counters["cars"] = engine::TrafficSystem::Of(world).VehicleCount();
    state.counters["frames_per_s"] = benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
  });
}
BENCHMARK(BM_HeadlessLevelFrame)->Arg(1)->Arg(6)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) { return busway_bench::RunBenchmarks(argc, argv); }
