// What a stop's boarding adds to a headless frame of the real gameplay scene: city level 1 with six
// walkers at its first stop, one physics step a frame. Each iteration loads the level, times frames
// with the bus standing, parks it at the stop and times the frames of the walk from the doors to
// the last passenger seated.
#include <benchmark/benchmark.h>

#include <chrono>
#include <filesystem>
#include <string>

#include "engine/core/log.h"
#include "engine/core/scene_file.h"
#include "engine/core/world.h"
#include "game/core/game_manager.h"
#include "game/gameplay/gameplay_manager.h"
#include "game/gameplay/passengers_trigger_handler.h"
#include "game/boot.h"

namespace {

using Clock = std::chrono::steady_clock;
constexpr double kDt = 0.02;
constexpr int kWalkers = 6;

// City level 1 with its first stop's three walkers doubled to six.
void SixWalkerScene(engine::World& w) {
  engine::Json doc;
  std::string error;
  engine::SceneBuild::ReadJsonFile(w.SceneFile("GamePlay"), doc, error);
  engine::Json level;
  engine::SceneBuild::ReadJsonFile(w.ContentRoot() / "prefabs/levels/city_01.json", level, error);
  engine::Json waiting;
  for (const auto& c : level["children"])
    if (c["name"] == "Passengers") waiting = c["children"];
  engine::Json extra = engine::Json::array();
  engine::Json refs = engine::Json::array();
  for (int i = 0; i < kWalkers; ++i) {
    if (i < int(waiting.size())) {
      refs.push_back("@./Passengers/" + waiting[size_t(i)]["name"].get<std::string>());
      continue;
    }
    engine::Json copy = waiting[size_t(i) % waiting.size()];
    copy["name"] = "Extra_" + std::to_string(i);
    copy["position"][0] = copy["position"][0].get<double>() + 1.0;  // a step behind the others
    extra.push_back(copy);
    refs.push_back("@./ExtraWalkers/Extra_" + std::to_string(i));
  }
  for (auto& o : doc["objects"])
    if (o["name"] == "Levels")
      for (auto& instance : o["children"])
        if (instance["name"] == "City_01") {
          instance["children"] = engine::Json::array({{{"name", "ExtraWalkers"}, {"children", extra}}});
          instance["overrides"]["Route/Stops/Stop_1:PassengersTriggerHandler"] = {{"Passengers", refs}};
        }
  engine::SceneBuild build(w, w.ActiveScene(), w.SceneFile("GamePlay"));
  build.SetDocument(std::move(doc));
  build.Build();
}

double TimeFrames(engine::World& world, int frames) {
  const auto start = Clock::now();
  for (int i = 0; i < frames; ++i) world.Step(kDt);
  return std::chrono::duration<double, std::micro>(Clock::now() - start).count() / frames;
}

void BM_StopBoardingSixWalkers(benchmark::State& state) {
  const std::filesystem::path data = std::filesystem::temp_directory_path() / "busway_bench_boarding";
  std::filesystem::create_directories(data);
  double idleSum = 0, boardSum = 0;
  int walkFrames = 0;
  for (auto _ : state) {
    game::ResetProcessState();
    engine::World world;
    game::BootOptions boot;
    boot.contentRoot = BUSWAY_CONTENT_DIR;
    boot.dataFolder = data;
    boot.houseAdView = false;
    game::BootWorld(world, boot);
    game::GameManager::Instance().CurrentLevel = 1;
    world.RegisterScene("GamePlaySix", SixWalkerScene);
    world.LoadSceneNow("GamePlaySix");
    for (int i = 0; i < 150; ++i) world.Step(kDt);  // the bus spawned, the first stop in play
    const double idle = TimeFrames(world, 300);

    game::GamePlayManager& manager = *game::GamePlayManager::gameplaymanager;
    game::PassengersTriggerHandler& stop = *manager.passengertriggerhandler;
    // The bus put in the bay, and its wheels reported as the physics would.
    engine::Transform& bus = manager.CurrentPlayerBus->transform();
    bus.SetPosition(stop.transform().Position());
    bus.SetRotation(stop.transform().Rotation());
    for (const char* tag : game::PassengersTriggerHandler::kWheelTags)
      for (engine::GameObject* wheel : world.FindGameObjectsWithTag(tag)) stop.WheelEntered(*wheel);
    if (!stop.isEnter) {
      state.SkipWithError("the bus did not park");
      break;
    }
    const double parked = world.time().time;
    while (world.time().time < parked + 4.32) world.Step(kDt);  // doors open, walkers set off
    int n = 0;
    const auto start = Clock::now();
    while (!manager.ObjectivePanel->activeSelf() && n < 100000) {
      world.Step(kDt);
      ++n;
    }
    const double board = std::chrono::duration<double, std::micro>(Clock::now() - start).count() / n;
    state.SetIterationTime(board * 1e-6);
    idleSum += idle;
    boardSum += board;
    walkFrames = n;
  }
  const double runs = double(state.iterations());
  state.counters["idle_us_per_frame"] = idleSum / runs;
  state.counters["boarding_us_per_frame"] = boardSum / runs;
  state.counters["added_us_per_frame"] = (boardSum - idleSum) / runs;
  state.counters["walk_frames"] = walkFrames;
  game::ResetProcessState();
  std::filesystem::remove_all(data);
}
BENCHMARK(BM_StopBoardingSixWalkers)->Iterations(5)->UseManualTime()->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
  engine::LogCapture quiet;
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
