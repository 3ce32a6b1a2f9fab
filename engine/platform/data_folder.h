// The folder where the game keeps its save file, preferences and analytics store.
#pragma once

#include <filesystem>
#include <optional>
#include <string>

namespace engine {

// Resolution order: an explicit override (the --data-dir flag), then $BUSWAY_DATA_DIR,
// then $XDG_DATA_HOME/busway, then ~/.local/share/busway. The override belongs to the current
// world (engine/core/context.h): the boot sets it from its options.
class DataFolder {
 public:
  // An empty path clears the override.
  static void SetOverride(const std::filesystem::path& folder);
  static std::optional<std::filesystem::path> Override();

  // Works out the folder from the override and the environment; touches nothing on disk.
  static std::filesystem::path Resolve();

  // The resolved folder, created (with its parents) the first time it is asked for.
  static std::filesystem::path Path();
};

// Points the engine log at "busway.log" in the data folder; returns the file's path. A link or
// anything but a file in its place is moved aside first, as damage.
std::filesystem::path OpenDataFolderLog();

// One game per data folder: an exclusive flock on "busway.lock" in it, held until Release or the
// process ends. Two games on one folder would overwrite each other's saves with older records.
class DataFolderLock {
 public:
  static constexpr const char* kBusyMessage = "Busway is already running with this data folder";
  // True when this process holds the lock (again true if it already did); false with `error` set
  // to kBusyMessage when another process holds it, or to why the lock file cannot be made.
  static bool Acquire(const std::filesystem::path& folder, std::string& error);
  static void Release();
};

}  // namespace engine
