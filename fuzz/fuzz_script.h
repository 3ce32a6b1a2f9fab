// Shared by the fuzz targets that play the game through the script runner: a frontend that steps
// the world at a fixed rate for a bounded number of frames, and every command the game has.
#pragma once

#include <string>

#include "app/script.h"
#include "engine/core/world.h"
#include "engine/platform/application.h"

namespace busway {
void RegisterGameCommands(ScriptCommands& commands);  // app/game_commands.cpp
}

namespace fuzz {

// Each script line is bounded on its own; the frame budget holds a whole input too, so many long
// lines read as a slow input rather than a hang.
class StepFrontend : public busway::Frontend {
 public:
  StepFrontend(double step, long budget) : step_(step), budget_(budget) {}
  bool Frame(engine::World& world) override {
    world.Step(step_);
    return ++frames_ < budget_ && !engine::Application::QuitRequested();
  }
  double FrameSeconds() const override { return step_; }
  bool Screenshot(engine::World&, const std::string&, std::string& error) override {
    error = "no screenshots while fuzzing";
    return false;
  }

 private:
  double step_;
  long budget_;
  long frames_ = 0;
};

inline const busway::ScriptCommands& GameCommands() {
  static const busway::ScriptCommands commands = [] {
    busway::ScriptCommands c;
    busway::RegisterBuiltinCommands(c);
    busway::RegisterGameCommands(c);
    return c;
  }();
  return commands;
}

}  // namespace fuzz
