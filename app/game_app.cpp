// Runs the game: headless with the fixed clock, or in a window; scripts, demo and validator.
#include "app/game_app.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <optional>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <limits>

#include "app/content_dir.h"
#include "app/script.h"
#include "app/whole_value.h"
#include "app/window_frontend.h"
#include "engine/core/log.h"
#include "engine/core/scene_file.h"
#include "engine/core/world.h"
#include "engine/platform/application.h"
#include "engine/platform/background_writer.h"
#include "engine/platform/data_folder.h"
#include "engine/platform/file_io.h"
#include "engine/platform/player_prefs.h"
#include "engine/sdk/ads/ads_settings.h"
#include "engine/ui/contrast.h"
#include "engine/ui/widgets.h"
#include "game/boot.h"
#include "game/replay/replay_system.h"
#include "game/bus/fuel_handler.h"
#include "game/level/checks/bounds_check.h"
#include "game/level/checks/fuel_route_check.h"
#include "game/level/checks/junction_check.h"
#include "game/level/checks/reference_check.h"
#include "game/level/checks/route_check.h"
#include "game/level/checks/stop_chain_check.h"
#include "game/level/zrk_game_controller.h"
#include "game/score/score_check.h"
#include "game/score/score_meter.h"
#include "game/services/services.h"
#include "game/world/start_cam_follow.h"

#ifndef BUSWAY_DEFAULT_CONTENT_DIR
// Used only when the build defines no folder of its own. Being relative, it is looked up from the
// working directory, not from the executable.
#define BUSWAY_DEFAULT_CONTENT_DIR "content"
#endif
#ifndef BUSWAY_INSTALLED_CONTENT_DIR
// Joined to the executable's folder, so /usr/local/bin leads to /usr/local/share/games/busway.
#define BUSWAY_INSTALLED_CONTENT_DIR "../share/games/busway"
#endif
#ifndef BUSWAY_VERSION
#define BUSWAY_VERSION "0"
#endif

namespace busway {

void RegisterGameCommands(ScriptCommands& commands);  // game_commands.cpp

namespace {

// PrintHelp and RunGame both build their table here, so the help lists the same commands that a
// script can call.
ScriptCommands AllCommands() {
  ScriptCommands commands;
  RegisterBuiltinCommands(commands);
  RegisterGameCommands(commands);
  return commands;
}

// Steps the world by the same dt on every frame, however long the frame really took, so game time
// depends on the number of frames and not on the machine's speed. It cannot take pictures, so
// --screenshot in a headless run ends in an error.
class HeadlessFrontend : public Frontend {
 public:
  explicit HeadlessFrontend(double dt) : dt_(dt) {}
  bool Frame(engine::World& world) override {
    world.Step(dt_);
    return !engine::Application::QuitRequested();
  }
  double FrameSeconds() const override { return dt_; }
  bool Screenshot(engine::World&, const std::string&, std::string& error) override {
    error = "screenshots need the window build (run with a display, without --headless)";
    return false;
  }

