// City level 1 played headless, one frame a fixed 0.02 s step (--dt 0.02), as a player would: the
// engine started from the dashboard, the autopilot driving from stop to stop, every list and
// objective accepted, the level played to its result panel and started afresh (untimed) after
// it. Every timed frame is a driving frame or a boarding frame (the bus frozen in a bay), timed
// and reported apart: frames a second, p50 and p99 in microseconds, and heap allocations a frame
// (counted by the allocation hook linked in: every malloc, calloc and realloc of the process,
// operator new's and the C libraries' alike). The first 7 s of each play
// (the level built, the traffic out at 5 s, the first second of play) are not timed.
//
// The args scale the scene: the traffic cap and the pedestrians (-1: the level's own), and extra
// trigger boxes along the route.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <new>
#include <string>
#include <vector>

#include "app/scale_commands.h"
#include "bench/alloc_hook/alloc_hook.h"
#include "bench/level_bench_support.h"
#include "engine/core/world.h"
#include "engine/nav/nav_world.h"
#include "engine/physics/collider.h"
#include "engine/traffic/traffic.h"
#include "game/world/pedistrian_controller.h"


namespace {

// Twenty static trigger boxes, 10 m apart along the bus's heading from where it stands: what a
// scene of doors, zones and pickups adds to the broadphase and the overlap pass.
void AddTriggerBoxes(engine::World& world, int count) {
  engine::VehicleController* bus = engine::VehicleSceneManager::Of(world).activePlayerVehicle();
  if (!bus || count <= 0) return;
  const glm::vec3 at = bus->transform().Position();
  const glm::vec3 ahead = bus->transform().Forward();
  for (int i = 0; i < count; ++i) {
    engine::GameObject& go = world.CreateGameObject("BenchTrigger_" + std::to_string(i));
    go.transform().SetPosition(at + ahead * (10.0f * float(i + 1)) + glm::vec3(0, 1.5f, 0));
    auto& box = go.AddComponent<engine::BoxCollider>();
    box.isTrigger = true;
    box.size = {4, 3, 4};
  }
}

struct Frames {
  std::vector<double> us;
  long long allocations = 0, allocating = 0, most = 0;  // allocations; frames with any; the most in one
  void Report(benchmark::State& state, const char* name) const {
    if (us.empty()) return;
    std::vector<double> sorted = us;
    std::sort(sorted.begin(), sorted.end());
    double sum = 0;
    for (double u : us) sum += u;
    auto pct = [&](double p) { return sorted[std::min(sorted.size() - 1, size_t(p * double(sorted.size())))]; };
    const std::string n = name;
    state.counters[n + "_frames"] = double(us.size());
    state.counters[n + "_fps"] = double(us.size()) / (sum * 1e-6);
    state.counters[n + "_p50_us"] = pct(0.50);
    state.counters[n + "_p99_us"] = pct(0.99);
    state.counters[n + "_allocs"] = double(allocations) / double(us.size());
    state.counters[n + "_allocating_frames"] = double(allocating);
    state.counters[n + "_most_allocs"] = double(most);
  }
};

// The scene scaled as the bench's arguments ask: a traffic cap (room made past the shipped 10), a
// crowd and extra trigger boxes; -1 keeps the level's own. A failed step leaves its error.
void ScaleScene(engine::World& world, int traffic, int crowd, int triggers, std::string& error) {
  if (traffic >= 0 && !busway::SetTrafficCap(world, traffic, error)) return;
  if (traffic > 10) busway_bench::RoomForTraffic(world);
  if (crowd >= 0 && !busway::SetCrowdSize(world, crowd, error)) return;
  AddTriggerBoxes(world, triggers);
}

void BM_HeadlessCityLevel1Played(benchmark::State& state) {
  const int traffic = int(state.range(0)), crowd = int(state.range(1)), triggers = int(state.range(2));
  busway_bench::WithFreshProcess(state, "busway-bench-headless-level", [&](const std::filesystem::path& dataFolder) {
    busway_bench::PlayedLevel play(dataFolder, 1);
    std::string error;
    play.setup = [&](engine::World& world) { ScaleScene(world, traffic, crowd, triggers, error); };
    if (!play.Start(error) || !error.empty()) return state.SkipWithError(error.c_str());
    Frames driving, boarding, deciding;  // deciding: from the win or loss decided to its panel
    driving.us.reserve(size_t(state.max_iterations));
    boarding.us.reserve(size_t(state.max_iterations));
    long long plays = 0, results = 0, frame = 0, searches = 0;
    // BUSWAY_BENCH_TRACE_ALLOCS=N: a backtrace on stderr for every allocation of timed frames N+1
    // to N+2000, to find what a frame allocates (addr2line turns the offsets into names).
    const char* traceEnv = std::getenv("BUSWAY_BENCH_TRACE_ALLOCS");
    const long long traceFrom = traceEnv ? std::atoll(traceEnv) : -1;
    for (auto _ : state) {
      engine::NavWorld& nav = engine::NavWorld::Of(play.world());
      const long long s0 = nav.PathSearches();
      const long long a0 = busway_alloc::Count();
      const auto t0 = std::chrono::steady_clock::now();
      busway_alloc::SetTrace(traceFrom >= 0 && ++frame > traceFrom && frame <= traceFrom + 2000);
      play.Step();
      busway_alloc::SetTrace(false);
      const double us = std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - t0).count();
      searches += nav.PathSearches() - s0;
      const long long allocations = busway_alloc::Count() - a0;
      const busway_bench::PlayedLevel::Outcome outcome = play.AfterFrame();
      if (traceFrom >= 0 && allocations > 0)  // ends the frame's backtraces: a result frame's apart
        (void)!write(2, outcome != busway_bench::PlayedLevel::Outcome::Playing ? "RESULT\n" : play.Decided() ? "OUTCOME\n" : "FRAME\n",
                     outcome != busway_bench::PlayedLevel::Outcome::Playing ? 7 : play.Decided() ? 8 : 6);
      if (outcome != busway_bench::PlayedLevel::Outcome::Playing) {  // the result frame is the worst-frame bench's
        ++results;
        state.PauseTiming();
        if (!play.Start(error)) return state.SkipWithError(error.c_str());
        ++plays;
        state.ResumeTiming();
        continue;
      }
      Frames& f = play.Decided() ? deciding : play.Boarding() ? boarding : driving;
      f.us.push_back(us);
      f.allocations += allocations;
      f.allocating += allocations > 0;
      f.most = std::max(f.most, allocations);
    }
    driving.Report(state, "drive");
    boarding.Report(state, "board");
    deciding.Report(state, "outcome");
    state.counters["results"] = double(results);
    state.counters["cars"] = engine::TrafficSystem::Of(play.world()).VehicleCount();
    state.counters["walkers"] = game::CountPedestrians(play.world()).alive;
    state.counters["path_searches"] = double(searches) / double(state.iterations());  // a timed frame
    state.counters["frames_per_s"] = benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
  });
}
// {traffic cap, pedestrians, extra triggers}: the level as shipped; no traffic and no walkers (the
// share of driving alone); cars 10 to 200 and walkers 50 to 1,000 (cost per car and per walker);
// the busy city; the comparison scene (10 cars, 50 walkers, 20 triggers).
BENCHMARK(BM_HeadlessCityLevel1Played)
    ->ArgNames({"traffic", "crowd", "triggers"})
    ->Args({-1, -1, 0})
    ->Args({0, 0, 0})
    ->Args({10, -1, 0})
    ->Args({50, -1, 0})
    ->Args({100, -1, 0})
    ->Args({200, -1, 0})
    ->Args({0, 50, 0})
    ->Args({0, 250, 0})
    ->Args({0, 1000, 0})
    ->Args({200, 1000, 0})
    ->Args({10, 50, 20})
    ->Iterations(8000)
    ->Unit(benchmark::kMicrosecond);

