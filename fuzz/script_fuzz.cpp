// The script runner on any script, with every command the game has, against a world with no
// scenes: no crash, no hang (each line is bounded), whatever the lines say.
#include <sstream>

#include "engine/core/world.h"
#include "fuzz/fuzz_script.h"
#include "fuzz/fuzz_support.h"
#include "game/boot.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static fuzz::Scratch dir;
  std::vector<std::string> lines;
  std::istringstream in(std::string(reinterpret_cast<const char*>(data), size));
  for (std::string line; std::getline(in, line) && lines.size() < 64;) lines.push_back(line);

  game::ResetProcessState();
  engine::Log::SetStderr(false);
  engine::World world;
  game::BootOptions boot;  // no content: the lines act on a world with no scenes
  boot.dataFolder = dir.path();
  boot.analytics = false;
  game::BootWorld(world, boot);
  fuzz::StepFrontend frontend(1.0 / 60, 200000);
  std::ostringstream out, err;
  busway::ScriptRunner runner(world, frontend, fuzz::GameCommands(), out, err);
  runner.Run("fuzz.script", lines, "");
  return 0;
}
