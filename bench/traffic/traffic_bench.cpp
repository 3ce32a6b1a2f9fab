// One frame of the traffic's lane logic (ring, spawns, gaps, placing): ten cars on a lane each way
// of 60 points (a 900 m city route), the bus driving along the middle. Goal: 10 us or less (the
// cars' physics is counted with the physics step, not here).
#include <benchmark/benchmark.h>

#include "engine/core/world.h"
#include "engine/traffic/traffic.h"

namespace {

using namespace engine;

void BM_TrafficFrame(benchmark::State& state) {
  RegisterTrafficTypes();
  World world;
  GameObject& bus = world.CreateGameObject("Bus");
  GameObject& car = world.CreateGameObject("Car");
  car.SetActive(false);
  std::vector<glm::vec3> right, left;
  for (int i = 0; i < 60; ++i) {
    const float z = float(i) * 15, bend = 20 * std::sin(float(i) * 0.1f);
    right.push_back({bend + 3.3f, 0, z});
    left.insert(left.begin(), glm::vec3(bend - 3.3f, 0, z));
  }
  world.CreateGameObject("Lane_R").AddComponent<TrafficLane>().points = right;
  world.CreateGameObject("Lane_L").AddComponent<TrafficLane>().points = left;
  auto& manager = world.CreateGameObject("Traffic").AddComponent<TrafficManager>();
  manager.vehicles = {&car};
  manager.StartTraffic(bus);
  TrafficSystem& traffic = TrafficSystem::Of(world);
  const double dt = 0.02;
  float z = 200;
  auto frame = [&] {
    z += 0.2f;
    if (z > 700) z = 200;
    bus.transform().SetPosition({20 * std::sin(z / 150), 0, z});
    traffic.Run(Phase::Update, dt);
  };
  for (int i = 0; i < 500; ++i) frame();
  for (auto _ : state) frame();
  state.counters["cars"] = traffic.VehicleCount();
}
BENCHMARK(BM_TrafficFrame)->Unit(benchmark::kMicrosecond);

}  // namespace