 private:
  double dt_;
};

// A variable that is set but empty counts as no display. A true result is only a reason to try:
// RunGame still falls back to headless when the window cannot be made.
bool HasDisplay() {
  const char* d = std::getenv("DISPLAY");
  const char* w = std::getenv("WAYLAND_DISPLAY");
  return (d && *d) || (w && *w);
}

// Moves i onto the value, so the loop in ParseOptions does not read it again as a flag; on failure
// i stays put. A value may begin with a dash, so "-1" reaches the range check of its own flag.
bool NeedValue(int& i, int argc, char** argv, std::string& value, std::string& error) {
  if (i + 1 >= argc) {
    error = std::string(argv[i]) + " needs a value";
    return false;
  }
  value = argv[++i];
  return true;
}

}  // namespace

// Stops at the first bad flag with error set. When a flag is repeated the last one wins. Only the
// form and range of values are judged here; whether folders, scripts and ad settings are usable is
// left to CheckOptions.
std::optional<Options> ParseOptions(int argc, char** argv, std::string& error) {
  Options o;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    std::string v;
    try {
      if (a == "--help" || a == "-h") o.help = true;
      else if (a == "--version") o.version = true;
      else if (a == "--dump-stop-kinds") o.dumpStopKinds = true;
      else if (a == "--dump-modes") o.dumpModes = true;
      else if (a == "--headless") o.headless = true;
      else if (a == "--validate") o.validate = true;
      else if (a == "--analytics-report") o.analyticsReport = true;
      else if (a == "--watch-only") o.watchOnly = true;
      else if (a == "--data-dir") { if (!NeedValue(i, argc, argv, v, error)) return std::nullopt; o.dataDir = v; }
      else if (a == "--content") { if (!NeedValue(i, argc, argv, v, error)) return std::nullopt; o.contentDir = v; }
      else if (a == "--scene") { if (!NeedValue(i, argc, argv, v, error)) return std::nullopt; o.scene = v; }
      else if (a == "--script") { if (!NeedValue(i, argc, argv, v, error)) return std::nullopt; o.script = v; }
      else if (a == "--replay") { if (!NeedValue(i, argc, argv, v, error)) return std::nullopt; o.replay = v; }
      else if (a == "--screenshot") { if (!NeedValue(i, argc, argv, v, error)) return std::nullopt; o.screenshot = v; }
      else if (a == "--dt") {
        if (!NeedValue(i, argc, argv, v, error)) return std::nullopt;
        // Both ends of the range are allowed, and the value becomes the fixed step of
        // HeadlessFrontend.
        if (!ParseWholeNumber(v, o.dt) || o.dt < kMinDt || o.dt > kMaxDt)
          return (error = "--dt wants seconds from " + std::string(kMinDtText) + " to 1, not " + v, std::nullopt);
      } else if (a == "--frames") {
        if (!NeedValue(i, argc, argv, v, error)) return std::nullopt;
        // The cap is int's largest value because RunGame casts the count to int for RunFrames.
        // Negative counts are refused since RunGame reads o.frames below 0 as no limit given.
        if (!ParseWholeInteger<long long>(v, 0, std::numeric_limits<int>::max(), o.frames))
          return (error = "--frames wants a count from 0 to " + std::to_string(std::numeric_limits<int>::max()) +
                          ", not " + v,
                  std::nullopt);
      } else if (a == "--memory-mb") {
        if (!NeedValue(i, argc, argv, v, error)) return std::nullopt;
        // Zero is refused because RunGame applies the override only to sizes above 0.
        if (!ParseWholeInteger(v, 1, std::numeric_limits<int>::max(), o.memoryMB))
          return (error = "--memory-mb wants a size in MiB, not " + v, std::nullopt);
      } else if (a == "--seed") {
        if (!NeedValue(i, argc, argv, v, error)) return std::nullopt;
        if (!ParseWholeInteger<unsigned long long>(v, 0, std::numeric_limits<unsigned long long>::max(), o.seed))
          return (error = "--seed wants a whole number from 0 to " +
                          std::to_string(std::numeric_limits<unsigned long long>::max()) + ", not " + v,
                  std::nullopt);
      } else if (a.rfind("--ads-", 0) == 0) {
        if (!NeedValue(i, argc, argv, v, error)) return std::nullopt;
        // The key is what follows the six characters of "--ads-": "--ads-fillRate 0.5" stores
        // "0.5" under "fillRate". Neither part is checked until CheckOptions tries it on.
        o.adsFlags[a.substr(6)] = v;
      } else {
        error = "unknown flag " + a + " (see --help)";
        return std::nullopt;
      }
    } catch (const std::exception&) {
      error = "bad value for " + a + ": " + v;
      return std::nullopt;
    }
  }
  return o;
}

