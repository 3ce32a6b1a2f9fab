// The key-value preference store: integers under string keys, kept in "prefs.json" in the data folder.
#pragma once

#include <filesystem>
#include <string>

namespace engine {

// Every change (SetInt, DeleteKey, DeleteAll) is written to disk at once, atomically, so
// a crash loses nothing; Save() is still there for callers that want to say so. Nothing is
// written while nothing has changed. A damaged file is logged as an error, a copy of it is
// kept beside it ("prefs.json.corrupt-N"), and the store keeps every key it could read.
class PlayerPrefs {
 public:
  static bool HasKey(const std::string& key);
  static int GetInt(const std::string& key, int defaultValue = 0);
  static void SetInt(const std::string& key, int value);
  static void DeleteKey(const std::string& key);
  static void DeleteAll();
  // Writes the store now if it changed since it was read or last written; false (and an
  // error in the log) when it cannot be written.
  static bool Save();

  // Forgets what is in memory and reads the file of the current data folder again.
  static void Reload();
  static std::filesystem::path FilePath();
};

}  // namespace engine
