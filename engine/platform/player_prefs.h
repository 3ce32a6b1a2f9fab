// The key-value preference store: integers under string keys, kept in "prefs.json" in the data folder.
#pragma once

#include <filesystem>
#include <string>

namespace engine {

// Every change (SetInt, DeleteKey, DeleteAll) is written to disk at once, atomically, so
// a crash loses nothing; Save() is still there for callers that want to say so.
// A damaged file is logged as an error and read as an empty store.
class PlayerPrefs {
 public:
  static bool HasKey(const std::string& key);
  static int GetInt(const std::string& key, int defaultValue = 0);
  static void SetInt(const std::string& key, int value);
  static void DeleteKey(const std::string& key);
  static void DeleteAll();
  // Writes the store now; false (and an error in the log) when it cannot be written.
  static bool Save();

  // Forgets what is in memory and reads the file of the current data folder again.
  static void Reload();
  static std::filesystem::path FilePath();
};

}  // namespace engine