// The worst frame of a played level: city level 1 from its start to the win, and to a loss (the
// game's own GameLoose, called 20 s in), every frame after the first 7 s timed. Reports the worst
// frame and the frame of the result panel against the median frame.
void BM_HeadlessCityLevel1WorstFrame(benchmark::State& state) {
  const bool lose = state.range(0) == 1;
  busway_bench::WithFreshProcess(state, "busway-bench-worst-frame", [&](const std::filesystem::path& dataFolder) {
    busway_bench::PlayedLevel play(dataFolder, 1);
    std::vector<double> medians, worsts, results, worstAllocs;
    for (auto _ : state) {
      std::string error;
      state.PauseTiming();
      if (!play.Start(error)) return state.SkipWithError(error.c_str());
      state.ResumeTiming();
      std::vector<double> us;
      us.reserve(60000);
      double resultUs = 0, worst = 0;
      long long worstAlloc = 0;
      for (int frame = 0; frame < 45000; ++frame) {
        if (lose && frame == 650) game::GameManager::Instance().GameLoose(0);
        const long long a0 = busway_alloc::Count();
        const auto t0 = std::chrono::steady_clock::now();
        play.Step();
        const double u = std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - t0).count();
        us.push_back(u);
        if (u > worst) {
          worst = u;
          worstAlloc = busway_alloc::Count() - a0;
        }
        const auto outcome = play.AfterFrame();
        if (outcome == busway_bench::PlayedLevel::Outcome::Playing) continue;
        if ((outcome == busway_bench::PlayedLevel::Outcome::Lost) != lose)
          return state.SkipWithError(lose ? "won where it should lose" : "lost where it should win");
        resultUs = u;
        break;
      }
      if (resultUs == 0) return state.SkipWithError("no result panel");
      std::sort(us.begin(), us.end());
      medians.push_back(us[us.size() / 2]);
      worsts.push_back(worst);
      results.push_back(resultUs);
      worstAllocs.push_back(double(worstAlloc));
    }
    auto median = [](std::vector<double> v) {
      std::sort(v.begin(), v.end());
      return v.empty() ? 0.0 : v[v.size() / 2];
    };
    state.counters["median_frame_us"] = median(medians);
    state.counters["worst_frame_us"] = median(worsts);
    state.counters["result_frame_us"] = median(results);
    state.counters["worst_minus_median_us"] = median(worsts) - median(medians);
    state.counters["worst_frame_allocs"] = median(worstAllocs);
    state.SetLabel(lose ? "to a loss" : "to the win");
  });
}
BENCHMARK(BM_HeadlessCityLevel1WorstFrame)->ArgName("lose")->Arg(0)->Arg(1)->Iterations(5)->Unit(benchmark::kMillisecond);


