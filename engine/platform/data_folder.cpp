// The data folder: where it is, and making sure it exists.
#include "engine/platform/data_folder.h"

#include <fcntl.h>
#include <pwd.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>
#include <system_error>

#include "engine/core/context.h"
#include "engine/core/log.h"
#include "engine/platform/file_io.h"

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
  // A link, a FIFO or a folder in the log's place is damage: moved aside, never written through.
  std::string moved;
  if (const EntryKind kind = KindOf(file); kind == EntryKind::Link || kind == EntryKind::Other) {
    std::string error;
    if (auto kept = KeepDamagedFile(file, false, 3, &error)) moved = "moved it aside to " + kept->string();
    else moved = "could not be moved aside: " + error;
  }
  Log::SetFile(file);
  if (!moved.empty()) Log::Error("The log " + file.string() + " was not a regular file; " + moved);
  return file;
}

namespace {
int lockFd = -1;  // process-wide: the lock is the process's, whatever world runs
std::filesystem::path lockFolder;
}  // namespace

bool DataFolderLock::Acquire(const std::filesystem::path& folder, std::string& error) {
  if (lockFd >= 0 && lockFolder == folder) return true;
  Release();
  const std::filesystem::path file = folder / "busway.lock";
  for (int attempt = 0; attempt < 2; ++attempt) {
    const int dirFd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dirFd < 0) {
      error = "Cannot open the data folder " + folder.string() + ": " + std::strerror(errno);
      return false;
    }
    const int fd = ::openat(dirFd, "busway.lock", O_RDWR | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0644);
    const int err = errno;
    ::close(dirFd);
    struct stat st {};
    if (fd >= 0 && ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode)) {
      if (::flock(fd, LOCK_EX | LOCK_NB) == 0) {
        lockFd = fd;
        lockFolder = folder;
        return true;
      }
      const int lockErr = errno;
      ::close(fd);
      error = lockErr == EWOULDBLOCK ? kBusyMessage : "Cannot lock " + file.string() + ": " + std::strerror(lockErr);
      return false;
    }
    if (fd >= 0) ::close(fd);
    if (fd < 0 && err != ELOOP) {
      error = "Cannot make the lock file " + file.string() + ": " + std::strerror(err);
      return false;
    }
    // A link or anything but a file in its place: damage, moved aside, then made anew.
    std::string why;
    if (auto kept = KeepDamagedFile(file, false, 3, &why)) {
      Log::Error("The lock file " + file.string() + " was not a regular file; moved it aside to " + kept->string());
    } else {
      error = "The lock file " + file.string() + " is not a regular file and could not be moved aside: " + why;
      return false;
    }
  }
  error = "Cannot make the lock file " + file.string();
  return false;
}

void DataFolderLock::Release() {
  if (lockFd >= 0) ::close(lockFd);
  lockFd = -1;
  lockFolder.clear();
}

}  // namespace engine
