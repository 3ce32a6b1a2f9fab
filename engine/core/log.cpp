// The engine's log.
#include "engine/core/log.h"

#include <chrono>
#include <cstdio>
#include <ctime>
#include <fstream>
#include <map>

namespace engine {
namespace {

// Sends each message, escaped to one line, to stderr, an optional file and the registered sinks.
// The settings live in one state shared by the whole process, so a change applies to later writes
// from anywhere. LogCapture is built on the sinks: it registers one on construction, stores what
// it receives for its queries and removes it on destruction.
struct LogState {
  bool enabled = true;
  bool toStderr = true;
  std::ofstream file;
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

// Local wall-clock time with milliseconds, e.g. "2025-03-14 09:26:53.589": lines of a run and
// of runs before it can be told apart in one file.
std::string TimeStamp() {
  using namespace std::chrono;
  const auto now = system_clock::now();
  const std::time_t t = system_clock::to_time_t(now);
  const int ms = int(duration_cast<milliseconds>(now.time_since_epoch()).count() % 1000);
  std::tm local{};
  localtime_r(&t, &local);
  char buf[40];
  // `n` leaves out the terminating null, so the milliseconds are written over it and continue the
  // same string.
  const size_t n = std::strftime(buf, sizeof buf, "%Y-%m-%d %H:%M:%S", &local);
  std::snprintf(buf + n, sizeof buf - n, ".%03d", ms);
  return buf;
}

}  // namespace

std::string EscapeLogText(std::string_view text) {
  std::string out;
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
        // Both bytes are written out: U+0085 becomes "\xc2\x85".
        AppendHex(out, c);
        AppendHex(out, static_cast<unsigned char>(text[i + 1]));
      } else {
        out.append(text.substr(i, n));
      }
      i += n;
    } else {
      // Only the one bad byte is escaped and the scan resumes right after it, so valid text that
      // follows is kept.
      AppendHex(out, c);
      ++i;
    }
  }
  return out;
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
  // Messages carry outside text (keys, paths, parse errors): one line each, whatever it holds.
  const std::string escaped = EscapeLogText(raw);
  const std::string_view message = escaped;
  // Taken once, so stderr and the file show the same time for a message, and not at all when
  // neither is in use.
  const std::string stamp = s.toStderr || s.file.is_open() ? TimeStamp() : std::string();
  if (s.toStderr) {
    // A string_view carries no terminating null of its own, so the length is passed along.
    std::fprintf(stderr, "%s [%s] %.*s\n", stamp.c_str(), LogLevelName(level), static_cast<int>(message.size()), message.data());
  }
  if (s.file.is_open()) {
    s.file << stamp << " [" << LogLevelName(level) << "] " << message << '\n';
    // Flushed after each line, so the last messages are in the file even if the process then
    // crashes.
    s.file.flush();
  }
  // Copy: a sink may add or remove sinks.
  auto sinks = s.sinks;
  // Because of the copy, a sink removed during this loop may still get this message, and one added
  // gets only later ones.
  for (auto& [id, sink] : sinks) sink(level, message);
}

void Log::SetEnabled(bool enabled) { State().enabled = enabled; }
bool Log::Enabled() { return State().enabled; }
void Log::SetStderr(bool on) { State().toStderr = on; }

void Log::SetFile(const std::filesystem::path& path) {
  LogState& s = State();
  if (s.file.is_open()) s.file.close();
  // An empty path just closes the current file. Otherwise lines are appended, and earlier runs are
  // kept.
  if (!path.empty()) s.file.open(path, std::ios::app);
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
