// Every level the gameplay scene defines, played headless from the spawn to its completion panel by
// the autopilot, one frame a fixed 0.02 s step (as --dt 0.02): the engine started by the dashboard's
// button, each passenger list accepted as it shows. Prints the wall time of each level (the median
// of --repeat runs) with its game time and frames; the goal is the longest city level under 2 s.
//
// usage: busway_bench_level_wins [--repeat N] [LEVEL ...]   (no levels: every defined level)
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "app/vehicle_commands.h"
#include "engine/core/log.h"
#include "engine/core/world.h"
#include "engine/ui/widgets.h"
#include "game/boot.h"
#include "game/core/game_manager.h"
#include "game/level/zrk_game_controller.h"

namespace {

constexpr double kDt = 0.02;
constexpr double kMaxGameSeconds = 900;

struct Run {
  bool won = false;
  std::string why;
  double wallSeconds = 0, gameSeconds = 0;
  long frames = 0;
};

bool Active(engine::World& world, const char* path) {
  const engine::GameObject* go = world.FindPath(path);
  return go && go->activeInHierarchy();
}

bool Press(engine::World& world, const char* path) {
  engine::GameObject* go = world.FindPath(path);
  auto* b = go && go->activeInHierarchy() ? go->GetComponent<engine::Button>() : nullptr;
  if (!b || !b->CanClick()) return false;
  b->Click();
  return true;
}

// A fresh world in `data`, the gameplay scene loaded for `level` and its start steps run.
void Boot(engine::World& world, const std::filesystem::path& data, int level) {
  game::BootOptions boot;
  boot.contentRoot = BUSWAY_CONTENT_DIR;
  boot.dataFolder = data;
  game::BootWorld(world, boot);
  game::GameManager& gm = game::GameManager::Instance();
  gm.CurrentLevel = level;
  gm.GameMode = (level - 1) / 20;
  gm.CurrentPlayer = 0;
  world.LoadSceneNow("GamePlay");
}

Run Play(const std::filesystem::path& data, int level) {
  Run run;
  game::ResetProcessState();
  std::filesystem::remove_all(data);
  std::filesystem::create_directories(data);
  engine::World world;
  Boot(world, data, level);
  const auto start = std::chrono::steady_clock::now();
  bool engineStarted = false, piloted = false;
  while (run.gameSeconds < kMaxGameSeconds) {
    world.Step(kDt);
    ++run.frames;
    run.gameSeconds += kDt;
    if (!engineStarted) {  // pressed until its handler takes it (the button hides itself)
      Press(world, "Dashboard/StartOrKillEngine_Btn");
      engineStarted = !Active(world, "Dashboard/StartOrKillEngine_Btn");
    }
    if (engineStarted && !piloted) {
      std::string error;
      piloted = busway::StartAutopilot(world, 30, error);
      if (!piloted && !error.empty() && run.gameSeconds > 10) return (run.why = error, run);
    }
    if (Active(world, "Canvas/LevelComplete") || Active(world, "Canvas/FinalComplete")) {
      run.won = true;
      break;
    }
    if (Active(world, "Canvas/LevelFailed")) return (run.why = "lost", run);
    if (Active(world, "Canvas/ObjectivePanel")) Press(world, "Canvas/ObjectivePanel/Window/Accept_Btn");
  }
  run.wallSeconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  if (!run.won) run.why = "no result panel after " + std::to_string(int(kMaxGameSeconds)) + " s";
  return run;
}

std::vector<int> DefinedLevels(const std::filesystem::path& data) {
  game::ResetProcessState();
  std::filesystem::create_directories(data);
  engine::World world;
  Boot(world, data, 1);
  std::vector<int> out;
  engine::GameObject* go = world.FindWithTag("GameController");
  if (auto* c = go ? go->GetComponent<game::ZRK_GameController>() : nullptr)
    for (int n = 1; n <= int(c->Levels.size()); ++n)
      if (c->HasLevel(n)) out.push_back(n);
  return out;
}

}  // namespace

int main(int argc, char** argv) {
  engine::LogCapture quiet;  // the game's own lines would drown the table
  int repeat = 5;
  std::vector<int> levels;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    if (a == "--repeat" && i + 1 < argc) repeat = std::max(1, std::atoi(argv[++i]));
    else if (std::atoi(a.c_str()) > 0) levels.push_back(std::atoi(a.c_str()));
    else {
      std::fprintf(stderr, "usage: %s [--repeat N] [LEVEL ...]\n", argv[0]);
      return 2;
    }
  }
  const std::filesystem::path data = std::filesystem::temp_directory_path() / "busway_bench_level_wins";
  if (levels.empty()) levels = DefinedLevels(data);
  std::printf("%-6s %10s %10s %10s %8s  %s\n", "level", "wall_s", "min_s", "game_s", "frames", "x_real_time");
  int failures = 0;
  for (int level : levels) {
    std::vector<double> walls;
    Run last;
    for (int r = 0; r < repeat; ++r) {
      last = Play(data, level);
      if (!last.won) break;
      walls.push_back(last.wallSeconds);
    }
    if (!last.won) {
      std::printf("%-6d not won: %s\n", level, last.why.c_str());
      ++failures;
      continue;
    }
    std::sort(walls.begin(), walls.end());
    const double median = walls[walls.size() / 2];
    std::printf("%-6d %10.3f %10.3f %10.1f %8ld  %.0fx\n", level, median, walls.front(), last.gameSeconds, last.frames,
                last.gameSeconds / median);
    std::fflush(stdout);
  }
  game::ResetProcessState();
  std::filesystem::remove_all(data);
  return failures ? 1 : 0;
}
