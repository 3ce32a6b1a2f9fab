// The script runner and its built-in commands.
#include "app/script.h"

#include "app/field_commands.h"
#include "app/vehicle_commands.h"

#include <cctype>
#include <cmath>
#include <iostream>
#include <sstream>

#include <SDL.h>

#include "engine/core/input.h"
#include "engine/core/log.h"
#include "engine/core/world.h"
#include "engine/traffic/junction.h"
#include "engine/traffic/traffic.h"
#include "engine/ui/widgets.h"
#include "game/score/score_meter.h"
#include "game/core/game_manager.h"
#include "game/core/save_data.h"
#include "game/replay/replay_system.h"
#include "game/world/pedistrian_controller.h"

namespace busway {
namespace {

// The one whitespace of a script line: the trim and the splitter must agree, or a line of
// only a form feed trims to something that splits into no words.
bool IsBlank(char c) { return std::isspace(static_cast<unsigned char>(c)) != 0; }

// The button at `path` if a pointer could press it now; else null with the reason in `e`.
engine::Button* ClickableButton(ScriptContext& ctx, const std::string& path, std::string& e) {
  // The checks run in a fixed order and the first that fails gives the reason, so `e` names the
  // nearest cause. Each return uses the comma operator: it assigns the message, then yields null.
  // `click` and `expect-clickable` both come through here and so agree on what can be clicked.
  engine::GameObject* go = ctx.world.FindPath(path);
  if (!go) return (e = "no object at " + path, nullptr);
  auto* b = go->GetComponent<engine::Button>();
  if (!b) return (e = path + " is not a button", nullptr);
  if (!go->activeInHierarchy()) return (e = path + " is not active", nullptr);
  if (go->scene() && !go->scene()->started())
    return (e = path + " is in a scene that has not started yet (no frame has run since its load)", nullptr);
  if (!b->CanClick()) return (e = path + " is not interactable", nullptr);
  const engine::UiRect rect = engine::RectOf(*go);
  // Written as a negated "greater than" so that a NaN size is refused too. It stands before the
  // hit test so that a collapsed button is reported by its size and not as covered by something
  // else.
  if (!(rect.size.x > 0 && rect.size.y > 0)) return (e = path + " has no area on screen (a zero size or scale)", nullptr);
  const glm::vec2 at = rect.center();
  // Only the centre of the rectangle is tested. A button whose edge is free but whose centre lies
  // under a panel is refused, and one covered only at its edge passes. The second lookup serves
  // the message alone.
  if (engine::ButtonAt(ctx.world, at) != b) {
    engine::GameObject* top = engine::RaycastTargetAt(ctx.world, at);
    return (e = path + " is covered by " + (top ? top->Path() : std::string("nothing")), nullptr);
  }
  return b;
}

}  // namespace

// A quote opens a quoted word only at the word's start: `say "a b"` gives `say` and `a b`, but
// `x"a b"` gives `x"a` and `b"`. A closing quote ends the word at once, so `"a"b` is two words.
// `error` is written only on failure and never cleared, so the caller passes in an empty string.
std::vector<std::string> SplitScriptLine(const std::string& line, std::string* error) {
  std::vector<std::string> words;
  size_t i = 0;
  while (i < line.size()) {
    while (i < line.size() && IsBlank(line[i])) ++i;
    // Trailing blanks end here. Without this break the code below would push an extra empty word,
    // and the commands that count their arguments would refuse the line.
    if (i >= line.size()) break;
    std::string word;
    if (line[i] == '"') {
      ++i;
      bool closed = false;
      while (i < line.size()) {
        // A backslash takes the next character as it stands, whichever it is: `\"` gives a quote,
        // `\\` one backslash, and `\n` the letter n, not a line break. A backslash that is the
        // line's last character has nothing to escape and is kept as text.
        if (line[i] == '\\' && i + 1 < line.size()) {
          word += line[i + 1];
          i += 2;
        } else if (line[i] == '"') {
          closed = true;
          ++i;
          break;
        } else {
          word += line[i++];
        }
      }
      // The unfinished word is still added to the result, so a caller that passes no `error` gets
      // the words without learning of the open quote. Run passes one and stops the script on it.
      if (!closed && error) *error = "unclosed quote";
    } else {
      while (i < line.size() && !IsBlank(line[i])) word += line[i++];
    }
    words.push_back(std::move(word));
  }
  return words;
}

// `args` does not include the command's own name. More arguments than `count` fail just like
// fewer, so text with spaces has to be quoted to count as one.
bool NeedArgs(const std::vector<std::string>& args, size_t count, const std::string& usage, std::string& error) {
  if (args.size() == count) return true;
  error = "usage: " + usage;
  return false;
}

// The runner's answer is dropped here, so a command does not learn from this call that the game
// has quit. Run looks at the quit flag itself after each command.
void ScriptContext::RunFrames(int frames) { runner.RunFrames(frames); }

void ScriptContext::RunSeconds(double seconds) {
  // Game time: frames pass until the scaled clock has moved on by `seconds`. A frozen clock
  // (time scale 0) would never get there, so real time bounds the wait.
  const double start = world.time().time;
  const double realStart = world.time().unscaledTime;
  // The allowance is a hundred times the wait but at least ten seconds: a wait of 2 gets 200
  // seconds, a wait of 0.05 gets 10 instead of 5, so short waits are not cut off by a slow clock.
  const double realLimit = std::max(seconds * 100, 10.0);
  // The small 1e-9 absorbs rounding in the summed clock: ten steps of 0.1 from 0 add up to just
  // under 1, and without it a wait of 1 would run an eleventh frame. A wait of 0 runs no frame at
  // all.
  for (int frames = 0; world.time().time - start + 1e-9 < seconds && frames < kMaxScriptFrames; ++frames) {
    if (world.time().unscaledTime - realStart > realLimit) break;
    if (!runner.RunFrames(1)) break;
  }
}

// Lets a command refuse a wait before any frame runs. At a step of 0.001 s, 3600 s would be
// 3,600,000 frames and is refused; at 1/60 s it is 216,000 and fits. A step that is zero, negative
// or NaN gives no estimate and passes. The time scale is not counted in, so RunSeconds keeps its
// own frame limit.
bool ScriptContext::WaitFits(const std::string& what, double seconds, std::string& error) {
  const double step = runner.frontend().FrameSeconds();
  if (!(step > 0) || seconds / step <= kMaxScriptFrames) return true;
  std::ostringstream msg;
  msg << what << " at " << step << " s a frame is " << std::llround(seconds / step)
      << " frames, more than the most frames one line runs, " << kMaxScriptFrames;
  error = msg.str();
  return false;
}

bool IsKnownKeyName(const std::string& name) {
  static constexpr const char* kPadButtons[] = {
      "GamepadA", "GamepadB", "GamepadX", "GamepadY", "GamepadBack", "GamepadGuide", "GamepadStart",
      "GamepadLeftStick", "GamepadRightStick", "GamepadLeftShoulder", "GamepadRightShoulder",
      "GamepadDpadUp", "GamepadDpadDown", "GamepadDpadLeft", "GamepadDpadRight"};
  // Both sides of the comparison go through the same normalising call, so the pad names in the
  // table need not be stored in normalised form. The SDL lookup further down gets the name as it
  // was written.
  const std::string key = engine::NormalizeKeyName(name);
  for (const char* b : kPadButtons)
    if (engine::NormalizeKeyName(b) == key) return true;
  // SDL's own table, the names the window's keyboard sends; it needs no SDL_Init.
  return !name.empty() && SDL_GetKeyFromName(name.c_str()) != SDLK_UNKNOWN;
}

// The world, the frontend, the command table and both streams are held by reference, so they must
// all outlive the runner.
ScriptRunner::ScriptRunner(engine::World& world, Frontend& frontend, const ScriptCommands& commands,
                           std::ostream& out, std::ostream& err)
    : world_(world), frontend_(frontend), commands_(commands), out_(out), err_(err) {}

// The quit flag is never cleared, so after a quit further calls run no frame and return false. The
// flag is tested before each frame, so a RequestQuit made during a frame stops the loop as well.
// Zero frames just reports the current state.
bool ScriptRunner::RunFrames(int frames) {
  for (int i = 0; i < frames && !quit_; ++i)
    if (!frontend_.Frame(world_)) quit_ = true;
  return !quit_;
}

// Works through the lines in order and leaves at the first failure with 1. The start scene is
// loaded lazily, by the first command that needs it. A quit ends the script early but still counts
// as success.
int ScriptRunner::Run(const std::string& scriptName, const std::vector<std::string>& lines,
                      const std::string& startScene) {
  // Registered before anything else so that `expect-log` also sees what the before-scene commands
  // and the scene load write. The text is copied because a string_view does not own its
  // characters.
  const int sink = engine::Log::AddSink([this](engine::LogLevel, std::string_view m) { logLines_.emplace_back(m); });
  struct SinkGuard {
    int id;
    // Run has many return statements, and the sink's lambda holds `this`. Removing it in a
    // destructor covers each way out, so the log cannot call into a runner that no longer exists.
    ~SinkGuard() { engine::Log::RemoveSink(id); }
  } guard{sink};

  bool sceneLoaded = false;
  auto loadStart = [&]() -> bool {
    // Set before the attempt, so the load is tried at most once per run. A failed load ends the
    // run in both places that call this. An empty scene name counts as loaded.
    sceneLoaded = true;
    if (startScene.empty()) return true;
    return world_.LoadSceneNow(startScene);
  };
  // Prints the place, the trimmed line and the reason, and returns the exit code, so a caller can
  // print and leave with one `return fail(...)`.
  auto fail = [&](int line, const std::string& text, const std::string& why) {
    err_ << scriptName << ":" << line << ": " << text << "\n  failed: " << why << "\n";
    return 1;
  };

  for (size_t i = 0; i < lines.size(); ++i) {
    // Counted from 1 over all lines, including blank ones and comments, so the number in a message
    // matches the position in the script.
    const int lineNo = int(i) + 1;
    std::string text = lines[i];
    while (!text.empty() && IsBlank(text.back())) text.pop_back();
    size_t first = 0;
    while (first < text.size() && IsBlank(text[first])) ++first;
    // A `#` starts a comment only as the line's first character after blanks. In `echo #1` it is
    // part of the argument.
    if (first == text.size() || text[first] == '#') continue;
    text = text.substr(first);
    std::string splitError;
    auto words = SplitScriptLine(text, &splitError);
    if (!splitError.empty()) return fail(lineNo, text, splitError);
    if (words.empty()) continue;
    const ScriptCommand* cmd = commands_.Find(words[0]);
    if (!cmd) return fail(lineNo, text, "unknown command " + words[0] + " (see busway --help)");
    // With the lines `set`, `set`, `wait`, the scene loads just before `wait` runs; a `set` after
    // that acts on the loaded scene. The name lookup comes first, so an unknown command fails
    // without loading anything.
    if (!sceneLoaded && !cmd->beforeScene && !loadStart())
      return fail(lineNo, text, "the start scene " + startScene + " could not be loaded");
    ScriptContext ctx{world_, out_, *this, lineNo, text};
    std::string error;
    const std::vector<std::string> args(words.begin() + 1, words.end());
    bool ok = false;
    // `ok` starts false and is set only when the command returns, so a command left part-way
    // counts as failed. If it gave no reason, the general text below is printed.
    world_.SafeCall(nullptr, "script command " + words[0], [&] { ok = cmd->run(ctx, args, error); });
    if (!ok) return fail(lineNo, text, error.empty() ? "the command failed" : error);
    // Tested after the result, so a command that fails while the game is quitting still fails the
    // script. The remaining lines, checks included, are not run.
    if (quit_) break;
  }
  if (!sceneLoaded && !loadStart()) return fail(0, "(start)", "the start scene " + startScene + " could not be loaded");
  return 0;
}

// ---------------------------------------------------------------------------------------------

namespace {

bool ParseNumber(const std::string& s, double& out) {
  try {
    size_t used = 0;
    out = std::stod(s, &used);
    // std::stod stops at the first character it cannot use, so the length check refuses `5s`,
    // where it reads one character of two. It also accepts `inf` and `nan`, which the second test
    // refuses. Text without a number, or one out of range, throws and ends in the catch. `out` is
    // meaningful only on true.
    return used == s.size() && std::isfinite(out);
  } catch (...) {
    return false;
  }
}


// The running traffic's density cap, else the scene's TrafficManager's (traffic starts a few
// seconds into a level), else 0.
int TrafficCap(engine::World& world) {
  if (const auto* t = world.GetSystem<engine::TrafficSystem>(); t && t->Running()) return t->settings().maxVehicles;
  // The loop returns on its first pass, so it serves as "the first manager, if there is one".
  for (const engine::TrafficManager* m : world.FindObjectsOfType<engine::TrafficManager>(true)) return m->settings.maxVehicles;
  return 0;
}

nlohmann::ordered_json GameManagerJson() {
  const auto& gm = game::GameManager::Instance();
  nlohmann::ordered_json j;
  j["Initialized"] = gm.Initialized;
  j["CurrentLevel"] = gm.CurrentLevel;
  j["CurrentPlayer"] = gm.CurrentPlayer;
  // Written as JSON null while unset, so that a reader can tell it from a real status value.
  j["GameStatus"] = gm.GameStatus ? nlohmann::ordered_json(*gm.GameStatus) : nlohmann::ordered_json(nullptr);
  j["Objectives"] = gm.Objectives;
  j["GameMode"] = gm.GameMode;
  j["SessionAd"] = gm.SessionAd;
  j["totalLevelsCount"] = int(game::GameManager::totalLevelsCount);
  return j;
}

}  // namespace

// The handlers capture nothing and reach the game through the context they are given, so one table
// can serve any world. A handler reports failure with `return (e = reason, false)`: the comma
// operator sets the message and yields the result.
void RegisterBuiltinCommands(ScriptCommands& c) {
  c.Register("wait", {"wait SECONDS", "let SECONDS of game time pass (at most " + std::to_string(int(kMaxWaitSeconds)) + ")",
                      false, [](ScriptContext& ctx, const auto& a, std::string& e) {
                        double s;
                        if (!NeedArgs(a, 1, "wait SECONDS", e)) return false;
                        // ParseNumber has to stand first: `s` has no value until it succeeds, and
                        // `||` skips the comparison when it fails. Zero is allowed.
                        if (!ParseNumber(a[0], s) || s < 0) return (e = "not a duration: " + a[0], false);
                        if (s > kMaxWaitSeconds)
                          return (e = "wait " + a[0] + " is longer than the longest wait, " +
                                      std::to_string(int(kMaxWaitSeconds)) + " seconds",
                                  false);
                        if (!ctx.WaitFits("wait " + a[0], s, e)) return false;
                        ctx.RunSeconds(s);
                        return true;
                      }});
  c.Register("frames", {"frames N", "run N frames (at most " + std::to_string(kMaxScriptFrames) + ")", false,
                        [](ScriptContext& ctx, const auto& a, std::string& e) {
                          double n;
                          if (!NeedArgs(a, 1, "frames N", e)) return false;
                          if (!ParseNumber(a[0], n) || n < 0 || n != std::floor(n)) return (e = "not a frame count: " + a[0], false);
                          // Checked as a double: past int the conversion itself would be undefined.
                          if (n > kMaxScriptFrames)
                            return (e = "frames " + a[0] + " is more than the most frames one line runs, " +
                                        std::to_string(kMaxScriptFrames),
                                    false);
                          // The conversion is exact here: the checks above leave only whole
                          // numbers from 0 to kMaxScriptFrames. `1e3` is accepted and means 1000.
                          ctx.RunFrames(int(n));
                          return true;
                        }});
  c.Register("click", {"click PATH", "click the button at PATH as a pointer would (it must be shown, on top and interactable)",
                       false, [](ScriptContext& ctx, const auto& a, std::string& e) {
                         if (!NeedArgs(a, 1, "click PATH", e)) return false;
                         engine::Button* b = ClickableButton(ctx, a[0], e);
                         if (!b) return false;
                         // The replay system is told before the button acts, so the note comes
                         // ahead of whatever the click sets off. No frame runs in this command;
                         // effects that need one show only after a later line lets frames pass.
                         game::ReplaySystem::NoteAction(ctx.world, game::ReplayAction::Click, a[0]);
                         b->Click();
                         return true;
                       }});
  // With wait-until: a button that a panel, an ad or an intro still covers is waited for, not missed.
  c.Register("expect-clickable", {"expect-clickable PATH", "the button at PATH could be clicked now (shown, on top and interactable)",
                                  false, [](ScriptContext& ctx, const auto& a, std::string& e) {
                                    if (!NeedArgs(a, 1, "expect-clickable PATH", e)) return false;
                                    return ClickableButton(ctx, a[0], e) != nullptr;
                                  }});
  c.Register("key", {"key NAME down|up|tap",
                     "press or release a key by SDL's name (Space, Return, A, F1) or a gamepad button (GamepadA); "
                     "tap: down, a frame, up, a frame",
                     false,
                     [](ScriptContext& ctx, const auto& a, std::string& e) {
                       if (!NeedArgs(a, 2, "key NAME down|up|tap", e)) return false;
                       if (!IsKnownKeyName(a[0])) return (e = "unknown key name " + a[0] + " (SDL's key names: Escape, Space, Return, Up, A, F1, ...; or GamepadA ...)", false);
                       auto& in = ctx.world.input();
                       if (a[1] == "down") in.QueueKey(a[0], true);
                       else if (a[1] == "up") in.QueueKey(a[0], false);
                       else if (a[1] == "tap") {
                         // A press and a release queued together would reach the game in the same
                         // frame. The frame in between gives the game one with the key held; the
                         // shared RunFrames below then delivers the release.
                         in.QueueKey(a[0], true);
                         ctx.RunFrames(1);
                         in.QueueKey(a[0], false);
                       } else return (e = "usage: key NAME down|up|tap", false);
                       // Events are only queued above, so this frame lets the game take them
                       // before the next script line. After `down` the key stays held until an
                       // `up` line for it.
                       ctx.RunFrames(1);
                       return true;
                     }});
  c.Register("expect-scene", {"expect-scene NAME", "the active scene is NAME", false,
                              [](ScriptContext& ctx, const auto& a, std::string& e) {
                                if (!NeedArgs(a, 1, "expect-scene NAME", e)) return false;
                                if (ctx.world.ActiveSceneName() == a[0]) return true;
                                return (e = "the active scene is " + ctx.world.ActiveSceneName(), false);
                              }});
  c.Register("expect-light", {"expect-light PATH green|amber|red", "the junction at PATH shows that phase (dump-state's TrafficLights lists them)",
                              false, [](ScriptContext& ctx, const auto& a, std::string& e) {
                                if (!NeedArgs(a, 2, "expect-light PATH green|amber|red", e)) return false;
                                if (a[1] != "green" && a[1] != "amber" && a[1] != "red")
                                  return (e = "expected green, amber or red", false);
                                engine::GameObject* go = ctx.world.FindPath(a[0]);
                                const auto* j = go ? go->GetComponent<engine::Junction>() : nullptr;
                                if (!j || !j->Signalled()) return (e = "no junction with lights at " + a[0], false);
                                const char* shows = engine::SignalPhaseName(j->phase());
                                // `a[1]` is a std::string, so this compares the text and not the
                                // pointers.
                                if (a[1] == shows) return true;
                                return (e = a[0] + " shows " + shows, false);
                              }});
  c.Register("light", {"light PATH green|amber|red", "hold the junction at PATH at that phase from now on (for checks and pictures)",
                       false, [](ScriptContext& ctx, const auto& a, std::string& e) {
                         if (!NeedArgs(a, 2, "light PATH green|amber|red", e)) return false;
                         if (a[1] != "green" && a[1] != "amber" && a[1] != "red") return (e = "expected green, amber or red", false);
                         engine::GameObject* go = ctx.world.FindPath(a[0]);
                         auto* j = go ? go->GetComponent<engine::Junction>() : nullptr;
                         if (!j || !j->Signalled()) return (e = "no junction with lights at " + a[0], false);
                         // The chosen phase gets practically the whole cycle and the other two
                         // nothing: `red` sets green 0, amber 0 and red 1e9. The old durations are
                         // overwritten and not kept, so another `light` line can move the hold but
                         // not bring the former cycle back.
                         j->green = a[1] == "green" ? 1e9f : 0.0f;
                         j->amber = a[1] == "amber" ? 1e9f : 0.0f;
                         j->red = a[1] == "red" ? 1e9f : 0.0f;
                         j->offset = 0;
                         return true;
                       }});
  c.Register("expect-active", {"expect-active PATH true|false", "the object at PATH is (not) active in the hierarchy",
                               false, [](ScriptContext& ctx, const auto& a, std::string& e) {
                                 if (!NeedArgs(a, 2, "expect-active PATH true|false", e)) return false;
                                 if (a[1] != "true" && a[1] != "false") return (e = "expected true or false", false);
                                 engine::GameObject* go = ctx.world.FindPath(a[0]);
                                 const bool want = a[1] == "true";
                                 // A missing object counts as inactive, so `false` passes for one
                                 // that was destroyed or never existed, and a mistyped path passes
                                 // with it. Only `true` needs the object to be there.
                                 if (!go) {
                                   if (!want) return true;
                                   return (e = "no object at " + a[0], false);
                                 }
                                 if (go->activeInHierarchy() == want) return true;
                                 return (e = a[0] + std::string(" is ") + (want ? "inactive" : "active"), false);
                               }});
  c.Register("expect-text", {"expect-text PATH \"TEXT\"", "the Text or TextMesh at PATH shows TEXT", false,
                             [](ScriptContext& ctx, const auto& a, std::string& e) {
                               if (!NeedArgs(a, 2, "expect-text PATH \"TEXT\"", e)) return false;
                               engine::GameObject* go = ctx.world.FindPath(a[0]);
                               if (!go) return (e = "no object at " + a[0], false);
                               std::string shown;
                               // Text is looked for first, so on an object with both components
                               // the TextMesh is not consulted. The comparison below is exact,
                               // with case and spaces; the message quotes the shown text so that
                               // stray spaces can be seen.
                               if (auto* t = go->GetComponent<engine::Text>()) shown = t->text;
                               else if (auto* m = go->GetComponent<engine::TextMesh>()) shown = m->text;
                               else return (e = a[0] + " has no text", false);
                               if (shown == a[1]) return true;
                               return (e = "it shows \"" + shown + "\"", false);
                             }});
  c.Register("expect-log", {"expect-log \"SUBSTRING\"", "some log line since the start contains SUBSTRING", false,
                            [](ScriptContext& ctx, const auto& a, std::string& e) {
                              if (!NeedArgs(a, 1, "expect-log \"SUBSTRING\"", e)) return false;
                              // The whole log is searched, not just what came after the previous
                              // line, so one match keeps this passing for the rest of the script.
                              // For the same reason `expect-no-log`, once it has failed, cannot
                              // pass later.
                              for (const auto& l : ctx.runner.LogLines())
                                if (l.find(a[0]) != std::string::npos) return true;
                              return (e = "no log line contains \"" + a[0] + "\"", false);
                            }});
  c.Register("expect-no-log", {"expect-no-log \"SUBSTRING\"", "no log line since the start contains SUBSTRING", false,
                               [](ScriptContext& ctx, const auto& a, std::string& e) {
                                 if (!NeedArgs(a, 1, "expect-no-log \"SUBSTRING\"", e)) return false;
                                 for (const auto& l : ctx.runner.LogLines())
                                   if (l.find(a[0]) != std::string::npos) return (e = "logged: " + l, false);
                                 return true;
                               }});
  c.Register("dump-state", {"dump-state",
                            "print GameManager, the save record, the pedestrians (alive, moved in the last second) and the "
                            "traffic (vehicles alive, the nearest one's distance to the bus, those waiting within 30 m behind it, "
                            "the longest any has waited there, the cap), the traffic lights (each junction with lights: its street, "
                            "phase and the seconds it still shows) and the bus (position, km/h, engine, "
                            "kinematic, autopilot, the stop it is parked in), the driving score (score, stars, points lost per part, the moments) and the game time (s) as one JSON object",
                            false, [](ScriptContext& ctx, const auto&, std::string&) {
                              nlohmann::ordered_json j;
                              j["GameManager"] = GameManagerJson();
                              const game::SaveData* save = game::SaveData::Instance();
                              j["SaveData"] = save ? save->ToJson() : nlohmann::ordered_json(nullptr);
                              const game::PedestrianCounts people = game::CountPedestrians(ctx.world);
                              j["Pedestrians"] = {{"alive", people.alive}, {"movedInLastSecond", people.movedInLastSecond}};
                              // These defaults keep the set of keys the same when the world has no
                              // traffic system. The distance is null and not 0, since 0 would read
                              // as a vehicle touching the bus.
                              nlohmann::ordered_json traffic = {{"alive", 0}, {"nearestDistance", nullptr},
                                                                {"waitingBehindBus", 0}, {"longestWaitSeconds", 0}, {"cap", 0}};
                              if (const auto* t = ctx.world.GetSystem<engine::TrafficSystem>()) {
                                traffic["alive"] = t->VehicleCount();
                                if (auto d = t->NearestDistance()) traffic["nearestDistance"] = std::round(double(*d) * 100) / 100;
                                traffic["waitingBehindBus"] = t->WaitingBehindReference();
                                traffic["longestWaitSeconds"] = std::round(double(t->LongestWaitSeconds()) * 10) / 10;
                              }
                              // Outside the block above because TrafficCap can still answer from a
                              // TrafficManager when no traffic is running.
                              traffic["cap"] = TrafficCap(ctx.world);
                              j["Traffic"] = traffic;
                              // Made an array explicitly so that a scene without lights prints
                              // `[]`; a default-made value would print as null.
                              nlohmann::ordered_json lights = nlohmann::ordered_json::array();
                              if (const auto* t = ctx.world.GetSystem<engine::TrafficSystem>())
                                for (const auto& ref : t->Junctions())
                                  if (const engine::Junction* jn = ref.Get(); jn && jn->Signalled()) {
                                    float left = 0;
                                    // The call returns the phase and fills `left` through the
                                    // pointer, so both belong to the same moment. `left` is
                                    // rounded to one decimal below: 7.26 is printed as 7.3.
                                    const engine::SignalPhase phase = jn->phase(&left);
                                    lights.push_back({{"junction", jn->gameObject().name()}, {"street", jn->street},
                                                      {"phase", engine::SignalPhaseName(phase)},
                                                      {"secondsLeft", std::round(double(left) * 10) / 10}});
                                  }
                              j["TrafficLights"] = lights;
                              j["Bus"] = BusJson(ctx.world);
                              const game::ScoreMeter* meter = game::ScoreMeter::Current();
                              j["Score"] = meter ? meter->ToJson() : nlohmann::ordered_json(nullptr);
                              j["time"] = std::round(ctx.world.time().time * 100) / 100;
                              // dump() without an indent keeps the object on one line, so a reader
                              // can take the output line by line. std::endl flushes, so it is
                              // there at once even through a pipe.
                              ctx.out << j.dump() << std::endl;
                              return true;
                            }});
  c.Register("echo", {"echo \"TEXT\"", "print TEXT", false, [](ScriptContext& ctx, const auto& a, std::string&) {
                        std::string s;
                        // Words are joined with one space, so unquoted `a   b` prints as `a b`;
                        // quotes keep the spacing. Without arguments an empty line is printed.
                        for (const auto& w : a) s += (s.empty() ? "" : " ") + w;
                        ctx.out << s << std::endl;
                        return true;
                      }});
  c.Register("load", {"load SCENE", "load a scene by name at the end of the next frame", false,
                      [](ScriptContext& ctx, const auto& a, std::string& e) {
                        if (!NeedArgs(a, 1, "load SCENE", e)) return false;
                        if (!ctx.world.LoadScene(a[0])) return (e = "no scene " + a[0], false);
                        // LoadScene only asks for the scene; this frame carries the load out, so
                        // the next line finds the new scene. ClickableButton refuses buttons of a
                        // scene that has not started, so a click may need a further frame first.
                        ctx.RunFrames(1);
                        return true;
                      }});
  c.Register("screenshot", {"screenshot FILE", "save a PNG of the window (window build only)", false,
                            [](ScriptContext& ctx, const auto& a, std::string& e) {
                              if (!NeedArgs(a, 1, "screenshot FILE", e)) return false;
                              // No frame runs first, so the picture shows the state the lines
                              // before it left. The frontend's own reason is passed on when it
                              // cannot take one.
                              return ctx.runner.frontend().Screenshot(ctx.world, a[0], e);
                            }});
  c.Register("quit", {"quit", "end the run now", false, [](ScriptContext& ctx, const auto&, std::string&) {
                        // Only sets the flag. Run sees it after this command returns, skips the
                        // remaining lines and still returns 0.
                        ctx.runner.RequestQuit();
                        return true;
                      }});
  // Comes last, and Register overwrites an entry of the same name, so a field command would
  // replace a built-in one that shares its name.
  RegisterFieldCommands(c);
}

}  // namespace busway