// On failure error holds the end of a sentence, such as "is a folder, not a script file", and the
// callers put the path in front of it. lines is replaced only after the whole file has been read,
// so a failed call leaves it as it was.
bool ReadScriptFile(const std::string& path, std::vector<std::string>& lines, std::string& error) {
  // Non-blocking, so that opening a FIFO with no writer returns at once; fstat then refuses it.
  const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return (error = "cannot be read: " + std::string(std::strerror(errno)), false);
  // Closes the descriptor on every return below, the early ones included.
  struct FdCloser {
    int fd;
    ~FdCloser() { ::close(fd); }
  } closer{fd};
  struct stat st {};
  // Asks about the open descriptor and not the path, so the file that is checked is the one that
  // is read, even if the path is replaced in between.
  if (::fstat(fd, &st) != 0) return (error = "cannot be read: " + std::string(std::strerror(errno)), false);
  if (S_ISDIR(st.st_mode)) return (error = "is a folder, not a script file", false);
  if (!S_ISREG(st.st_mode)) return (error = "is not a regular file (a FIFO, a device or a socket)", false);
  // A file of exactly kMaxScriptBytes is still accepted. The test in the read loop repeats the
  // limit, because this size is only what the file had at this moment.
  if (st.st_size > kMaxScriptBytes)
    return (error = "is " + std::to_string(st.st_size) + " bytes, more than a script's " +
                    std::to_string(kMaxScriptBytes),
            false);
  // Read at most one byte past the cap: a file that grows meanwhile is still bounded.
  std::string text;
  char buf[65536];
  for (;;) {
    const ssize_t n = ::read(fd, buf, sizeof buf);
    // A signal that interrupts the read is no failure, so the read is simply tried again.
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return (error = "cannot be read: " + std::string(std::strerror(errno)), false);
    if (n == 0) break;
    text.append(buf, size_t(n));
    if (text.size() > size_t(kMaxScriptBytes))
      return (error = "grew past a script's " + std::to_string(kMaxScriptBytes) + " bytes while read", false);
  }
  lines.clear();
  // Blank lines are kept, so an index into lines matches the place in the file. A newline at the
  // end adds no extra line: "a\nb" and "a\nb\n" both give two, and an empty file gives none.
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    lines.push_back(text.substr(start, end - start));
    start = end + 1;
  }
  return true;
}

namespace {

// A file made and removed again: the only sure test that this process may write there.
bool CanWriteIn(const std::filesystem::path& folder, std::string& why) {
  // The pid in the name lets a later start tell a killed run's file from a running one's.
  std::string pattern = (folder / (".busway-write-check-" + std::to_string(getpid()) + "-XXXXXX")).string();
  // mkstemp writes the name it chose into pattern, which is why the unlink below removes the right
  // file.
  const int fd = ::mkstemp(pattern.data());
  if (fd < 0) {
    why = std::strerror(errno);
    return false;
  }
  ::close(fd);
  ::unlink(pattern.c_str());
  return true;
}

// With willWrite false nothing is created, and a folder that does not exist yet passes. Otherwise
// the folder and its missing parents are made and then tested with a real file. An existing path
// that is no folder fails either way.
bool CheckDataDir(const std::string& dir, bool willWrite, std::string& error) {
  namespace fs = std::filesystem;
  if (dir.empty()) return (error = "--data-dir needs a folder, not an empty string", false);
  std::error_code ec;
  if (fs::exists(dir, ec) && !fs::is_directory(dir, ec))
    return (error = "--data-dir " + dir + " is not a folder", false);
  if (!willWrite) return true;
  // No error is reported for a folder that is already there, so ec means that it really could not
  // be made.
  fs::create_directories(dir, ec);
  if (ec) return (error = "--data-dir " + dir + " cannot be made: " + ec.message(), false);
  std::string why;
  if (!CanWriteIn(dir, why)) return (error = "--data-dir " + dir + " is not writable: " + why, false);
  return true;
}

}  // namespace

// Lets bad input fail with a clear message before a game is started. It can leave a trace: a data
// folder that was missing is created here.
bool CheckOptions(const Options& o, std::string& error) {
  // The validator never opens the data folder; the report only reads it.
  if (o.dataDir && !o.validate && !CheckDataDir(*o.dataDir, !o.analyticsReport, error)) return false;
  if (o.script) {
    // Read only to learn whether it can be; the lines are dropped and RunGame reads the file
    // again.
    std::vector<std::string> lines;
    std::string why;
    if (!ReadScriptFile(*o.script, lines, why)) return (error = "--script " + *o.script + " " + why, false);
  }
  // A scratch copy that takes each flag just to see whether it is accepted. The game gets the
  // flags themselves later, through BootOptions.
  engine::ads::Settings settings;
  for (const auto& [key, value] : o.adsFlags) {
    std::string why;
    if (!game::ApplyAdsSetting(settings, key, value, why)) return (error = "--ads-" + key + ": " + why, false);
  }
  return true;
}

