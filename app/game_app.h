// The executable's pieces: flags, the wiring of engine backends and game types, and the run modes.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <vector>

#include "game/replay/replay_system.h"

namespace busway {

struct Options {
  bool help = false;
  bool version = false;
  bool dumpStopKinds = false;
  bool dumpModes = false;
  bool headless = false;
  bool validate = false;
  bool analyticsReport = false;
  std::optional<std::string> dataDir;
  std::optional<std::string> contentDir;
  std::optional<std::string> scene;
  std::optional<std::string> script;
  std::optional<std::string> screenshot;
  std::optional<std::string> replay;  // --replay FILE: play a recorded run again
  bool watchOnly = false;             // --watch-only: the viewer skips the whole-run check at its close
  double dt = 1.0 / 60;
  long long frames = -1;
  unsigned long long seed = 1;
  int memoryMB = 0;  // --memory-mb: 0 measures the device
  std::map<std::string, std::string> adsFlags;  // --ads-KEY VALUE, handed to the ad network's settings
};

// Parses argv; on a bad flag returns nullopt with `error` set.
// --dt's range: below a tenth of a millisecond a wait of seconds is millions of frames; above a
// second the physics steps past what it can resolve.
inline constexpr double kMinDt = 1e-4;
inline constexpr const char* kMinDtText = "0.0001";
inline constexpr double kMaxDt = 1;
// A script is a few kilobytes of text; this much is a wrong file (a device, a log), not a script.
inline constexpr long long kMaxScriptBytes = 1 << 20;

std::optional<Options> ParseOptions(int argc, char** argv, std::string& error);
// What parsing cannot see: the data folder is a writable folder (when the game will run),
// the script is a readable file, every --ads-KEY value is one the ad network takes. False
// with `error` set; the caller exits 2, as for a bad flag.
bool CheckOptions(const Options& options, std::string& error);
void PrintHelp(std::ostream& out);
// A script's lines, read only from a regular file of at most kMaxScriptBytes (a FIFO or a device
// would block or never end); false with `error` saying why.
bool ReadScriptFile(const std::string& path, std::vector<std::string>& lines, std::string& error);
// The game's version, from the build's project version.
const char* Version();

int RunGame(const Options& options);
// --replay: 0 when the run ends in the recorded state, 1 where it parts, 2 for a file it refuses.
int RunReplay(const Options& options);
int RunValidate(const Options& options);
int RunAnalyticsReport(const Options& options);

std::string ContentDir(const Options& options);
// What a replay of this build names in its header: the version, the content's digest, the seed.
game::ReplaySystem::Identity ReplayIdentity(const Options& options);

constexpr const char* kFirstScene = "Consent";

}  // namespace busway
