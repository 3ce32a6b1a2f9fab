// busway --replay FILE: a recorded run played again from its level's start, by its own input.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <filesystem>
#include <iostream>

#include "app/game_app.h"
#include "app/window_frontend.h"
#include "engine/core/input.h"
#include "game/core/game_manager.h"
#include "app/vehicle_commands.h"
#include "engine/core/world.h"
#include "engine/platform/data_folder.h"
#include "engine/platform/file_io.h"
#include "game/boot.h"
#include "game/replay/replay_system.h"

namespace busway {

namespace {

// A fresh folder, gone again at the end: a replay never writes a player's save.
struct TempFolder {
  std::filesystem::path path;
  TempFolder() {
    std::string t = (std::filesystem::temp_directory_path() / "busway-replay-XXXXXX").string();
    if (mkdtemp(t.data())) path = t;
  }
  ~TempFolder() {
    std::error_code ec;
    if (!path.empty()) std::filesystem::remove_all(path, ec);
  }
};

std::string Clock(double seconds) {
  char b[16];
  const int s = int(seconds);
  std::snprintf(b, sizeof b, "%02d:%02d.%d", s / 60, s % 60, int((seconds - s) * 10));
  return b;
}

// The run in the window at its own pace, times a speed: Space pauses, + and - double and halve
// the speed (0.25x to 8x), . steps one frame, Right skips ten seconds on, Escape ends. The game's
// own HUD shows the run's speed, clock and fuel; the title bar the replay's time and speed.
void Watch(engine::World& world, Frontend& window, game::ReplaySystem& player, uint32_t frames) {
  bool paused = false, quit = false;
  double speed = 1, owed = 0, played = 0;
  const double total = player.recordedSeconds();
  while (!quit) {
    const bool open = window.DriveFrame(world, [&](double realDt) {
      int steps = 0;
      double skip = 0;
      for (const auto& k : world.input().QueuedKeys()) {
        if (!k.down) continue;
        const std::string key = engine::NormalizeKeyName(k.key);
        if (key == "space") paused = !paused;
        else if (key == "=" || key == "+" || key == "keypad +") speed = std::min(8.0, speed * 2);
        else if (key == "-" || key == "keypad -") speed = std::max(0.25, speed / 2);
        else if (key == ".") paused = true, ++steps;
        else if (key == "right") skip += 10;
        else if (key == "escape") quit = true;
      }
      if (!paused) owed += realDt * speed;
      owed += skip;
      // Whole recorded frames, as many as the owed time holds; a step plays one frame at once.
      while (player.stepsLeft() && (steps > 0 || owed >= player.nextFrameSeconds())) {
        const double dt = player.nextFrameSeconds();
        if (!player.PlayFrame()) break;
        played += dt;
        if (steps > 0) --steps;
        else owed -= dt;
      }
      if (!player.stepsLeft()) owed = 0;
      window.SetCaption("Busway replay: level " + std::to_string(game::GameManager::Instance().CurrentLevel) + "  " +
                        Clock(played) + " / " + Clock(total) + "  " + (paused ? "paused" : std::to_string(speed).substr(0, 4) + "x") +
                        "  (frame " + std::to_string(player.played()) + " of " + std::to_string(frames) + ")");
    });
    if (!open) break;
  }
  while (player.PlayFrame()) {  // closed early: the rest headless, so the check below still holds
  }
}

}  // namespace

int RunReplay(const Options& o) {
  const engine::ReadResult read = engine::ReadFileBounded(*o.replay, engine::replay::kMaxFileBytes);
  if (!read.ok()) {
    std::cerr << "busway: cannot read the replay " << *o.replay << ": " << read.error << "\n";
    return 2;
  }
  std::string why;
  auto file = engine::replay::Decode(read.content, why);
  if (!file) {
    std::cerr << "busway: refused the replay " << *o.replay << ": " << why << "\n";
    return 2;
  }
  const game::ReplaySystem::Identity id = ReplayIdentity(o);
  const auto& h = file->header;
  const std::string version = h.contains("version") && h["version"].is_string() ? h["version"].get<std::string>() : "";
  const std::string content = h.contains("content") && h["content"].is_string() ? h["content"].get<std::string>() : "";
  if (version != id.version) {
    std::cerr << "busway: refused the replay " << *o.replay << ": it was recorded by busway " << version
              << ", this is busway " << id.version << " (a run plays the same only in the version that made it)\n";
    return 2;
  }
  if (content != id.contentDigest) {
    std::cerr << "busway: refused the replay " << *o.replay << ": it was recorded with other content (digest "
              << content.substr(0, 12) << ", this content " << id.contentDigest.substr(0, 12) << ")\n";
    return 2;
  }
  if (!(h.contains("seed") && h["seed"].is_number_unsigned())) {
    std::cerr << "busway: refused the replay " << *o.replay << ": its header has no seed\n";
    return 2;
  }
  TempFolder data;
  if (data.path.empty() || !game::PrepareReplay(*file, data.path, why)) {
    std::cerr << "busway: refused the replay " << *o.replay << ": " << (why.empty() ? "no temporary folder" : why) << "\n";
    return 2;
  }

  engine::World world;
  std::unique_ptr<Frontend> window;
  if (!o.headless && (std::getenv("DISPLAY") || std::getenv("WAYLAND_DISPLAY"))) {
    std::string windowError;
    window = MakeWindowFrontend(world, ContentDir(o), windowError);
    if (!window) std::cerr << "busway: no window (" << windowError << "); the replay plays headless\n";
  }
  engine::DataFolder::SetOverride(data.path.string());
  game::BootOptions boot;
  boot.contentRoot = ContentDir(o);
  boot.dataFolder = data.path;
  boot.seed = h["seed"].get<uint64_t>();
  boot.adsFlags = o.adsFlags;
  boot.window = window != nullptr;
  game::BootWorld(world, boot);
  auto& player = world.AddSystem<game::ReplaySystem>(game::ReplaySystem::Mode::Play, id);
  player.SetActionHandler(TakeReplayAction);
  const uint32_t frames = file->frames;
  const std::string expected = file->finalDigest;
  player.Load(std::move(*file));
  if (!world.LoadSceneNow(game::kLevelScene)) {
    std::cerr << "busway: the level scene cannot be loaded\n";
    return 2;
  }
  if (window) {
    Watch(world, *window, player, frames);
  } else {
    while (player.PlayFrame()) {
    }
  }
  if (!player.error().empty()) {
    std::cerr << "busway: refused the replay " << *o.replay << ": " << player.error() << "\n";
    return 2;
  }
  std::cout << player.finalState().dump() << "\n";
  std::cout << "digest " << player.finalDigest() << "\n";
  if (player.played() == frames && player.finalDigest() == expected && player.firstDivergence() == 0) {
    std::cout << "replay matches: " << frames << " frames, the recorded final state\n";
    return 0;
  }
  std::cout << "replay parts from the recording at frame "
            << (player.firstDivergence() ? player.firstDivergence() : frames) << " of " << frames
            << " (recorded digest " << expected << ")\n";
  return 1;
}

}  // namespace busway