void PrintHelp(std::ostream& out) {
  out << "busway " << Version() << ": a 3D bus-driving game.\n\n"
         "usage: busway [flags]\n"
         "  (no flags)             a window where there is a display; else a headless demo that plays a level\n"
         "  --headless             no window: the fixed clock, no sound device\n"
         "  --data-dir DIR         where the save file, preferences and analytics live\n"
         "                         (default $BUSWAY_DATA_DIR, else $XDG_DATA_HOME/busway, else ~/.local/share/busway)\n"
         "  --content DIR          the content folder (default $BUSWAY_CONTENT_DIR, else content/ beside the\n"
         "                         executable, else the installed share/games/busway, else the source tree's content/)\n"
         "  --scene NAME           the first scene (default "
      << kFirstScene
      << ")\n"
         "  --dt S                 seconds per headless frame, from 0.0001 to 1 (default 1/60)\n"
         "  --frames N             run N frames, then stop\n"
         "  --script FILE          play a script (commands below); exit 1 at the first failed line\n"
         "  --seed N               the random seed (default 1)\n"
         "  --memory-mb N          the device's memory in MiB, for the quality default (else $BUSWAY_MEMORY_MB,\n"
         "                         else /proc/meminfo)\n"
"  --replay FILE          play a recorded run (replays/ in the data folder) again; with --headless, check that\n"
         "                         it ends in the recorded state (exit 0), else name the frame where it parts (exit 1)\n"
         "  --watch-only           with --replay in a window: no check of the whole run when the window closes\n"
         "  --screenshot FILE      after the frames, save a PNG of the window\n"
         "  --ads-KEY VALUE        ad network setting (fillRate, loadLatencySeconds, headlessShowSeconds, ...)\n"
         "  --validate             load every scene under content/ and exit 1 on any authoring error\n"
         "  --analytics-report     print the recorded analytics events and exit\n"
         "  --version              print the version and exit\n"
         "  --dump-stop-kinds      print the bus stop kinds (what each does at the bay) as JSON and exit\n"
         "  --dump-modes           print the game modes (save keys, level numbers) as JSON and exit\n"
         "  --help                 this text\n\n"
         "script commands, one per line (# starts a comment; \"quoted words\" may hold spaces):\n";
  const ScriptCommands commands = AllCommands();
  for (const auto& [name, cmd] : commands.All()) {
    std::string usage = cmd.usage;
    // Pads the usage to 34 columns so the help texts line up, and a longer one still gets one
    // space. "print-field PATH TYPE FIELD" has 27 characters and grows to 34; "expect-field PATH
    // TYPE FIELD VALUE [TOL]" has 40 and becomes 41.
    usage.resize(std::max<size_t>(usage.size() + 1, 34), ' ');
    out << "  " << usage << cmd.help << (cmd.beforeScene ? " (before the first scene when it comes first)" : "")
        << "\n";
  }
}

const char* Version() { return BUSWAY_VERSION; }

game::ReplaySystem::Identity ReplayIdentity(const Options& o) {
  // Computed on the first call and kept for the life of the process, so every call must mean the
  // same content folder; a different one later would still get the first digest. The seed is taken
  // from o each time.
  static const std::string digest = game::ReplaySystem::ContentDigest(ContentDir(o));
  return {Version(), digest, o.seed};
}

// The flag wins, then a non-empty environment variable, then the search around the executable. The
// first two are returned without a look at what they hold, so a wrong path shows up only when
// something is loaded from it.
std::string ContentDir(const Options& o) {
  if (o.contentDir) return *o.contentDir;
  if (const char* env = std::getenv("BUSWAY_CONTENT_DIR"); env && *env) return env;
  return FindContentDir(ExecutableDir(), BUSWAY_INSTALLED_CONTENT_DIR, BUSWAY_DEFAULT_CONTENT_DIR).string();
}

int RunAnalyticsReport(const Options& o) {
  // The override has to come first, because the Path() call that follows must already name the
  // chosen folder. No world is booted and no folder lock is taken for the report.
  if (o.dataDir) engine::DataFolder::SetOverride(*o.dataDir);
  return game::RunAnalyticsReport(engine::DataFolder::Path(), std::cout);
}

