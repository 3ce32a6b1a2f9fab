// Temporary folders, environment overrides and small file helpers for the platform tests.
#pragma once

#include <fcntl.h>
#include <grp.h>
#include <poll.h>
#include <pwd.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/inotify.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "engine/platform/background_writer.h"

namespace engine::testing {

// A fresh folder under $TMPDIR (or /tmp), removed with everything in it afterwards.
class TempDir {
 public:
  TempDir() {
    const char* base = std::getenv("TMPDIR");
    std::string pattern = std::string(base && *base ? base : "/tmp") + "/busway-test-XXXXXX";
    std::vector<char> buffer(pattern.begin(), pattern.end());
    buffer.push_back('\0');
    if (mkdtemp(buffer.data()) == nullptr) std::abort();
    path_ = buffer.data();
  }
  ~TempDir() {
    std::error_code ec;
    // Tests may have taken permissions away; give them back so the folder can go.
    for (auto it = std::filesystem::recursive_directory_iterator(path_, ec);
         !ec && it != std::filesystem::recursive_directory_iterator(); it.increment(ec)) {
      std::filesystem::permissions(it->path(), std::filesystem::perms::owner_all,
                                   std::filesystem::perm_options::add, ec);
    }
    std::filesystem::permissions(path_, std::filesystem::perms::owner_all, std::filesystem::perm_options::add, ec);
    std::filesystem::remove_all(path_, ec);
  }
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  const std::filesystem::path& path() const { return path_; }
  std::filesystem::path operator/(const std::string& name) const { return path_ / name; }

 private:
  std::filesystem::path path_;
};

// Sets (or unsets, with nullopt) an environment variable for the life of the object.
class ScopedEnv {
 public:
  ScopedEnv(std::string name, std::optional<std::string> value) : name_(std::move(name)) {
    if (const char* old = std::getenv(name_.c_str())) old_ = old;
    Apply(value);
  }
  ~ScopedEnv() { Apply(old_); }
  ScopedEnv(const ScopedEnv&) = delete;
  ScopedEnv& operator=(const ScopedEnv&) = delete;

 private:
  void Apply(const std::optional<std::string>& value) {
    if (value) {
      setenv(name_.c_str(), value->c_str(), 1);
    } else {
      unsetenv(name_.c_str());
    }
  }
  std::string name_;
  std::optional<std::string> old_;
};

// Lowers the file size limit so a write fails part-way; root is held to it too.
class FileSizeLimit {
 public:
  explicit FileSizeLimit(rlim_t bytes) {
    getrlimit(RLIMIT_FSIZE, &old_);
    oldHandler_ = signal(SIGXFSZ, SIG_IGN);
    rlimit lowered = old_;
    lowered.rlim_cur = bytes;
    setrlimit(RLIMIT_FSIZE, &lowered);
  }
  ~FileSizeLimit() {
    setrlimit(RLIMIT_FSIZE, &old_);
    signal(SIGXFSZ, oldHandler_);
  }
  FileSizeLimit(const FileSizeLimit&) = delete;
  FileSizeLimit& operator=(const FileSizeLimit&) = delete;

 private:
  rlimit old_{};
  sighandler_t oldHandler_ = SIG_DFL;
};

// Fills the descriptor table, so that the next open fails with "Too many open files" (EMFILE);
// root is held to it too.
class OpenFilesExhausted {
 public:
  OpenFilesExhausted() {
    getrlimit(RLIMIT_NOFILE, &old_);
    rlimit lowered = old_;
    lowered.rlim_cur = std::min<rlim_t>(old_.rlim_cur, 256);
    setrlimit(RLIMIT_NOFILE, &lowered);
    for (int fd; (fd = ::open("/dev/null", O_RDONLY | O_CLOEXEC)) >= 0;) fds_.push_back(fd);
  }
  ~OpenFilesExhausted() {
    for (int fd : fds_) ::close(fd);
    setrlimit(RLIMIT_NOFILE, &old_);
  }
  OpenFilesExhausted(const OpenFilesExhausted&) = delete;
  OpenFilesExhausted& operator=(const OpenFilesExhausted&) = delete;

 private:
  rlimit old_{};
  std::vector<int> fds_;
};

inline void WriteText(const std::filesystem::path& path, const std::string& text) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << text;
}

inline std::string ReadText(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream buffer;
  buffer << in.rdbuf();
  return buffer.str();
}

// Names in a folder, to see that no temporary file was left behind.
inline std::vector<std::string> Entries(const std::filesystem::path& folder) {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(folder)) names.push_back(entry.path().filename());
  std::sort(names.begin(), names.end());
  return names;
}

inline bool RunningAsRoot() { return geteuid() == 0; }

// A write's temporary file, as the atomic replace names it: ".NAME.tmp-PID-...".
inline bool IsWriteTemporary(const std::string& name) { return name.size() > 1 && name[0] == '.' && name.find(".tmp-") != std::string::npos; }

struct KillOutcome {
  bool killed = false;     // the child was killed as its nth write began
  bool exited = false;     // the child ended by itself before that (fewer writes)
  int writes = 0;          // writes it began
  bool leftTemporary = false;  // a temporary was left: the kill landed inside the write
};

