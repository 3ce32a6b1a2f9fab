// The script runner on any script, with every command the game has, against a world with no
// scenes: no crash, no hang (each line is bounded), whatever the lines say.
#include <sstream>

#include "app/script.h"
#include "engine/core/world.h"
#include "engine/platform/application.h"
#include "fuzz/fuzz_support.h"
#include "game/boot.h"

namespace busway {
void RegisterGameCommands(ScriptCommands& commands);  // app/game_commands.cpp
}

namespace {

// Each line is bounded (an hour of waiting, a million frames); a whole input is held to a
// budget as well, so 64 long lines read as a slow input rather than a hang.
class StepFrontend : public busway::Frontend {
 public:
  bool Frame(engine::World& world) override {
    world.Step(1.0 / 60);
    return ++frames_ < kBudget && !engine::Application::QuitRequested();
  }
  double FrameSeconds() const override { return 1.0 / 60; }
  bool Screenshot(engine::World&, const std::string&, std::string& error) override {
    error = "no screenshots while fuzzing";
    return false;
  }

 private:
  static constexpr long kBudget = 200000;
  long frames_ = 0;
};

const busway::ScriptCommands& Commands() {
  static const busway::ScriptCommands commands = [] {
    busway::ScriptCommands c;
    busway::RegisterBuiltinCommands(c);
    busway::RegisterGameCommands(c);
    return c;
  }();
  return commands;
}

}  // namespace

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
  StepFrontend frontend;
  std::ostringstream out, err;
  busway::ScriptRunner runner(world, frontend, Commands(), out, err);
  runner.Run("fuzz.script", lines, "");
  return 0;
}
