// What a stop's boarding adds to a headless frame of the real gameplay scene: city level 1 with six
// walkers at its first stop, one physics step a frame. Each iteration loads the level, times frames
// with the bus standing, parks it at the stop and times the frames of the walk from the doors to
// the last passenger seated.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <memory>
#include <string>

#include "bench/temp_data_folder.h"
#include "engine/core/log.h"
#include "engine/core/scene_file.h"
#include "engine/core/world.h"
#include "game/core/game_manager.h"
#include "game/gameplay/gameplay_manager.h"
#include "engine/anim/animator.h"
#include "engine/vehicle/vehicle_controller.h"
#include "game/bus/bus_handler.h"
#include "game/stops/passengers_trigger_handler.h"
#include "game/stops/single_passenger_ai.h"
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

// Microseconds a frame over frames stepped until `done` (at most `limit` of them); `frames` says how many.
template <class Done>
double TimeFramesUntil(engine::World& world, Done done, int& frames, int limit = 100000) {
  frames = 0;
  const auto start = Clock::now();
  while (frames < limit && !done()) {
    world.Step(kDt);
    ++frames;
  }
  return std::chrono::duration<double, std::micro>(Clock::now() - start).count() / std::max(frames, 1);
}

double TimeFrames(engine::World& world, int frames) {
  int n = 0;
  return TimeFramesUntil(world, [] { return false; }, n, frames);
}

// A world of its own for each iteration, booted as a fresh game.
std::unique_ptr<engine::World> FreshGame(const game::BootOptions& boot) {
  game::ResetProcessState();
  auto world = std::make_unique<engine::World>();
  game::BootWorld(*world, boot);
  return world;
}

// Per-frame figures summed over the iterations: the idle baseline and the frames of the walk.
struct Tally {
  double idleSum = 0, busySum = 0;
  int busyFrames = 0;
  void Add(double idle, double busy, int frames) {
    idleSum += idle;
    busySum += busy;
    busyFrames = frames;
  }
  void Report(benchmark::State& state, const std::string& busyName) const {
    const double runs = double(std::max<benchmark::IterationCount>(state.iterations(), 1));
    state.counters["idle_us_per_frame"] = idleSum / runs;
    state.counters[busyName + "_us_per_frame"] = busySum / runs;
    state.counters["added_us_per_frame"] = (busySum - idleSum) / runs;
    state.counters["walk_frames"] = busyFrames;
  }
};

void BM_StopBoardingSixWalkers(benchmark::State& state) {
  const busway_bench::TempDataFolder data("busway-bench-boarding");
  if (!data.ok()) return state.SkipWithError("no temporary data folder");
  game::BootOptions boot;
  boot.contentRoot = BUSWAY_CONTENT_DIR;
  boot.dataFolder = data.path();
  boot.houseAdView = false;
  Tally tally;
  for (auto _ : state) {
    const auto fresh = FreshGame(boot);
    engine::World& world = *fresh;
    game::GameManager::Instance().CurrentLevel = 1;
    world.RegisterScene("GamePlaySix", SixWalkerScene);
    world.LoadSceneNow("GamePlaySix");
    for (int i = 0; i < 400; ++i) world.Step(kDt);  // the bus spawned, the first stop in play, traffic out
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
    const double board = TimeFramesUntil(world, [&] { return manager.ObjectivePanel->activeSelf(); }, n);
    state.SetIterationTime(board * 1e-6);
    tally.Add(idle, board, n);
  }
  tally.Report(state, "boarding");
  game::ResetProcessState();
}
BENCHMARK(BM_StopBoardingSixWalkers)->Iterations(10)->UseManualTime()->Unit(benchmark::kMicrosecond);

// The boarding's own work without the rest of the level: a manager, a bus rig with its doors and
// paths, a stop and its walkers in a scene of their own, one physics step a frame, from the doors
// opening to the last passenger seated. The frame with the walkers switched off is the baseline.
void BoardingScene(engine::World& w, int walkers, game::GamePlayManager*& manager, game::PassengersTriggerHandler*& stop) {
  auto point = [&](engine::GameObject& parent, const std::string& name, glm::vec3 at) {
    engine::GameObject& g = w.CreateGameObject(name, &parent);
    g.transform().SetPosition(at);
    return engine::Ref<engine::GameObject>(&g);
  };
  manager = &w.CreateGameObject("GamePlayManager").AddComponent<game::GamePlayManager>();
  engine::GameObject& busGo = w.CreateGameObject("Bus");
  auto& vehicle = busGo.AddComponent<engine::VehicleController>();
  auto& rig = busGo.AddComponent<game::BusHandler>();
  for (int i = 0; i < 6; ++i) {
    engine::GameObject& seat = w.CreateGameObject("Seat", &busGo);
    seat.SetActive(false);
    rig.Passengers_InBus.push_back(&seat);
  }
  engine::GameObject& door = w.CreateGameObject("Door", &busGo);
  door.AddComponent<engine::Animator>().parameters = {{"OpenDoor", false}, {"CloseDoor", false}};
  rig.BusDoors = {&door};
  rig.In_Points = {point(busGo, "In_1", {2.65f, 0, 4.5f}), point(busGo, "In_2", {1.6f, 0.2f, 4.5f}),
                   point(busGo, "In_3", {0.7f, 0.4f, 4.5f}), point(busGo, "In_4", {0, 0.4f, 2.9f})};
  manager->CurrentPlayerBus = &vehicle;
  engine::GameObject& stopGo = w.CreateGameObject("Stop");
  stop = &stopGo.AddComponent<game::PassengersTriggerHandler>();
  for (const char* n : {"CamPoints", "CamFinal", "Waiting"}) w.CreateGameObject(n, &stopGo);
  for (int i = 0; i < walkers; ++i) {
    engine::GameObject& go = w.CreateGameObject("Walker_" + std::to_string(i));
    go.transform().SetPosition({3.9f + 0.7f * float(i % 2), 0, -1.8f + 0.9f * float(i)});
    go.AddComponent<engine::Animator>().parameters = {{"Walk", false}};
    auto& ai = go.AddComponent<game::SinglePassengerAI>();
    ai.Points.resize(4);
    ai.In_Bus = true;
    ai.SetEnabled(false);
    stop->Passengers.push_back(&go);
  }
}

void BM_BoardingOwnWork(benchmark::State& state) {
  game::BootOptions boot;
  boot.services = false;
  Tally tally;
  for (auto _ : state) {
    const auto fresh = FreshGame(boot);
    engine::World& world = *fresh;
    game::GamePlayManager* manager = nullptr;
    game::PassengersTriggerHandler* stop = nullptr;
    world.RegisterScene("Boarding", [&](engine::World& w) { BoardingScene(w, kWalkers, manager, stop); });
    world.LoadSceneNow("Boarding");
    for (int i = 0; i < 5; ++i) world.Step(kDt);
    const double idle = TimeFrames(world, 200);  // the walkers wait at the stop
    manager->isBusStop = true;
    manager->OpenBusDoors();  // they set off 2 s later
    while (!stop->Passengers[0]->GetComponent<game::SinglePassengerAI>()->enabled()) world.Step(kDt);
    int n = 0;
    const double walk = TimeFramesUntil(
        world, [&] { return manager->PassengerPick >= kWalkers || !stop->Passengers.back()->activeSelf(); }, n);
    state.SetIterationTime((walk - idle) * 1e-6);
    tally.Add(idle, walk, n);
  }
  tally.Report(state, "walking");
  game::ResetProcessState();
}
BENCHMARK(BM_BoardingOwnWork)->Iterations(20)->UseManualTime()->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
  engine::LogCapture quiet;
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
