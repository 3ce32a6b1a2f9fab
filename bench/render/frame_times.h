// Frame-time percentiles for the window benchmarks: each iteration times one frame by hand.
#pragma once

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstddef>
#include <vector>

namespace busway_bench {

// Runs `frame` once per iteration as the iteration's manual time, then reports the p50, p95 and
// p99 frame times in milliseconds. Returns how many frames were timed.
template <typename F>
std::size_t TimeFrames(benchmark::State& state, F frame) {
  std::vector<double> ms;
  for (auto _ : state) {
    const auto t0 = std::chrono::steady_clock::now();
    frame();
    const double dt = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    state.SetIterationTime(dt);
    ms.push_back(dt * 1000.0);
  }
  std::sort(ms.begin(), ms.end());
  auto pct = [&](double p) { return ms[std::min(ms.size() - 1, static_cast<std::size_t>(p * ms.size()))]; };
  state.counters["p50_ms"] = pct(0.50);
  state.counters["p95_ms"] = pct(0.95);
  state.counters["p99_ms"] = pct(0.99);
  return ms.size();
}

}  // namespace busway_bench
