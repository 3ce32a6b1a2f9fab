// The preference store, read lazily from the data folder and written through on every change.
#include "engine/platform/player_prefs.h"

#include <limits>
#include <map>


#include "engine/core/context.h"
#include "engine/core/log.h"
#include "engine/platform/data_folder.h"
#include "engine/platform/file_io.h"

namespace engine {
namespace {

constexpr std::size_t kMaxPrefsBytes = 1 << 20;
constexpr int kMaxPrefsDepth = 8;

struct PrefsState {
  bool loaded = false;
  std::filesystem::path loadedFrom;
  std::map<std::string, int> values;
};

// The world's (context.h): read from its data folder on first use.
PrefsState& State() { return Context<PrefsState>(); }

std::string Damaged(const std::filesystem::path& file, const std::string& why) {
  return "Preferences file " + file.string() + " is damaged (" + why + "); reading it as empty";
}

void Load(PrefsState& s) {
  s.values.clear();
  s.loaded = true;
  s.loadedFrom = PlayerPrefs::FilePath();
  ReadResult read = ReadFileBounded(s.loadedFrom, kMaxPrefsBytes);
  if (read.status == ReadStatus::Missing) return;
  if (!read.ok()) {
    Log::Error(Damaged(s.loadedFrom, read.error));
    return;
  }
  auto parsed = ParseJsonBounded<nlohmann::json>(read.content, kMaxPrefsDepth);
  if (!parsed.value) {
    Log::Error(Damaged(s.loadedFrom, parsed.error));
    return;
  }
  if (!parsed.value->is_object()) {
    Log::Error(Damaged(s.loadedFrom, "not a JSON object"));
    return;
  }
  std::map<std::string, int> values;
  for (const auto& [key, value] : parsed.value->items()) {
    bool fits = value.is_number_integer() &&
                (value.is_number_unsigned()
                     ? value.get<std::uint64_t>() <= static_cast<std::uint64_t>(std::numeric_limits<int>::max())
                     : value.get<std::int64_t>() >= std::numeric_limits<int>::min() &&
                           value.get<std::int64_t>() <= std::numeric_limits<int>::max());
    if (!fits) {
      Log::Error(Damaged(s.loadedFrom, "\"" + key + "\" is not an integer"));
      return;
    }
    values[key] = static_cast<int>(value.get<std::int64_t>());
  }
  s.values = std::move(values);
}

// Reads the file on first use, and again if the data folder has moved since.
PrefsState& Loaded() {
  PrefsState& s = State();
  if (!s.loaded || s.loadedFrom != PlayerPrefs::FilePath()) Load(s);
  return s;
}

}  // namespace

std::filesystem::path PlayerPrefs::FilePath() { return DataFolder::Resolve() / "prefs.json"; }

bool PlayerPrefs::HasKey(const std::string& key) { return Loaded().values.count(key) > 0; }

int PlayerPrefs::GetInt(const std::string& key, int defaultValue) {
  const auto& values = Loaded().values;
  auto it = values.find(key);
  return it == values.end() ? defaultValue : it->second;
}

void PlayerPrefs::SetInt(const std::string& key, int value) {
  Loaded().values[key] = value;
  Save();
}

void PlayerPrefs::DeleteKey(const std::string& key) {
  if (Loaded().values.erase(key) > 0) Save();
}

void PlayerPrefs::DeleteAll() {
  Loaded().values.clear();
  Save();
}

bool PlayerPrefs::Save() {
  PrefsState& s = Loaded();
  nlohmann::ordered_json doc = nlohmann::ordered_json::object();
  for (const auto& [key, value] : s.values) doc[key] = value;
  // Keys are whatever callers pass; never let invalid UTF-8 throw out of a save.
  std::string text = doc.dump(4, ' ', false, nlohmann::ordered_json::error_handler_t::replace) + "\n";
  DataFolder::Path();
  std::string error;
  if (!WriteFileAtomic(s.loadedFrom, text, &error)) {
    Log::Error("Cannot save preferences: " + error);
    return false;
  }
  return true;
}

void PlayerPrefs::Reload() {
  State().loaded = false;
  Loaded();
}

}  // namespace engine