namespace {

// The levels' stops played through on paper, and each level's route against its tank: every scene
// with a level controller is built once more.
int CheckLevelContent(engine::World& world, const std::vector<std::filesystem::path>& scenes) {
  int faults = 0;
  for (const auto& file : scenes) {
    // A new scene for each file, so the checks see the objects of that file alone.
    engine::Scene scratch("validate-levels", engine::Scene::Kind::Templates);
    {
      // The inner braces end the SceneBuild before the checks begin; from there on they work on
      // scratch.
      engine::SceneBuild build(world, scratch, file);
      build.Parse();
      build.Build();
    }
    for (const auto& root : scratch.roots())
      for (const auto* controller : root->GetComponentsInChildren<game::ZRK_GameController>(true)) {
        // Details of each fault go to stderr under the scene's name, while the one-line result of
        // each check goes to stdout. Every check returns its number of faults, and a fault in one
        // does not keep the next from running.
        auto report = [&](const std::string& what) { std::cerr << file.stem().string() << ": " << what << "\n"; };
        const int refs = game::CheckControllerReferences(*controller, 0, report);
        std::cout << file.stem().string() << ": references the level controller follows "
                  << (refs ? std::to_string(refs) + " fault(s)" : "ok") << "\n";
        faults += refs;
        const int n = game::CheckStopChains(*controller, report);
        std::cout << file.stem().string() << ": stops and walkers " << (n ? std::to_string(n) + " fault(s)" : "ok")
                  << "\n";
        faults += n;
        const int clocks = game::CheckRouteClocks(*controller, report);
        std::cout << file.stem().string() << ": routes against their clocks "
                  << (clocks ? std::to_string(clocks) + " fault(s)" : "ok") << "\n";
        const int bays = game::CheckStopBays(*controller, report);
        std::cout << file.stem().string() << ": stop bays reached, clear and on the road "
                  << (bays ? std::to_string(bays) + " fault(s)" : "ok") << "\n";
        const int approaches = game::CheckBayApproaches(*controller, report);
        std::cout << file.stem().string() << ": stop bays on straight road in and out "
                  << (approaches ? std::to_string(approaches) + " fault(s)" : "ok") << "\n";
        const int edges = game::CheckClosedAreas(*controller, report);
        std::cout << file.stem().string() << ": every level closed by its edge "
                  << (edges ? std::to_string(edges) + " fault(s)" : "ok") << "\n";
        const int junctions = game::CheckJunctions(*controller, report);
        std::cout << file.stem().string() << ": junctions and their lights "
                  << (junctions ? std::to_string(junctions) + " fault(s)" : "ok") << "\n";
        faults += clocks + bays + approaches + edges + junctions;
        // The driving score's data, where the scene scores its levels.
        bool scored = false;
        // All roots are searched, since the meter need not sit under the same root as the
        // controller. A scene without one gets no score line at all.
        for (const auto& other : scratch.roots())
          if (!other->GetComponentsInChildren<game::ScoreMeter>(true).empty()) scored = true;
        if (scored) {
          const int s = game::CheckScoreRules(*controller, world.ContentRoot(), report);
          std::cout << file.stem().string() << ": score rules for every level " << (s ? std::to_string(s) + " fault(s)" : "ok")
                    << "\n";
          faults += s;
        }
        // Each controller is checked against each fuel handler in the scene, so two handlers give
        // two result lines and both counts are added. With no handler nothing is printed.
        for (const auto& other : scratch.roots())
          for (const auto* fuel : other->GetComponentsInChildren<game::FuelHandler>(true)) {
            const int f = game::CheckFuelRoutes(*controller, *fuel, report);
            std::cout << file.stem().string() << ": fuel for the routes " << (f ? std::to_string(f) + " fault(s)" : "ok")
                      << "\n";
            faults += f;
          }
      }
    // Must stay after the loops: controller and fuel point at components that belong to scratch.
    world.DiscardScene(scratch);
  }
  return faults;
}

}  // namespace

