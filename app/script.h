// The headless runner's script: one command per line, run against the real game frame by frame.
#pragma once

#include <functional>
#include <iosfwd>
#include <map>
#include <string>
#include <vector>

#include <glm/vec2.hpp>

namespace engine {
class World;
}

namespace busway {

class ScriptRunner;

// What a command sees: the world, the output, and a way to let frames pass.
struct ScriptContext {
  engine::World& world;
  std::ostream& out;
  ScriptRunner& runner;
  int line = 0;
  std::string text;
  // Set by a check that no later frame can make hold (a bad argument, an undeclared field), so
  // wait-until fails at once instead of waiting out its time.
  bool noRetry = false;

  void RunFrames(int frames);     // steps the game; stops early when it quits
  // Game time; at time scale 0 it gives up after the same real time x 100, and after
  // kMaxScriptFrames frames whatever the clock says (a tiny step or time scale).
  void RunSeconds(double seconds);
  // False with `error` set when `seconds` at the frontend's step is more frames than one line runs.
  bool WaitFits(const std::string& what, double seconds, std::string& error);
};

struct ScriptCommand {
  std::string usage;  // for --help: "wait SECONDS"
  std::string help;   // one line
  // Runs before the first scene loads when it stands before any other command (e.g. "set").
  bool beforeScene = false;
  // Returns false with `error` set when the command fails; the script then stops with exit 1.
  std::function<bool(ScriptContext&, const std::vector<std::string>& args, std::string& error)> run;
};

class ScriptCommands {
 public:
  void Register(const std::string& name, ScriptCommand command) { commands_[name] = std::move(command); }
  const ScriptCommand* Find(const std::string& name) const {
    auto it = commands_.find(name);
    return it == commands_.end() ? nullptr : &it->second;
  }
  const std::map<std::string, ScriptCommand>& All() const { return commands_; }

 private:
  std::map<std::string, ScriptCommand> commands_;
};

// One line's bounds: an hour of game time, or about four and a half hours of frames at 60 a
// second. A longer line is almost surely a typo (1e9) and would hang the runner.
inline constexpr double kMaxWaitSeconds = 3600;
inline constexpr int kMaxScriptFrames = 1000000;

// A key name a player's device can send: one SDL knows, or a gamepad button ("GamepadA").
bool IsKnownKeyName(const std::string& name);

// True when a command got exactly `count` arguments; else `error` says "usage: USAGE".
bool NeedArgs(const std::vector<std::string>& args, size_t count, const std::string& usage, std::string& error);

// Splits a line into words; "double quoted" words may hold spaces and \" escapes.
std::vector<std::string> SplitScriptLine(const std::string& line, std::string* error);

}  // namespace busway

namespace busway {

// Drives one frame of the game; the headless clock or the window provides it.
class Frontend {
 public:
  virtual ~Frontend() = default;
  // One whole frame: events in, world step, drawing out. False once the game should stop.
  virtual bool Frame(engine::World& world) = 0;
  virtual double FrameSeconds() const = 0;  // the clock's step (headless) or the last frame's length
  // A PNG of what the player sees now; false with `error` when this frontend cannot.
  virtual bool Screenshot(engine::World& world, const std::string& path, std::string& error) = 0;
  // The size, in the pixels pointer positions are given in, of what the player sees: the
  // window's, or headless the canvas's reference size.
  virtual glm::vec2 ScreenSize() const { return {1280, 720}; }
  // A frame whose world steps are the caller's (a replay's viewer): events in, `step` with the
  // real seconds since the last such frame, drawing out. False once the game should stop.
  virtual bool DriveFrame(engine::World& world, const std::function<void(double)>& step) {
    (void)world;
    step(FrameSeconds());
    return true;
  }
  // A line for the window's title bar (the viewer's clock and speed); headless, nothing.
  virtual void SetCaption(const std::string& caption) { (void)caption; }
  // The window hidden while another (the replay viewer) has the screen; headless, nothing.
  virtual void SetVisible(bool visible) { (void)visible; }
};

class ScriptRunner {
 public:
  ScriptRunner(engine::World& world, Frontend& frontend, const ScriptCommands& commands, std::ostream& out,
               std::ostream& err);

  // Runs the script's lines: leading before-scene commands, then `loadScene`, then the rest.
  // Returns the process exit code: 0 when every line passed, 1 at the first failure.
  int Run(const std::string& scriptName, const std::vector<std::string>& lines, const std::string& startScene);

  bool RunFrames(int frames);  // false once the game has quit
  bool Quitting() const { return quit_; }
  void RequestQuit() { quit_ = true; }
  Frontend& frontend() { return frontend_; }
  const ScriptCommands& commands() const { return commands_; }
  // Every log line since the runner started, for expect-log.
  const std::vector<std::string>& LogLines() const { return logLines_; }

 private:
  engine::World& world_;
  Frontend& frontend_;
  const ScriptCommands& commands_;
  std::ostream& out_;
  std::ostream& err_;
  std::vector<std::string> logLines_;
  bool quit_ = false;
};

// wait, frames, click, key, expect-scene, expect-active, expect-text, expect-log, dump-state,
// echo, load, screenshot, quit, and the field commands (field_commands.h).
void RegisterBuiltinCommands(ScriptCommands& commands);

}  // namespace busway
