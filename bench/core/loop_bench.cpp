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
