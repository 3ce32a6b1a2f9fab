// Cost of one SaveProgress (two serialisations, SHA-256, atomic replace) and one LoadProgress.
#include <stdlib.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include "bench/temp_data_folder.h"
#include "engine/core/log.h"
#include "engine/core/world.h"
#include "engine/platform/data_folder.h"
#include "game/boot.h"
#include "game/core/game_manager.h"
#include "game/core/initialize_game.h"
#include "game/core/save_data.h"
#include "game/core/zrk_save_load.h"

namespace {

using game::SaveData;
using game::ZRK_SaveLoad;

// A data folder of its own under $TMPDIR, with a save holding a full garage.
class SaveFixture {
 public:
  SaveFixture() {
    engine::Log::SetStderr(false);
    game::ResetProcessState();
    world_ = std::make_unique<engine::World>();
    game::BootOptions boot;
    boot.dataFolder = folder_.path();
    boot.services = false;
    game::BootWorld(*world_, boot);
    game::InitializeGame();
    SaveData& d = *SaveData::Instance();
    for (int i = 0; i < 12; ++i) d.players.push_back({"Bus " + std::to_string(i + 1), i > 2});
    d.Coins = 12345;
    d.CityLevel = 7;
    ZRK_SaveLoad::SaveProgress();
  }
  ~SaveFixture() {
    world_.reset();
    game::ResetProcessState();
    engine::Log::SetStderr(true);
  }

 private:
  busway_bench::TempDataFolder folder_{"busway-bench-save"};
  std::unique_ptr<engine::World> world_;
};

void BM_SaveProgress(benchmark::State& state) {
  SaveFixture fixture;
  int coins = 0;
  for (auto _ : state) {
    SaveData::Instance()->Coins = ++coins;
    benchmark::DoNotOptimize(ZRK_SaveLoad::SaveProgress());
  }
}
BENCHMARK(BM_SaveProgress)->UseRealTime()->Unit(benchmark::kMicrosecond);

// The same save without the disk: where the time goes that is not fsync.
void BM_SaveDigestAndText(benchmark::State& state) {
  SaveFixture fixture;
  for (auto _ : state) {
    std::string digest = ZRK_SaveLoad::HashGenerator(ZRK_SaveLoad::SaveObjectCreator().ToText());
    SaveData::Instance()->hashOfSaveData = digest;
    benchmark::DoNotOptimize(SaveData::Instance()->ToText());
  }
}
BENCHMARK(BM_SaveDigestAndText)->UseRealTime()->Unit(benchmark::kMicrosecond);

void BM_LoadProgress(benchmark::State& state) {
  SaveFixture fixture;
  for (auto _ : state) {
    // LoadProgress expects a fresh default record, as the bootstrap gives it.
    SaveData::SetInstance(std::make_unique<SaveData>());
    ZRK_SaveLoad::LoadProgress();
    benchmark::DoNotOptimize(SaveData::Instance()->Coins);
  }
  if (SaveData::Instance()->Coins != 12345) state.SkipWithError("the load did not pass its digest check");
}
BENCHMARK(BM_LoadProgress)->UseRealTime()->Unit(benchmark::kMicrosecond);

}  // namespace
