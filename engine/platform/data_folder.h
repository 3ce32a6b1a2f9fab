// The folder where the game keeps its save file, preferences and analytics store.
#pragma once

#include <filesystem>
#include <optional>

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

// Points the engine log at "busway.log" in the data folder; returns the file's path.
std::filesystem::path OpenDataFolderLog();

}  // namespace engine
