// Frame-loop overhead: an otherwise empty frame with N active components that each have an Update.
#include <benchmark/benchmark.h>

#include "engine/core/world.h"

namespace {

class Ticker : public engine::Component {
 public:
  int ticks = 0;
  void Update() override { ++ticks; }
};

void BM_EmptyFrame(benchmark::State& state) {
  engine::World world;
  const int n = int(state.range(0));
  for (int i = 0; i < n; ++i) world.CreateGameObject("T" + std::to_string(i)).AddComponent<Ticker>();
  world.Step(1.0 / 60);  // Starts
  for (auto _ : state) world.Step(1.0 / 60);
  state.counters["ns_per_component"] =
      benchmark::Counter(double(n), benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
  state.SetItemsProcessed(state.iterations() * n);
}
BENCHMARK(BM_EmptyFrame)->Arg(1000)->Arg(10000);

// A frame with scheduled calls and waiting routines in flight as well.
void BM_FrameWithInvokesAndRoutines(benchmark::State& state) {
  engine::World world;
  for (int i = 0; i < 1000; ++i) {
    auto& t = world.CreateGameObject("T").AddComponent<Ticker>();
    if (i % 10 == 0) t.InvokeRepeating("r", [] {}, 0.0, 0.05);
    if (i % 10 == 5)
      t.StartCoroutine([]() -> engine::Routine {
        for (;;) co_await engine::WaitForSeconds{0.1};
      }());
  }
  world.Step(1.0 / 60);
  for (auto _ : state) world.Step(1.0 / 60);
}
BENCHMARK(BM_FrameWithInvokesAndRoutines);

}  // namespace

namespace {

class Plain : public engine::Component {};

// Unloading a scene: every component hears OnDisable and OnDestroy and leaves every list.
// N components on N/2 objects, in trees of range(1) objects (1: all of them roots).
void BM_UnloadScene(benchmark::State& state) {
  const int components = int(state.range(0));
  const int perTree = int(state.range(1));
  engine::World world;
  world.RegisterScene("Big", [components, perTree](engine::World& w) {
    for (int made = 0; made < components;) {
      engine::GameObject& root = w.CreateGameObject("Root");
      for (int k = 0; k < perTree && made < components; ++k, made += 2) {
        engine::GameObject& go = k == 0 ? root : w.CreateGameObject("Child", &root);
        go.AddComponent<Ticker>();
        go.AddComponent<Plain>();
        if (k == 1) go.SetTag("Tagged");
      }
    }
  });
  world.RegisterScene("Empty", [](engine::World&) {});
  for (auto _ : state) {
    state.PauseTiming();
    world.LoadSceneNow("Big");
    world.Step(1.0 / 60);  // Starts
    state.ResumeTiming();
    world.LoadSceneNow("Empty");
  }
  state.SetItemsProcessed(state.iterations() * components);
}
BENCHMARK(BM_UnloadScene)
    ->ArgsProduct({{1000, 4000, 16000}, {1, 8}})
    ->ArgNames({"components", "perTree"})
    ->Unit(benchmark::kMillisecond);

// N scheduled calls on N components all coming due in the same frame.
void BM_DueInvokes(benchmark::State& state) {
  const int n = int(state.range(0));
  engine::World world;
  std::vector<Plain*> targets;
  for (int i = 0; i < n; ++i) targets.push_back(&world.CreateGameObject("T").AddComponent<Plain>());
  int calls = 0;
  for (auto _ : state) {
    state.PauseTiming();
    for (Plain* p : targets) p->Invoke("Tick", [&calls] { ++calls; }, 0.01);
    state.ResumeTiming();
    world.Step(1.0 / 60);
  }
  benchmark::DoNotOptimize(calls);
  state.SetItemsProcessed(state.iterations() * n);
}
BENCHMARK(BM_DueInvokes)->Arg(1000)->Arg(4000)->Unit(benchmark::kMicrosecond);

}  // namespace