// Runs `work` in a child and SIGKILLs it as it creates its `nth` write temporary in `folder`: the
// kill follows the child's own writes (inotify), never the clock, so it lands inside that write
// (or, on a quick machine, just after it). The child dies with the test whatever happens.
inline KillOutcome KillInsideWrite(const std::filesystem::path& folder, int nth, const std::function<void()>& work,
                                   int timeoutMs = 60000) {
  KillOutcome out;
  const int watch = inotify_init1(IN_CLOEXEC | IN_NONBLOCK);
  if (watch < 0 || inotify_add_watch(watch, folder.c_str(), IN_CREATE) < 0) return out;
  const pid_t parent = getpid();
  const pid_t pid = fork();
  if (pid == 0) {
    prctl(PR_SET_PDEATHSIG, SIGKILL);
    if (getppid() != parent) _exit(1);
    work();
    engine::BackgroundWriter::Flush();  // as the game's exit does: what it queued lands
    _exit(0);
  }
  const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  alignas(inotify_event) char buffer[16384];
  int status = 0;
  bool reaped = false;
  while (!out.killed && std::chrono::steady_clock::now() < end) {
    pollfd p{watch, POLLIN, 0};
    if (poll(&p, 1, 5) == 1) {
      const ssize_t n = read(watch, buffer, sizeof buffer);
      for (ssize_t at = 0; n > 0 && at < n && !out.killed;) {
        const auto* e = reinterpret_cast<const inotify_event*>(buffer + at);
        if ((e->mask & IN_CREATE) && e->len > 0 && IsWriteTemporary(e->name) && ++out.writes == nth) {
          kill(pid, SIGKILL);
          out.killed = true;
        }
        at += ssize_t(sizeof(inotify_event) + e->len);
      }
    }
    if (!out.killed && waitpid(pid, &status, WNOHANG) == pid) {
      reaped = true;
      out.exited = true;
      break;
    }
  }
  if (!reaped) {
    kill(pid, SIGKILL);
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
  }
  close(watch);
  for (const auto& e : std::filesystem::directory_iterator(folder))
    if (IsWriteTemporary(e.path().filename().string())) out.leftTemporary = true;
  return out;
}

// Runs `check` as a normal user: directly when this process is not root, else in a child that
// has given root up (to "nobody", with `folder` handed to it), for permission cases root would
// read through. Returns what `check` found wrong ("" when nothing), or why it could not run.
inline std::string AsNormalUser(const std::filesystem::path& folder, const std::function<std::string()>& check) {
  if (geteuid() != 0) return check();
  const passwd* nobody = getpwnam("nobody");
  if (!nobody) return "skip: no user nobody";
  std::error_code ec;
  for (auto it = std::filesystem::recursive_directory_iterator(folder, ec); !ec && it != std::filesystem::recursive_directory_iterator(); it.increment(ec))
    if (lchown(it->path().c_str(), nobody->pw_uid, nobody->pw_gid) != 0) return "skip: cannot hand the folder over";
  if (chown(folder.c_str(), nobody->pw_uid, nobody->pw_gid) != 0) return "skip: cannot hand the folder over";
  // The folder's parents must let nobody through.
  for (auto p = folder.parent_path(); !p.empty() && p != p.root_path(); p = p.parent_path())
    if (access(p.c_str(), F_OK) == 0) {
      struct stat st {};
      if (stat(p.c_str(), &st) == 0 && !(st.st_mode & S_IXOTH)) return "skip: " + p.string() + " is closed to other users";
    }
  int pipeFds[2];
  if (pipe(pipeFds) != 0) return "skip: no pipe";
  const uid_t uid = nobody->pw_uid;
  const gid_t gid = nobody->pw_gid;
  const pid_t pid = fork();
  if (pid == 0) {
    close(pipeFds[0]);
    prctl(PR_SET_PDEATHSIG, SIGKILL);
    std::string problems;
    if (setgroups(0, nullptr) != 0 || setgid(gid) != 0 || setuid(uid) != 0) problems = "skip: cannot become nobody";
    else problems = check();
    if (!problems.empty() && write(pipeFds[1], problems.data(), problems.size()) < 0) _exit(2);
    _exit(0);
  }
  close(pipeFds[1]);
  std::string problems;
  char chunk[4096];
  for (ssize_t n; (n = read(pipeFds[0], chunk, sizeof chunk)) > 0;) problems.append(chunk, std::size_t(n));
  close(pipeFds[0]);
  int status = 0;
  while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  // Give the folder back so the test can clean it away.
  for (auto it = std::filesystem::recursive_directory_iterator(folder, ec); !ec && it != std::filesystem::recursive_directory_iterator(); it.increment(ec))
    if (lchown(it->path().c_str(), 0, 0) != 0) break;
  if (chown(folder.c_str(), 0, 0) != 0) problems += " (could not take the folder back)";
  if (!WIFEXITED(status)) problems += " (the normal-user child died)";
  return problems;
}

// Whether `fn` finished within `seconds`, run in a child (a hang fails the case instead of the run).
inline bool FinishesWithin(int seconds, const std::function<void()>& fn) {
  const pid_t pid = fork();
  if (pid == 0) {
    alarm(unsigned(seconds));
    fn();
    _exit(0);
  }
  int status = 0;
  while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

}  // namespace engine::testing
