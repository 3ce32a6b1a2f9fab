// The data folder: where it is, and making sure it exists.
#include "engine/platform/data_folder.h"

#include <pwd.h>
#include <unistd.h>

#include <cstdlib>
#include <string>
#include <system_error>

#include "engine/core/context.h"
#include "engine/core/log.h"

namespace engine {
namespace {

struct DataFolderState {
  std::optional<std::filesystem::path> override;
};

// The world's (context.h): the --data-dir of its run.
DataFolderState& State() { return Context<DataFolderState>(); }

std::string Env(const char* name) {
  const char* value = std::getenv(name);
  return value ? std::string(value) : std::string();
}

std::filesystem::path HomeFolder() {
  std::string home = Env("HOME");
  if (!home.empty()) return home;
  // Services started without HOME still have a passwd entry.
  if (const passwd* pw = getpwuid(getuid()); pw && pw->pw_dir && *pw->pw_dir) return pw->pw_dir;
  return std::filesystem::current_path();
}

std::filesystem::path Absolute(const std::filesystem::path& p) {
  std::error_code ec;
  std::filesystem::path abs = std::filesystem::absolute(p, ec);
  return ec ? p : abs.lexically_normal();
}

}  // namespace

void DataFolder::SetOverride(const std::filesystem::path& folder) {
  if (folder.empty()) {
    State().override.reset();
  } else {
    State().override = Absolute(folder);
  }
}

std::optional<std::filesystem::path> DataFolder::Override() { return State().override; }

std::filesystem::path DataFolder::Resolve() {
  if (State().override) return *State().override;
  if (std::string dir = Env("BUSWAY_DATA_DIR"); !dir.empty()) return Absolute(dir);
  // The XDG rules say a relative XDG_DATA_HOME is invalid and must be ignored.
  if (std::string xdg = Env("XDG_DATA_HOME"); !xdg.empty() && xdg.front() == '/') {
    return (std::filesystem::path(xdg) / "busway").lexically_normal();
  }
  return (HomeFolder() / ".local" / "share" / "busway").lexically_normal();
}

std::filesystem::path DataFolder::Path() {
  std::filesystem::path folder = Resolve();
  // Checked on every call (one stat): the folder may have been removed while the game runs.
  std::error_code ec;
  std::filesystem::create_directories(folder, ec);
  if (ec) Log::Error("Cannot create the data folder " + folder.string() + ": " + ec.message());
  return folder;
}

std::filesystem::path OpenDataFolderLog() {
  std::filesystem::path file = DataFolder::Path() / "busway.log";
  Log::SetFile(file);
  return file;
}

}  // namespace engine
