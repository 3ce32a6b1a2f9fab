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
  bool dirty = false;  // changed since the file was read or last written
  bool heldBack = false;  // the file could not be read: this run writes nothing over it
  std::filesystem::path loadedFrom;
  std::map<std::string, int> values;
};

// The world's (context.h): read from its data folder on first use.
PrefsState& State() { return Context<PrefsState>(); }

// A copy of a damaged file stays beside it for a person to look at; the store goes on with
// whatever it could read, and the next change writes a sound file.
void KeepCopy(const std::filesystem::path& file) {
  std::string error;
  if (auto kept = KeepDamagedFile(file, true, 3, &error)) Log::Info("Kept a copy of the damaged preferences as " + kept->string());
  else Log::Error("Could not keep a copy of the damaged preferences " + file.string() + ": " + error);
}

// A link, a FIFO or a folder in the file's place is never read through: it is moved aside.
void MoveAside(const std::filesystem::path& file) {
  std::string error;
  if (auto kept = KeepDamagedFile(file, false, 3, &error)) Log::Info("Moved the damaged preferences aside to " + kept->string());
  else Log::Error("Could not move the damaged preferences " + file.string() + " aside: " + error);
}

void Load(PrefsState& s) {
  s.values.clear();
  s.loaded = true;
  s.dirty = false;
  s.heldBack = false;
  s.loadedFrom = PlayerPrefs::FilePath();
  RemoveStaleTemporaries(s.loadedFrom);
  ReadResult read = ReadDataFile(s.loadedFrom, kMaxPrefsBytes);
  if (read.status == ReadStatus::Missing) return;
  if (read.status == ReadStatus::Unreadable) {
    // Not damage: a good file a moment's fault keeps from us. Nothing is written over it.
    s.heldBack = true;
    Log::Error("Preferences file " + s.loadedFrom.string() + " cannot be read (" + read.error +
               "); this run plays with the defaults and writes nothing over it");
    return;
  }
  if (!read.ok()) {
    Log::Error("Preferences file " + s.loadedFrom.string() + " cannot be read (" + read.error + "); starting empty");
    if (read.status == ReadStatus::TooLarge) KeepCopy(s.loadedFrom);
    else MoveAside(s.loadedFrom);
    return;
  }
  auto parsed = ParseJsonBounded<nlohmann::json>(read.content, kMaxPrefsDepth);
  if (!parsed.value || !parsed.value->is_object()) {
    Log::Error("Preferences file " + s.loadedFrom.string() + " is damaged (" +
               (parsed.value ? std::string("not a JSON object") : parsed.error) + "); starting empty");
    KeepCopy(s.loadedFrom);
    return;
  }
  bool damaged = false;
  for (const auto& [key, value] : parsed.value->items()) {
    bool fits = value.is_number_integer() &&
                (value.is_number_unsigned()
                     ? value.get<std::uint64_t>() <= static_cast<std::uint64_t>(std::numeric_limits<int>::max())
                     : value.get<std::int64_t>() >= std::numeric_limits<int>::min() &&
                           value.get<std::int64_t>() <= std::numeric_limits<int>::max());
    if (!fits) {
      // One bad value costs that key only.
      Log::Error("Preferences file " + s.loadedFrom.string() + ": \"" + key + "\" is not an integer (" + value.dump() +
                 "); that key is dropped, the others are kept");
      damaged = true;
      continue;
    }
    s.values[key] = static_cast<int>(value.get<std::int64_t>());
  }
  if (damaged) KeepCopy(s.loadedFrom);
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
  PrefsState& s = Loaded();
  auto it = s.values.find(key);
  if (it != s.values.end() && it->second == value && !s.dirty) return;  // nothing changed: nothing to write
  s.values[key] = value;
  s.dirty = true;
  Save();
}

void PlayerPrefs::DeleteKey(const std::string& key) {
  PrefsState& s = Loaded();
  if (s.values.erase(key) == 0) return;
  s.dirty = true;
  Save();
}

void PlayerPrefs::DeleteAll() {
  PrefsState& s = Loaded();
  if (s.values.empty()) return;
  s.values.clear();
  s.dirty = true;
  Save();
}

bool PlayerPrefs::Save() {
  PrefsState& s = Loaded();
  // Unchanged since read: the file stays as it is (a damaged one is not rewritten as "{}").
  if (!s.dirty) return true;
  if (s.heldBack) {
    Log::Warning("Preferences held back: " + s.loadedFrom.string() +
                 " could not be read at start, so this run leaves it as it is");
    return false;
  }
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
  s.dirty = false;
  return true;
}

void PlayerPrefs::Reload() {
  State().loaded = false;
  Loaded();
}

}  // namespace engine
