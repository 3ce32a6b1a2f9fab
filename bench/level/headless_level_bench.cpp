// The gameplay scene of city level 1, headless, with the autopilot driving the city bus from the
// spawn to the first stop (and again from the spawn whenever it has parked), one frame a fixed
// step (--dt 0.02): the whole frame, physics, vehicle, autopilot, game components, ads and
// analytics ticks included. Also counts heap allocations per frame. Arg 0 is the whole scene;
// arg 1 the same drive with the level's pedestrians and traffic switched off, the share of
// driving alone.
#include <benchmark/benchmark.h>

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <new>
#include <string>

#include "app/vehicle_commands.h"
#include "bench/level_bench_support.h"
#include "engine/core/world.h"
#include "engine/traffic/traffic.h"
#include "engine/vehicle/autopilot.h"
#include "engine/vehicle/vehicle_controller.h"
#include "engine/vehicle/vehicle_scene_manager.h"

namespace {
std::atomic<long long> gAllocations{0};
}  // namespace

// Counting every allocation of the process: plain malloc and free underneath.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
void* operator new(std::size_t n) {
  gAllocations.fetch_add(1, std::memory_order_relaxed);
  if (void* p = std::malloc(n ? n : 1)) return p;
  throw std::bad_alloc();
}
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
#pragma GCC diagnostic pop

namespace {

void BM_HeadlessCityLevel1Autopilot(benchmark::State& state) {
  busway_bench::WithFreshProcess(state, "busway-bench-headless-level", [&](const std::filesystem::path& dataFolder) {
    engine::World world;
    busway_bench::BootBenchWorld(world, dataFolder, /*houseAdView=*/true);
    busway_bench::LoadLevel(world, 1, /*player=*/0);
    for (int i = 0; i < 150; ++i) world.Step(0.02);  // the level built, the bus spawned and settled
    engine::VehicleController* bus = engine::VehicleSceneManager::Of(world).activePlayerVehicle();
    std::string error;
    if (!bus || !busway::StartAutopilot(world, 30, error)) {
      state.SkipWithError(("no autopilot: " + error).c_str());
      return;
    }
    bus->StartEngine();
    const glm::vec3 spawn = bus->transform().Position();
    const glm::quat heading = bus->transform().Rotation();
    auto* pilot = bus->GetComponent<engine::Autopilot>();
    const bool drivingOnly = state.range(0) == 1;
    if (drivingOnly) {
      if (engine::GameObject* people = world.FindPath("Levels/City_01/Pedestrians")) people->SetActive(false);
    }
    for (int i = 0; i < 300; ++i) {  // past the traffic's start at 5 s
      world.Step(0.02);
      if (pilot->Parked()) bus->PlaceAt(spawn, heading);
    }
    if (drivingOnly)
      if (auto* traffic = world.GetSystem<engine::TrafficSystem>()) traffic->Stop();
    long long frames = 0, parks = 0;
    const long long before = gAllocations.load();
    for (auto _ : state) {
      world.Step(0.02);
      ++frames;
      if (pilot->Parked()) {  // back to the start for another drive
        bus->PlaceAt(spawn, heading);
        ++parks;
      }
    }
    const long long allocations = gAllocations.load() - before;
    state.counters["frames_per_s"] = benchmark::Counter(double(frames), benchmark::Counter::kIsRate);
    state.counters["allocs_per_frame"] = double(allocations) / double(std::max(frames, 1LL));
    state.counters["parks"] = double(parks);
  });
}
BENCHMARK(BM_HeadlessCityLevel1Autopilot)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond)->MinTime(3);

}  // namespace

int main(int argc, char** argv) { return busway_bench::RunBenchmarks(argc, argv); }
