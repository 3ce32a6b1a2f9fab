// Tween cost per frame: N running tweens (moves, turns, scales and fades in equal parts) that
// never finish during the run, advanced by the tween system's Update pass.
#include <benchmark/benchmark.h>

#include "engine/core/world.h"
#include "engine/tween/tween.h"
#include "engine/ui/widgets.h"

namespace {

void StartTweens(engine::World& world, int n) {
  for (int i = 0; i < n; ++i) {
    auto& go = world.CreateGameObject("T" + std::to_string(i));
    const float f = float(i);
    switch (i % 4) {
      case 0: engine::Tween::MoveLocal(go, {f, 1, 2}, 1e6f, engine::Ease::OutQuad); break;
      case 1: engine::Tween::RotateLocal(go, {0, f, 30}, 1e6f, engine::Ease::InOutSine); break;
      case 2: engine::Tween::ScaleLocal(go, {2, 2, 0}, 1e6f, engine::Ease::OutBack); break;
      case 3: engine::Tween::Fade(go.AddComponent<engine::SpriteRenderer>(), 0.5f, 1e6f); break;
    }
  }
}

// The tween pass alone: the figure the 50 us goal is about.
void BM_TweenPass(benchmark::State& state) {
  engine::World world;
  const int n = int(state.range(0));
  StartTweens(world, n);
  auto& tweens = *world.GetSystem<engine::TweenSystem>();
  for (auto _ : state) tweens.Run(engine::Phase::Update, 1.0 / 60);
  state.counters["running"] = double(tweens.RunningCount());
}
BENCHMARK(BM_TweenPass)->Arg(1000)->Arg(10000);

// A whole headless frame with the same tweens, for the overhead around them.
void BM_FrameWithTweens(benchmark::State& state) {
  engine::World world;
  StartTweens(world, int(state.range(0)));
  world.Step(1.0 / 60);
  for (auto _ : state) world.Step(1.0 / 60);
}
BENCHMARK(BM_FrameWithTweens)->Arg(0)->Arg(1000);

}  // namespace