// Works in two passes: each scene file on its own, then the level checks over the whole list.
// Faults from both go into total, and the exit code is 0 only when total is 0. Warnings are
// printed but never change the result.
int RunValidate(const Options& o) {
  engine::World world;
  game::BootOptions boot;
  boot.contentRoot = ContentDir(o);
  boot.services = false;  // scenes only: the data folder is not touched
  game::BootWorld(world, boot);
  std::vector<std::filesystem::path> scenes;
  std::error_code ec;
  // With ec given, a missing folder does not throw: the loop runs zero times and the test below
  // reports it. Subfolders are not entered.
  for (const auto& e : std::filesystem::directory_iterator(world.ContentRoot() / "scenes", ec))
    if (e.path().extension() == ".json") scenes.push_back(e.path());
  if (ec || scenes.empty()) {
    std::cerr << "validate: no scenes under " << (world.ContentRoot() / "scenes").string() << "\n";
    return 1;
  }
  // The iterator promises no order, so sorting keeps the output the same from run to run.
  std::sort(scenes.begin(), scenes.end());
  // Every sound, texture and sprite a scene names must be there.
  world.SetCheckAssets(true);
  int total = 0;
  for (const auto& s : scenes) {
    // These start at zero because the callback fills them in; if it is not called, they add
    // nothing to the sums below.
    int warnings = 0, unreadable = 0, bounds = 0;
    int errors = engine::ValidateSceneFile(world, s, [&](const engine::Scene& built) {
      warnings += game::WarnAboutIntros(built, s.stem().string());
      auto report = [&](const std::string& what) { std::cerr << s.stem().string() << ": " << what << "\n"; };
      unreadable = engine::CheckTextContrast(built, report);
      bounds = game::CheckSceneBounds(built, report);
    });
    // The counts are joined before the line is printed: 2 errors from ValidateSceneFile, 1 from
    // the contrast check and 1 from the bounds check show as 4.
    errors += unreadable + bounds;
    total += errors;
    std::cout << s.stem().string() << ": " << (errors ? std::to_string(errors) + " authoring error(s)" : "ok")
              << (warnings ? ", " + std::to_string(warnings) + " warning(s)" : "") << "\n";
  }
  // Runs after the per-scene lines are out, so a scene that was printed as "ok" there can still
  // make the run fail here.
  total += CheckLevelContent(world, scenes);
  std::cout << scenes.size() << " scenes, " << total << " authoring error(s)\n";
  return total == 0 ? 0 : 1;
}

namespace {

// A window that only says `message`, until the player closes it (or --frames runs out).
void ShowMessageUntilClosed(engine::World& world, Frontend& frontend, const std::string& message, const Options& o) {
  // RunGame comes here before BootWorld has run, so the UI types this scene uses are registered on
  // the spot.
  engine::RegisterUiTypes();
  // The lambda keeps its own copy of message, so it does not depend on the caller's string.
  world.RegisterScene("Message", [message](engine::World& w) {
    auto& canvas = w.CreateGameObject("Canvas");
    canvas.AddComponent<engine::Canvas>();
    auto& back = w.CreateGameObject("Background", &canvas);
    auto& backRect = back.AddComponent<engine::RectTransform>();
    backRect.anchorMin = {0, 0};
    backRect.anchorMax = {1, 1};
    backRect.sizeDelta = {0, 0};
    back.AddComponent<engine::Image>().color = {0.1f, 0.13f, 0.2f, 1};
    auto& text = w.CreateGameObject("Message", &canvas);
    text.AddComponent<engine::RectTransform>().sizeDelta = {1100, 120};
    auto& label = text.AddComponent<engine::Text>();
    label.text = message;
    label.fontSize = 40;
    label.color = {1, 0.78f, 0.2f, 1};
  });
  if (!world.LoadSceneNow("Message")) return;
  // The limit is tested before the frame is run, so --frames 0 shows none and goes straight to the
  // screenshot. A negative count leaves only the frontend to end the loop.
  for (long frame = 0; (o.frames < 0 || frame < o.frames) && frontend.Frame(world); ++frame) {
  }
  std::string error;
  if (o.screenshot && !frontend.Screenshot(world, *o.screenshot, error))
    std::cerr << "busway: screenshot failed: " << error << "\n";
}

}  // namespace

