// What the driving score's measuring costs per fixed step: city level 1 (17 pedestrians) with the
// bus at its spawn, engine running, riders on board, until ten traffic cars are about; then the
// meter's own step (the bus's body, its contact manifolds, the traffic list, the stop, the walkers
// near its body, the doors) timed alone. Arg 0: the bus standing; 1: driving at about 30 km/h
// down its first street (the walkers are looked at only while it moves).
#include <benchmark/benchmark.h>

#include "bench/level_bench_support.h"
#include "engine/nav/nav_world.h"
#include "engine/traffic/traffic_system.h"
#include "engine/vehicle/vehicle_controller.h"
#include "game/bus/bus_handler.h"
#include "game/gameplay/gameplay_manager.h"
#include "game/score/score_meter.h"
#include "game/world/start_cam_follow.h"

namespace {

constexpr double kDt = 0.02;

void BM_ScoreMeterStep(benchmark::State& state) {
  busway_bench::WithFreshProcess(state, "busway-bench-score", [&](const std::filesystem::path& data) {
    engine::World world;
    world.time().fixedDeltaTime = kDt;
    busway_bench::BootBenchWorld(world, data);
    busway_bench::LoadLevel(world, 1);
    game::GamePlayManager* gpm = game::GamePlayManager::gameplaymanager.Get();
    if (!gpm) return state.SkipWithError("no gameplay manager");
    if (auto* intro = gpm->startCamera.Get()) intro->Skip();
    for (int i = 0; i < 10; ++i) world.Step(kDt);
    engine::VehicleController* bus = gpm->CurrentPlayerBus.Get();
    if (!bus) return state.SkipWithError("no bus");
    if (auto* rig = gpm->PlayerBusRig())
      for (int i = 0; i < 3; ++i) rig->ShowPassengerInBus();
    bus->StartEngine(true);
    const auto* traffic = world.GetSystem<engine::TrafficSystem>();
    for (int i = 0; i < 3000 && (!traffic || traffic->VehicleCount() < 10); ++i) {
      world.Step(kDt);
      traffic = world.GetSystem<engine::TrafficSystem>();
    }
    if (state.range(0) == 1) {
      world.input().QueueKey("Up", true);
      for (int i = 0; i < 1000 && bus->SignedSpeed() < 30; ++i) world.Step(kDt);
      world.input().QueueKey("Up", false);
      world.Step(kDt);
    }
    game::ScoreMeter* meter = game::ScoreMeter::Current();
    if (!meter) return state.SkipWithError("no score meter");
    state.counters["cars"] = traffic ? traffic->VehicleCount() : 0;
    state.counters["kmh"] = bus->SignedSpeed();
    state.counters["walkersNear"] = double(engine::NavWorld::Of(world).CloseAgents().size());
    for (auto _ : state) meter->FixedUpdate();
  });
}
BENCHMARK(BM_ScoreMeterStep)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) { return busway_bench::RunBenchmarks(argc, argv); }
