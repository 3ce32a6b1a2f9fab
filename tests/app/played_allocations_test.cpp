// A played stretch of city level 1 allocates nothing once it is warm: the autopilot drives stop to
// stop through the traffic and the walkers (cars coming and going, the intro's hand-over, stops
// with their tweens, routines and walkers, lists accepted) while this binary's counting allocator
// (the one the level benchmark links) counts every malloc of the process. The failure names the
// frames that allocated (BUSWAY_BENCH_TRACE_ALLOCS on the benchmark shows where). Counts, not
// times: a fair test on a loaded machine.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/scale_commands.h"
#include "bench/alloc_hook/alloc_hook.h"
#include "bench/played_level.h"
#include "bench/temp_data_folder.h"
#include "engine/traffic/traffic.h"

namespace {

struct Stretch {
  long long frames = 0, allocations = 0, allocating = 0;
  std::string firstFrames;  // which frames allocated, and how much, for the failure message
};

// Plays `frames` frames after the warm-up (the level built, the traffic out, the first second of
// play), counting the allocations of each frame.
Stretch Play(int traffic, int frames) {
  Stretch out;
  const busway_bench::TempDataFolder data("busway-played-allocations");
  EXPECT_TRUE(data.ok());
  busway_bench::PlayedLevel play(data.path(), 1);
  std::string error;
  play.setup = [&](engine::World& world) {
    EXPECT_TRUE(busway::SetTrafficCap(world, traffic, error)) << error;
    if (traffic > 10) busway_bench::RoomForTraffic(world);
  };
  play.warmSeconds = 8;
  EXPECT_TRUE(play.Start(error)) << error;
  for (int f = 0; f < frames; ++f) {
    const long long before = busway_alloc::Count();
    play.Step();
    const long long n = busway_alloc::Count() - before;
    // The win's sequence (sounds, the saved outcome, the panel) is not play: the worst-frame
    // benchmark measures it.
    if (play.Decided() || play.AfterFrame() != busway_bench::PlayedLevel::Outcome::Playing) break;
    ++out.frames;
    out.allocations += n;
    if (n > 0 && out.allocating++ < 8) out.firstFrames += " frame " + std::to_string(f) + ": " + std::to_string(n) + ";";
  }
  EXPECT_GT(engine::TrafficSystem::Of(play.world()).VehicleCount(), 0) << "no traffic out: the stretch proves little";
  return out;
}

TEST(PlayedAllocations, AWarmCityStretchAllocatesNothingAtTenCarsAndAtTheMostTheLevelHolds) {
  if (!busway_alloc::Counting()) GTEST_SKIP() << "a sanitizer's allocator is in charge: nothing is counted";
  // The game's lines off the terminal and kept nowhere: a capture's list would count.
  engine::Log::SetStderr(false);
  struct Restore {
    ~Restore() { engine::Log::SetStderr(true); }
  } restore;
  for (const int traffic : {10, 200}) {
    SCOPED_TRACE("traffic cap " + std::to_string(traffic));
    const Stretch s = Play(traffic, 1500);
    EXPECT_GE(s.frames, 1000) << "the level ended early";
    EXPECT_EQ(s.allocations, 0) << s.allocating << " of " << s.frames << " frames allocated:" << s.firstFrames;
  }
}

}  // namespace
