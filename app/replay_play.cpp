// busway --replay FILE: a recorded run played again from its level's start, by its own input.
#include <cstdlib>
#include <filesystem>
#include <iostream>

#include "app/game_app.h"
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
  engine::DataFolder::SetOverride(data.path.string());
  game::BootOptions boot;
  boot.contentRoot = ContentDir(o);
  boot.dataFolder = data.path;
  boot.seed = h["seed"].get<uint64_t>();
  boot.adsFlags = o.adsFlags;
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
  while (player.PlayFrame()) {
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
