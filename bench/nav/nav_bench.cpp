// One crowd update of 50 walkers on two 400 m pavements beside a road (the city levels' layout),
// each sent on again when it comes within 5 units of its goal, as pedestrians are; and the build
// of that mesh. Goal for the update: 40 us or less.
#include <benchmark/benchmark.h>

#include <random>
#include <vector>

#include "engine/core/world.h"
#include "engine/nav/nav_components.h"
#include "engine/nav/nav_world.h"

namespace {

using namespace engine;

// Two pavements 3.5 m wide either side of a 12 m road, in 20 m slabs as the level tool writes them.
void Pavements(World& world) {
  for (int side = -1; side <= 1; side += 2)
    for (int i = 0; i < 20; ++i) {
      GameObject& go = world.CreateGameObject("Pavement");
      go.transform().SetPosition({side * 7.75f, 0.05f, float(i) * 20 + 10});
      go.transform().SetLocalScale({3.5f, 0.1f, 20.5f});
      go.AddComponent<NavMeshSurface>().area = "Test";
    }
}

void BM_CrowdUpdate(benchmark::State& state) {
  RegisterNavTypes();
  World world;
  Pavements(world);
  NavWorld& nav = NavWorld::Of(world);
  std::mt19937 rng(7);
  std::uniform_real_distribution<float> along(2, 398);
  std::vector<NavMeshAgent*> agents;
  const int count = int(state.range(0));
  for (int i = 0; i < count; ++i) {
    GameObject& go = world.CreateGameObject("Walker");
    go.transform().SetPosition({(i % 2 ? 1 : -1) * 7.75f, 0.1f, along(rng)});
    auto& a = go.AddComponent<NavMeshAgent>();
    a.speed = 1.2f;
    a.stoppingDistance = 5;
    agents.push_back(&a);
  }
  auto goal = [&](const NavMeshAgent& a) {
    const glm::vec3 p = a.transform().Position();
    return glm::vec3(p.x, p.y, std::uniform_real_distribution<float>(std::max(0.0f, p.z - 10), std::min(400.0f, p.z + 10))(rng));
  };
  for (auto* a : agents) a->SetDestination(goal(*a));
  const double dt = 1.0 / 60;
  for (int i = 0; i < 60; ++i) nav.Run(Phase::Update, dt);
  for (auto _ : state) {
    for (auto* a : agents) {
      if (a->remainingDistance() <= a->stoppingDistance) a->SetDestination(goal(*a));
      else a->SetVelocity(a->desiredVelocity());
    }
    nav.Run(Phase::Update, dt);
  }
  state.counters["agents"] = count;
  state.counters["polygons"] = nav.Stats().polygons;
}
BENCHMARK(BM_CrowdUpdate)->Arg(50)->Unit(benchmark::kMicrosecond);

void BM_BuildPavementMesh(benchmark::State& state) {
  RegisterNavTypes();
  World world;
  Pavements(world);
  NavWorld& nav = NavWorld::Of(world);
  for (auto _ : state) benchmark::DoNotOptimize(nav.Build());
  state.counters["tiles"] = nav.Stats().tiles;
  state.counters["polygons"] = nav.Stats().polygons;
}
BENCHMARK(BM_BuildPavementMesh)->Unit(benchmark::kMillisecond);

}  // namespace
