// Level content: any file as city level 1's prefab, with the real gameplay scene and the rest of
// the content around it, played from the menus' choice for a few seconds of game time with the
// engine started and the autopilot driving. (The load builds the played level alone, as a player's
// does; scene_fuzz covers the validator's whole build.)
#include <sstream>

#include "engine/core/world.h"
#include "fuzz/fuzz_script.h"
#include "fuzz/fuzz_support.h"
#include "game/boot.h"

#ifndef BUSWAY_CONTENT_DIR
#error "BUSWAY_CONTENT_DIR names the content around the fuzzed level"
#endif

namespace {

namespace fs = std::filesystem;

constexpr const char* kLevel = "city_01.json";

// The real content linked in, but for prefabs/levels/city_01.json, the fuzzed file.
fs::path ContentRoot(const fuzz::Scratch& dir) {
  const fs::path root = dir / "content";
  const fs::path real = BUSWAY_CONTENT_DIR;
  fs::create_directories(root / "prefabs" / "levels");
  for (const auto& e : fs::directory_iterator(real))
    if (e.path().filename() != "prefabs") fs::create_directory_symlink(e.path(), root / e.path().filename());
  for (const auto& e : fs::directory_iterator(real / "prefabs"))
    if (e.path().filename() != "levels") fs::create_directory_symlink(e.path(), root / "prefabs" / e.path().filename());
  for (const auto& e : fs::directory_iterator(real / "prefabs" / "levels"))
    if (e.path().filename() != kLevel) fs::create_symlink(e.path(), root / "prefabs" / "levels" / e.path().filename());
  return root;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static fuzz::Scratch dir;
  static const fs::path root = ContentRoot(dir);
  fuzz::WriteFile(root / "prefabs" / "levels" / kLevel, data, size);

  game::ResetProcessState();
  engine::Log::SetStderr(false);
  engine::World world;
  game::BootOptions boot;
  boot.contentRoot = root;
  boot.dataFolder = dir.path();
  boot.analytics = false;
  game::BootWorld(world, boot);
  fuzz::StepFrontend frontend(1.0 / 30, 2000);  // coarser than the game: half the cost a second played
  std::ostringstream out, err;
  busway::ScriptRunner runner(world, frontend, fuzz::GameCommands(), out, err);
  const std::vector<std::string> play = {"set CurrentLevel 1", "set CurrentPlayer 0", "load GamePlay", "wait 1",
                                         "key E tap",          "autopilot on",       "wait 3"};
  runner.Run("level.script", play, "");
  return 0;
}
