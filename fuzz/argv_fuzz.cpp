// The command line: any argv (NUL-separated words) through the flag parser and the checks a run
// makes before it starts; what they accept holds within its bounds, and a run the flags pick
// (a scene) plays a few headless frames in a scratch data folder.
#include <unistd.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "app/game_app.h"
#include "fuzz/fuzz_support.h"
#include "game/boot.h"

#ifndef BUSWAY_CONTENT_DIR
#error "BUSWAY_CONTENT_DIR names the content a fuzzed run plays"
#endif

namespace {

// A fuzzed --data-dir stays inside the scratch folder: the checks make and write the folder.
std::string Confined(const fuzz::Scratch& dir, std::string value) {
  for (char& c : value)
    if (c == '/') c = '_';
  if (value.empty() || value == "." || value == "..") value = "d";
  return (dir / ("data-" + value)).string();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static fuzz::Scratch dir;
  std::vector<std::string> words{"busway"};
  std::string word;
  for (size_t i = 0; i < size && words.size() < 24; ++i) {
    if (data[i] == 0) {
      words.push_back(word);
      word.clear();
    } else {
      word += char(data[i]);
    }
  }
  if (words.size() < 24) words.push_back(word);
  for (size_t i = 1; i + 1 < words.size(); ++i)
    if (words[i] == "--data-dir") words[i + 1] = Confined(dir, words[i + 1]);
  std::vector<char*> argv;
  for (auto& w : words) argv.push_back(w.data());
  argv.push_back(nullptr);

  std::string error;
  auto o = busway::ParseOptions(int(words.size()), argv.data(), error);
  if (!o) {
    if (error.empty()) fuzz::Violated("a refused command line without a message");
    return 0;
  }
  if (!(o->dt >= busway::kMinDt && o->dt <= busway::kMaxDt)) fuzz::Violated("--dt out of its bounds accepted");
  if (o->frames < -1 || o->frames > std::numeric_limits<int>::max()) fuzz::Violated("--frames out of range accepted");
  if (o->help) return 0;
  if (!busway::CheckOptions(*o, error)) {
    if (error.empty()) fuzz::Violated("a refused check without a message");
    return 0;
  }
  if (o->script) {
    std::vector<std::string> lines;
    if (!busway::ReadScriptFile(*o->script, lines, error)) fuzz::Violated("a script the checks took cannot be read");
  }
  // The run worth its time: a chosen scene, a few frames, headless, in the scratch (a script plays
  // to its end: script_fuzz has those).
  if (o->version || o->validate || o->analyticsReport || !o->scene || o->script) return 0;
  o->headless = true;
  o->frames = std::min<long long>(o->frames < 0 ? 3 : o->frames, 3);
  o->dataDir = (dir / "run").string();
  o->contentDir = BUSWAY_CONTENT_DIR;
  o->screenshot.reset();
  game::ResetProcessState();
  engine::Log::SetStderr(false);
  busway::RunGame(*o);
  engine::Log::SetStderr(false);
  std::error_code ec;
  std::filesystem::remove_all(dir / "run", ec);
  return 0;
}