// The viewer is this executable again with --replay, in a process of its own: its world, its
// fresh temporary data folder and its window never touch the game's. The game waits for it with
// its own window hidden and shows it again, the panel as it was, whatever way the viewer ended.
void WatchInViewer(const std::filesystem::path& file, const Options& o, Frontend& frontend, bool windowed) {
  std::error_code ec;
  // Resolves the link to a real path, since /proc/self would mean the new process once it is
  // running.
  const std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", ec);
  if (ec) {
    engine::Log::Error("Watch replay: cannot find the game's own executable (" + ec.message() + ")");
    return;
  }
  // The content folder is passed on explicitly, so the viewer loads what this game loaded instead
  // of searching for it again.
  std::vector<std::string> args = {self.string(), "--replay", file.string(), "--content", ContentDir(o)};
  if (windowed) args.push_back("--watch-only");
  else args.push_back("--headless");  // no window to watch in: the run is checked instead
  // argv holds bare pointers into the strings of args, so args must not change from here until the
  // spawn. The null at the end is how the new process finds the end of its arguments.
  std::vector<char*> argv;
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  engine::Log::Info("Watch replay: " + file.string());
  // The viewer writes to the same output, so what is still buffered here goes out first and the
  // lines stay in order.
  std::cout.flush();
  std::cerr.flush();
  // Shown again right after the wait and before the result is looked at, so a failed start or a
  // crash of the viewer cannot leave the window hidden.
  if (windowed) frontend.SetVisible(false);
  pid_t pid = -1;
  // posix_spawn returns the error number instead of setting errno, hence strerror(spawned) further
  // down. The wait that follows blocks the game, and is repeated when a signal interrupts it;
  // without that the game would carry on with the viewer still open.
  const int spawned = posix_spawn(&pid, self.c_str(), nullptr, nullptr, argv.data(), environ);
  int status = 0;
  if (spawned == 0)
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
  if (windowed) frontend.SetVisible(true);
  if (spawned != 0) engine::Log::Error(std::string("Watch replay: the viewer did not start (") + std::strerror(spawned) + ")");
  else if (WIFEXITED(status))
    engine::Log::Info("Watch replay: the viewer closed (exit " + std::to_string(WEXITSTATUS(status)) + ")");
  else
    engine::Log::Error("Watch replay: the viewer ended by signal " + std::to_string(WIFSIGNALED(status) ? WTERMSIG(status) : 0));
}