// The played frame against its necessary parts: the same play as BM_HeadlessCityLevel1Played with
// every engine system's Run timed (which adds a little to each frame, so the frame's own figure is
// BM_HeadlessCityLevel1Played's). The parts are the physics (its sync, step and events), the
// crowd (navigation) and the traffic; `rest` is the frame less the parts: the game layer (the
// autopilot, walkers' and passengers' own steering, cab, UI, minimap, cameras, animation, score).
// Means over the driving frames, in microseconds; parts_ratio is frame / parts, parts_ratio_p50 the
// same of the medians (steadier on a loaded machine).
void BM_HeadlessCityLevel1FrameSplit(benchmark::State& state) {
  const int traffic = int(state.range(0)), crowd = int(state.range(1)), triggers = int(state.range(2));
  struct Split : engine::World::SystemTimer {
    double physics = 0, nav = 0, traffic = 0, others = 0;
    void Ran(const engine::System& s, engine::Phase, double seconds) override {
      const std::string_view n = s.Name();
      (n == "Physics" ? physics : n == "Navigation" ? nav : n == "Traffic" ? traffic : others) += seconds;
    }
  };
  busway_bench::WithFreshProcess(state, "busway-bench-frame-split", [&](const std::filesystem::path& dataFolder) {
    busway_bench::PlayedLevel play(dataFolder, 1);
    std::string error;
    play.setup = [&](engine::World& world) { ScaleScene(world, traffic, crowd, triggers, error); };
    if (!play.Start(error) || !error.empty()) return state.SkipWithError(error.c_str());
    Split split, sum;
    play.world().SetSystemTimer(&split);
    double frameSum = 0;
    long long frames = 0;
    std::vector<double> frameUs, partsUs;  // per driving frame, for medians a loaded machine's spikes move less
    frameUs.reserve(size_t(state.max_iterations));
    partsUs.reserve(size_t(state.max_iterations));
    for (auto _ : state) {
      split = Split{};
      const auto t0 = std::chrono::steady_clock::now();
      play.Step();
      const double s = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
      if (play.AfterFrame() != busway_bench::PlayedLevel::Outcome::Playing) {
        state.PauseTiming();
        if (!play.Start(error)) return state.SkipWithError(error.c_str());
        play.world().SetSystemTimer(&split);
        state.ResumeTiming();
        continue;
      }
      if (play.Boarding()) continue;
      ++frames;
      frameSum += s;
      frameUs.push_back(s * 1e6);
      partsUs.push_back((split.physics + split.nav + split.traffic) * 1e6);
      sum.physics += split.physics;
      sum.nav += split.nav;
      sum.traffic += split.traffic;
      sum.others += split.others;
    }
    if (frames == 0) return state.SkipWithError("no driving frames");
    const double f = 1e6 / double(frames);
    const double parts = (sum.physics + sum.nav + sum.traffic) * f;
    state.counters["drive_frames"] = double(frames);
    state.counters["frame_us"] = frameSum * f;
    state.counters["physics_us"] = sum.physics * f;
    state.counters["crowd_us"] = sum.nav * f;
    state.counters["traffic_us"] = sum.traffic * f;
    state.counters["parts_us"] = parts;
    state.counters["other_systems_us"] = sum.others * f;
    state.counters["rest_us"] = frameSum * f - parts;
    state.counters["parts_ratio"] = frameSum * f / parts;
    auto median = [](std::vector<double> v) {
      std::nth_element(v.begin(), v.begin() + long(v.size() / 2), v.end());
      return v[v.size() / 2];
    };
    const double frameP50 = median(frameUs), partsP50 = median(partsUs);
    state.counters["frame_p50_us"] = frameP50;
    state.counters["parts_p50_us"] = partsP50;
    state.counters["parts_ratio_p50"] = frameP50 / partsP50;
  });
}
BENCHMARK(BM_HeadlessCityLevel1FrameSplit)
    ->ArgNames({"traffic", "crowd", "triggers"})
    ->Args({-1, -1, 0})
    ->Args({10, 50, 20})
    ->Iterations(8000)
    ->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) { return busway_bench::RunBenchmarks(argc, argv); }
