// The application facade.
#include "engine/platform/application.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "engine/core/context.h"
#include "engine/core/log.h"
#include "engine/core/world.h"
#include "engine/platform/background_writer.h"
#include "engine/platform/data_folder.h"
#include "engine/platform/file_io.h"

// Keeps the settings of the current world in one state object and answers the static calls from
// it. Opening an address is a chain: check the text, record it, start a child process and remember
// its pid. A later pass over the remembered pids, made before the next opening and in the
// frame-start run, collects those that ended. The memory size comes from the first source that
// yields a usable number. Nothing here locks the state.
extern char** environ;

namespace engine {
namespace {

constexpr const char* kDefaultIdentifier = "com.busway.game";

struct ApplicationState {
  bool quitRequested = false;
  int targetFrameRate = -1;
  int sleepTimeout = SleepTimeout::SystemSetting;
  std::string identifier = kDefaultIdentifier;
  std::string opener;
  // Children started by OpenURL and not yet collected; ReapOpeners takes a pid out once there is
  // nothing left to wait for.
  std::vector<pid_t> openers;
  std::vector<std::string> openedUrls;
  bool openUrls = true;
  // 0 means no override; the setter turns negative values into 0, so readers need only test for >
  // 0.
  int memoryOverrideMB = 0;

  ~ApplicationState() {
    for (pid_t pid : openers) {
      int status = 0;
      ::waitpid(pid, &status, WNOHANG);  // what is still running is the system's now
    }
  }
};

// The world's (context.h): a fresh world starts with no quit request and default settings.
ApplicationState& State() { return Context<ApplicationState>(); }

bool StartsWithNoCase(std::string_view text, std::string_view prefix) {
  if (text.size() < prefix.size()) return false;
  for (std::size_t i = 0; i < prefix.size(); ++i) {
    char c = text[i];
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    if (c != prefix[i]) return false;
  }
  return true;
}

}  // namespace

void Application::Quit() { State().quitRequested = true; }
bool Application::QuitRequested() { return State().quitRequested; }

bool Application::IsOpenableURL(std::string_view url) {
  std::size_t schemeLength = 0;
  for (std::string_view scheme : {"http://", "https://", "market://"}) {
    if (StartsWithNoCase(url, scheme)) schemeLength = scheme.size();
  }
  if (schemeLength == 0 || url.size() == schemeLength) return false;
  // The bytes are read as unsigned: as signed chars, UTF-8 bytes from 0x80 up would be negative
  // and fail the <= 0x20 test.
  for (unsigned char c : url) {
    if (c <= 0x20 || c == 0x7f) return false;  // control characters and whitespace
  }
  return true;
}

void Application::SetUrlOpener(std::string program) { State().opener = std::move(program); }

// Worked out anew on each call, so a changed setting or environment takes effect at the next
// opening. An empty environment value counts as unset.
std::string Application::UrlOpener() {
  if (!State().opener.empty()) return State().opener;
  const char* env = std::getenv("BUSWAY_URL_OPENER");
  if (env && *env) return env;
  return "xdg-open";
}

int Application::ReapOpeners() {
  auto& openers = State().openers;
  for (auto it = openers.begin(); it != openers.end();) {
    int status = 0;
    // Asks for one known pid rather than any child, so the exit status of children started
    // elsewhere is not taken. A result of 0 means still running; that pid, like one interrupted by
    // a signal, stays for the next call.
    pid_t done = ::waitpid(*it, &status, WNOHANG);
    // Gone (or reaped elsewhere, ECHILD): either way nothing is left to wait for.
    if (done == *it || (done < 0 && errno != EINTR)) {
      it = openers.erase(it);
    } else {
      ++it;
    }
  }
  return static_cast<int>(openers.size());
}

// True means the address was accepted and, with opening on, that the program was started; whether
// it managed to show the page is not known here.
bool Application::OpenURL(std::string_view url) {
  ReapOpeners();
  if (!IsOpenableURL(url)) {
    Log::Error("OpenURL refused \"" + std::string(url.substr(0, 200)) +
               "\": only http://, https:// and market:// addresses without spaces or control characters");
    return false;
  }
  // Recorded before the opener starts, so the address stays in the list even when the start below
  // fails.
  State().openedUrls.emplace_back(url);
  if (!State().openUrls) {
    Log::Info("OpenURL " + std::string(url) + " (not opened: URL opening is off)");
    return true;
  }
  std::string program = UrlOpener();
  std::string address(url);
  // The address is a single argument; no shell ever sees it.
  std::vector<char*> argv = {program.data(), address.data(), nullptr};

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // The child reads from /dev/null, so it cannot take input from the game's terminal.
  posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
  pid_t pid = -1;
  // Searches PATH for the program and hands it this process's environment. The error number is the
  // return value, not errno.
  int err = posix_spawnp(&pid, program.c_str(), &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (err != 0) {
    Log::Error("OpenURL cannot start " + program + ": " + std::strerror(err));
    return false;
  }
  State().openers.push_back(pid);
  return true;
}

// Refers to the live list: addresses accepted later appear in it, so copy it to keep a snapshot.
const std::vector<std::string>& Application::OpenedURLs() { return State().openedUrls; }
void Application::SetUrlOpeningEnabled(bool enabled) { State().openUrls = enabled; }

int Application::TargetFrameRate() { return State().targetFrameRate; }
void Application::SetTargetFrameRate(int framesPerSecond) { State().targetFrameRate = framesPerSecond; }

int Application::ScreenSleepTimeout() { return State().sleepTimeout; }
void Application::SetScreenSleepTimeout(int timeout) { State().sleepTimeout = timeout; }

// Goes line by line to the one starting with the key, skips the padding before the number and
// stops at the first character after it. "MemTotal:   16303412 kB" gives 16303412 / 1024 = 15921,
// rounded down.
int Application::ParseMemTotalMB(std::string_view meminfo) {
  constexpr std::string_view kKey = "MemTotal:";
  std::size_t at = 0;
  while (at < meminfo.size()) {
    std::size_t end = meminfo.find('\n', at);
    std::string_view line = meminfo.substr(at, end == std::string_view::npos ? std::string_view::npos : end - at);
    if (line.substr(0, kKey.size()) == kKey) {
      long long kib = 0;
      bool digits = false;
      for (char c : line.substr(kKey.size())) {
        if (c >= '0' && c <= '9') {
          kib = kib * 10 + (c - '0');
          digits = true;
          if (kib > (1LL << 50)) return 0;
        } else if (digits) {
          break;
        }
      }
      return digits ? static_cast<int>(kib / 1024) : 0;
    }
    if (end == std::string_view::npos) break;
    at = end + 1;
  }
  return 0;
}

void Application::SetSystemMemoryOverrideMB(int mb) { State().memoryOverrideMB = mb > 0 ? mb : 0; }

int Application::SystemMemorySizeMB() {
  if (State().memoryOverrideMB > 0) return State().memoryOverrideMB;
  if (const char* env = std::getenv("BUSWAY_MEMORY_MB"); env && *env) {
    char* end = nullptr;
    const long mb = std::strtol(env, &end, 10);
    // The whole value must be a number: "4096" is taken, while "4096MB" leaves text at `end`, is
    // warned about and falls through to /proc/meminfo.
    if (*end == '\0' && mb > 0 && mb < (1L << 30)) return int(mb);
    Log::Warning(std::string("BUSWAY_MEMORY_MB is not a size in MiB: ") + env);
  }
  ReadResult read = ReadFileBounded("/proc/meminfo", 1 << 16);
  int mb = read.ok() ? ParseMemTotalMB(read.content) : 0;
  if (mb == 0) Log::Warning("Cannot tell the memory size from /proc/meminfo");
  return mb;
}

std::string Application::Identifier() { return State().identifier; }
void Application::SetIdentifier(std::string identifier) { State().identifier = std::move(identifier); }

std::string Application::Platform() {
#if defined(__ANDROID__)
  return "Android";
#else
  return "Linux";
#endif
}

bool Application::isMobilePlatform() {
#if defined(__ANDROID__)
  return true;
#else
  return false;
#endif
}

// Not a plain getter: DataFolder::Path creates the folder when it is not there and logs if that
// fails.
std::string Application::PersistentDataPath() { return DataFolder::Path().string(); }

// Asks the world to call Run at the start of the frame, where finished openers and background
// writes are dealt with.
void ApplicationSystem::OnCreated() { world().RunIn(*this, Phase::FrameStart); }
void ApplicationSystem::Run(Phase, double) {
  Application::ReapOpeners();
  BackgroundWriter::Poll();  // a background save's failure is said on the frame after it finished
}

}  // namespace engine