// The order of the setup matters: window, data folder, lock, log, world, recorder, and only then a
// scene. Returns 2 when the data folder is already in use, 1 when a script cannot be read, the
// first scene does not load or the screenshot fails, and otherwise the script's own result or 0.
int RunGame(const Options& o) {
  engine::World world;
  // Declared after world and so destroyed before it, which matters because the window frontend is
  // made with a reference to that world.
  std::unique_ptr<Frontend> frontend;
  std::string windowError;
  // Opened before the lock is tried, so that a refused lock can be shown to a player who has no
  // terminal.
  if (!o.headless && HasDisplay()) frontend = MakeWindowFrontend(world, ContentDir(o), windowError);
  const bool windowed = frontend != nullptr;
  // True also when a window was wanted but could not be made. With --headless --frames 10 it is
  // false: the start scene is loaded and runs ten frames.
  const bool demo = !windowed && !o.script && o.frames < 0;
  // The demo never touches the player's own save: it plays in a fresh folder unless told otherwise.
  std::optional<std::string> dataDir = o.dataDir;
  const char* envDir = std::getenv("BUSWAY_DATA_DIR");
  if (demo && !dataDir && !(envDir && *envDir)) {
    // mkdtemp creates the folder and writes its final name into tmpl, so tmpl is usable as a path
    // only after the call.
    std::string tmpl = (std::filesystem::temp_directory_path() / "busway-demo-XXXXXX").string();
    if (mkdtemp(tmpl.data())) dataDir = tmpl;
  }
  // Has to precede the lock, the clean-up and the log, which all depend on the folder this
  // selects.
  if (dataDir) engine::DataFolder::SetOverride(*dataDir);
  // One game per data folder: a second copy would overwrite the first one's saves.
  if (std::string lockError; !engine::DataFolderLock::Acquire(engine::DataFolder::Path(), lockError)) {
    std::cerr << lockError << "\n";
    if (windowed) ShowMessageUntilClosed(world, *frontend, lockError, o);
    return 2;
  }
  // With the lock held no other run writes here: what killed runs left is cleared away.
  engine::RemoveStaleTemporariesIn(engine::DataFolder::Path());
  // Opened only once the lock is held, so a second copy that is turned away adds nothing to the
  // first one's log.
  engine::OpenDataFolderLog();
  // One marker line per run, so each run is easy to find in the appended log file.
  const std::string content = ContentDir(o);
  engine::Log::Info(std::string("=== Busway ") + Version() + " started (pid " + std::to_string(getpid()) + ") ===");
  engine::Log::Info("Content: " + content + "; data folder: " + engine::DataFolder::Path().string());
  if (!windowError.empty())
    engine::Log::Warning("No window (" + windowError + "); running headless" +
                         (demo ? std::string(": the demo plays instead") : std::string()));
  // windowed was settled before this line and stays false. From here on frontend is never null, so
  // test windowed to learn whether there is a window.
  if (!frontend) frontend = std::make_unique<HeadlessFrontend>(o.dt);

  game::BootOptions boot;
  boot.contentRoot = ContentDir(o);
  if (dataDir) boot.dataFolder = *dataDir;
  boot.window = windowed;
  boot.seed = o.seed;
  boot.adsFlags = o.adsFlags;
  game::BootWorld(world, boot);
  if (o.memoryMB > 0) engine::Application::SetSystemMemoryOverrideMB(o.memoryMB);
  // Added before any scene is loaded, so the recorder is in place when the first one starts.
  auto& replays = world.AddSystem<game::ReplaySystem>(game::ReplaySystem::Mode::Record, ReplayIdentity(o));
  // "Watch replay" on a result panel: the viewer over this window, back to the panel when it ends.
  replays.SetWatchHandler([&o, &frontend, windowed](const std::filesystem::path& file) {
    WatchInViewer(file, o, *frontend, windowed);
  });

  // Headless, pointer input comes only from scripts' clicks; the window frontend feeds the pointer.
  const ScriptCommands commands = AllCommands();

  const std::string startScene = o.scene.value_or(kFirstScene);
  int code = 0;
  // A script given by flag is played with or without a window. With neither window, script nor
  // frame count, the demo script from the content folder takes its place.
  if (o.script || (!windowed && o.frames < 0)) {
    std::string path = o.script.value_or((std::filesystem::path(content) / "demo.script").string());
    std::vector<std::string> lines;
    std::string why;
    if (!ReadScriptFile(path, lines, why)) {
      std::cerr << "busway: the script " << path << " " << why << "\n";
      return 1;
    }
    ScriptRunner runner(world, *frontend, commands, std::cout, std::cerr);
    code = runner.Run(path, lines, startScene);
    // With a script, --frames adds frames after it has passed, for instance to let the scene
    // settle before a screenshot. A failed script gets none.
    if (code == 0 && o.frames > 0) runner.RunFrames(int(o.frames));
    // A failed script keeps the level it was in as a replay, named in the log beside its failure.
    if (code != 0) {
      // Comes before the "quit" flush at the end, so the file written here is named for the
      // failure.
      replays.FlushRun("script-failed");
      if (replays.lastWritten())
        std::cerr << "busway: the run's replay is kept: " << replays.lastWritten()->string() << "\n";
    }
  } else {
    if (!world.LoadSceneNow(startScene)) return 1;
    ScriptRunner runner(world, *frontend, commands, std::cout, std::cerr);
    // A count of 0 runs nothing and still counts as success. Without a count the loop goes on one
    // frame at a time until RunFrames returns false.
    if (o.frames >= 0) runner.RunFrames(int(o.frames));
    else
      while (runner.RunFrames(1)) {
      }
  }
  // Skipped after a failed script, so its exit code and message are not followed by a second
  // error. A picture that cannot be saved turns a good run into exit code 1.
  if (code == 0 && o.screenshot) {
    std::string error;
    if (!frontend->Screenshot(world, *o.screenshot, error)) {
      std::cerr << "busway: screenshot failed: " << error << "\n";
      code = 1;
    }
  }
  // The replay and the preferences come before the writer's Flush, so anything they hand to the
  // background is waited for as well.
  replays.FlushRun("quit");
  engine::PlayerPrefs::Save();
  // The outcome's saves land, and a failed one is said, before the run ends.
  engine::BackgroundWriter::Flush();
  return code;
}

}  // namespace busway
