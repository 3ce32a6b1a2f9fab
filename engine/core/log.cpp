// The engine's log.
#include "engine/core/log.h"

#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <map>
#include <system_error>

namespace engine {
namespace {

struct LogState {
  bool enabled = true;
  bool toStderr = true;
  // The log file, reached through its folder.
  std::filesystem::path path;
  int dirFd = -1;
  int fd = -1;
  std::uintmax_t size = 0;
  std::uintmax_t rotateAt = Log::kRotateAtBytes;
  bool saidRemoved = false;
  std::map<int, Log::Sink> sinks;
  int nextSink = 1;
};

LogState& State() {
  // Built on first use, so logging also works from the constructors of other static objects.
  static LogState state;
  return state;
}

void AppendHex(std::string& out, unsigned char c) {
  static const char kDigits[] = "0123456789abcdef";
  out += "\\x";
  // High four bits first, then the low four: 0x1b becomes "\x1b".
  out += kDigits[c >> 4];
  out += kDigits[c & 15];
}

// Length of the valid UTF-8 sequence starting at `i`, or 0 (overlong forms, surrogates and
// code points past U+10FFFF are invalid too).
std::size_t Utf8Length(std::string_view s, std::size_t i) {
  const auto b = [&](std::size_t k) { return static_cast<unsigned char>(s[k]); };
  const unsigned char c = b(i);
  // The lead byte gives the length. 0xc0 and 0xc1 could only begin overlong forms, and bytes above
  // 0xf4 only code points past the limit, so they get 0, as do stray continuation bytes.
  const std::size_t n = c >= 0xc2 && c <= 0xdf ? 2 : c >= 0xe0 && c <= 0xef ? 3 : c >= 0xf0 && c <= 0xf4 ? 4 : 0;
  if (n == 0 || i + n > s.size()) return 0;
  for (std::size_t k = 1; k < n; ++k)
    if ((b(i + k) & 0xc0) != 0x80) return 0;
  // For three bytes, 0xe0 followed by less than 0xa0 is overlong, and 0xed followed by 0xa0 or
  // more is a surrogate.
  if (n == 3 && ((c == 0xe0 && b(i + 1) < 0xa0) || (c == 0xed && b(i + 1) >= 0xa0))) return 0;
  // For four bytes, 0xf0 followed by less than 0x90 is overlong, and 0xf4 followed by 0x90 or more
  // lies past U+10FFFF.
  if (n == 4 && ((c == 0xf0 && b(i + 1) < 0x90) || (c == 0xf4 && b(i + 1) >= 0x90))) return 0;
  return n;
}

// An empty string with room for n characters: kept buffers that never grow in play.
std::string Room(size_t n) {
  std::string s;
  s.reserve(n);
  return s;
}

// Local wall-clock time with milliseconds, e.g. "2025-03-14 09:26:53.589": lines of a run and
// of runs before it can be told apart in one file. Into `buf` (40 bytes hold it): a line written
// in play builds no string for its time.
void TimeStampInto(char* buf, size_t size) {
  using namespace std::chrono;
  const auto now = system_clock::now();
  const std::time_t t = system_clock::to_time_t(now);
  const int ms = int(duration_cast<milliseconds>(now.time_since_epoch()).count() % 1000);
  std::tm local{};
  localtime_r(&t, &local);
  const size_t n = std::strftime(buf, size, "%Y-%m-%d %H:%M:%S", &local);
  std::snprintf(buf + n, size - n, ".%03d", ms);
}

std::string TimeStamp() {
  char buf[40];
  TimeStampInto(buf, sizeof buf);
  return buf;
}

void CloseFile(LogState& s) {
  if (s.fd >= 0) ::close(s.fd);
  if (s.dirFd >= 0) ::close(s.dirFd);
  s.fd = s.dirFd = -1;
}

// Opens s.path for appending: through its folder, not through a link, a regular file only.
bool OpenFile(LogState& s) {
  CloseFile(s);
  const std::filesystem::path folder = s.path.parent_path().empty() ? "." : s.path.parent_path();
  s.dirFd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (s.dirFd < 0) return false;
  // Non-blocking: a FIFO in the log's place must not hang the start.
  s.fd = ::openat(s.dirFd, s.path.filename().c_str(), O_WRONLY | O_APPEND | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC,
                  0644);
  struct stat st {};
  if (s.fd < 0 || ::fstat(s.fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    const int err = s.fd < 0 ? errno : 0;
    CloseFile(s);
    std::fprintf(stderr, "Cannot write the log %s: %s\n", s.path.c_str(),
                 err ? std::strerror(err) : "not a regular file");
    return false;
  }
  s.size = std::uintmax_t(st.st_size);
  return true;
}

// NAME.2 -> NAME.3, NAME.1 -> NAME.2, NAME -> NAME.1, then a new NAME. renameat replaces names,
// so a link planted as NAME.3 is replaced, never written through.
void Rotate(LogState& s) {
  const std::string name = s.path.filename().string();
  for (int i = Log::kKeptLogs - 1; i >= 0; --i) {
    const std::string from = i == 0 ? name : name + "." + std::to_string(i);
    const std::string to = name + "." + std::to_string(i + 1);
    ::renameat(s.dirFd, from.c_str(), s.dirFd, to.c_str());
  }
  OpenFile(s);
}

void WriteLine(LogState& s, const std::string& line) {
  if (s.fd < 0) return;
  struct stat st {};
  if (::fstat(s.fd, &st) == 0 && st.st_nlink == 0) {
    // Removed under us (the data folder deleted while the game runs): made again, and said once.
    std::error_code ec;
    std::filesystem::create_directories(s.path.parent_path(), ec);
    if (!OpenFile(s)) return;
    if (!s.saidRemoved) {
      s.saidRemoved = true;
      const std::string note = TimeStamp() + " [warning] The log file " + s.path.string() +
                               " was removed while the game ran; made it again\n";
      std::fprintf(stderr, "%s", note.c_str());
      if (::write(s.fd, note.data(), note.size()) > 0) s.size += note.size();
    }
  }
  if (s.size > 0 && s.size + line.size() > s.rotateAt) {
    Rotate(s);
    if (s.fd < 0) return;
  }
  const ssize_t n = ::write(s.fd, line.data(), line.size());
  if (n > 0) s.size += std::uintmax_t(n);
}

}  // namespace

std::string EscapeLogText(std::string_view text) {
  std::string out;
  EscapeLogTextInto(text, out);
  return out;
}

void EscapeLogTextInto(std::string_view text, std::string& out) {
  out.clear();
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size();) {
    const auto c = static_cast<unsigned char>(text[i]);
    if (c < 0x80) {
      if (c == '\n') out += "\\n";
      else if (c == '\r') out += "\\r";
      else if (c == '\t') out += "\\t";
      else if (c < 0x20 || c == 0x7f) AppendHex(out, c);
      else out += static_cast<char>(c);
      ++i;
    } else if (std::size_t n = Utf8Length(text, i)) {
      // C1 controls (U+0080..U+009F) move a terminal as the ASCII ones do.
      if (c == 0xc2 && static_cast<unsigned char>(text[i + 1]) < 0xa0) {
        AppendHex(out, c);
        AppendHex(out, static_cast<unsigned char>(text[i + 1]));
      } else {
        out.append(text.substr(i, n));
      }
      i += n;
    } else {
      AppendHex(out, c);
      ++i;
    }
  }
}

const char* LogLevelName(LogLevel level) {
  switch (level) {
    case LogLevel::Info: return "info";
    case LogLevel::Warning: return "warning";
    case LogLevel::Error: return "error";
  }
  // Reached only by a value outside the enum.
  return "?";
}

void Log::Write(LogLevel level, std::string_view raw) {
  LogState& s = State();
  if (!s.enabled) return;
  // The line is built in text kept per thread, so a line written in play allocates nothing; a
  // sink that writes a line of its own builds it apart.
  thread_local int depth = 0;
  thread_local std::string keptEscaped = Room(1024), keptLine = Room(1024);
  std::string ownEscaped, ownLine;
  std::string& escaped = depth == 0 ? keptEscaped : ownEscaped;
  std::string& line = depth == 0 ? keptLine : ownLine;
  struct Depth {
    int& d;
    explicit Depth(int& v) : d(v) { ++d; }
    ~Depth() { --d; }
  } nested(depth);
  // Messages carry outside text (keys, paths, parse errors): one line each, whatever it holds.
  EscapeLogTextInto(raw, escaped);
  const std::string_view message = escaped;
  char stamp[40] = "";
  if (s.toStderr || s.fd >= 0) TimeStampInto(stamp, sizeof stamp);
  if (s.toStderr) {
    std::fprintf(stderr, "%s [%s] %.*s\n", stamp, LogLevelName(level), static_cast<int>(message.size()), message.data());
  }
  if (s.fd >= 0) {
    line.assign(stamp).append(" [").append(LogLevelName(level)).append("] ").append(message).push_back('\n');
    WriteLine(s, line);
  }
  // The sinks there were when the line came, in order; a sink may add or remove sinks, so each
  // is found afresh and called through a copy.
  if (s.sinks.empty()) return;
  const int last = s.sinks.rbegin()->first;
  for (auto it = s.sinks.begin(); it != s.sinks.end() && it->first <= last;) {
    const int id = it->first;
    const Log::Sink sink = it->second;
    sink(level, message);
    it = s.sinks.upper_bound(id);
  }
}

void Log::SetEnabled(bool enabled) { State().enabled = enabled; }
bool Log::Enabled() { return State().enabled; }
void Log::SetStderr(bool on) { State().toStderr = on; }

void Log::SetFile(const std::filesystem::path& path, std::uintmax_t rotateAtBytes) {
  LogState& s = State();
  CloseFile(s);
  s.path = path;
  s.rotateAt = rotateAtBytes;
  s.saidRemoved = false;
  if (path.empty()) return;
  if (OpenFile(s) && s.size >= s.rotateAt) Rotate(s);
}

int Log::AddSink(Sink sink) {
  LogState& s = State();
  // Ids are not reused, so removing an old id cannot hit a newer sink.
  int id = s.nextSink++;
  s.sinks[id] = std::move(sink);
  return id;
}

void Log::RemoveSink(int id) { State().sinks.erase(id); }

LogCapture::LogCapture(bool silenceStderr) {
  // Remembers only a change made here: when captures are nested, the inner one finds stderr off
  // already and leaves it off for the outer one.
  if (silenceStderr && State().toStderr) {
    State().toStderr = false;
    restoreStderr_ = true;
  }
  // The sink holds `this`, so the capture must stay at its address until its destructor removes
  // the sink.
  sinkId_ = Log::AddSink([this](LogLevel level, std::string_view message) {
    entries_.push_back({level, std::string(message)});
  });
}

LogCapture::~LogCapture() {
  Log::RemoveSink(sinkId_);
  if (restoreStderr_) State().toStderr = true;
}

bool LogCapture::Contains(std::string_view substring) const { return CountContaining(substring) > 0; }

bool LogCapture::Contains(LogLevel level, std::string_view substring) const {
  for (const auto& e : entries_)
    if (e.level == level && e.message.find(substring) != std::string::npos) return true;
  return false;
}

int LogCapture::Count(LogLevel level) const {
  int n = 0;
  for (const auto& e : entries_) n += e.level == level;
  return n;
}

// Counts messages, not occurrences: a message holding the text twice adds 1.
int LogCapture::CountContaining(std::string_view substring) const {
  int n = 0;
  for (const auto& e : entries_) n += e.message.find(substring) != std::string::npos;
  return n;
}

}  // namespace engine
