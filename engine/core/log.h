// The engine's log: three levels, switchable off as a whole, to stderr, a file and capture hooks.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace engine {

enum class LogLevel { Info, Warning, Error };

const char* LogLevelName(LogLevel level);

// The text as it goes into a log line: newlines, tabs and other control characters, and bytes
// that are not valid UTF-8, written as \n, \r, \t and \xNN, so no message can start a
// line of its own or garble a terminal. Every message is written through this.
std::string EscapeLogText(std::string_view text);
// The same, written over `out` (whose room is kept).
void EscapeLogTextInto(std::string_view text, std::string& out);

class Log {
 public:
  using Sink = std::function<void(LogLevel, std::string_view)>;

  static void Info(std::string_view message) { Write(LogLevel::Info, message); }
  static void Warning(std::string_view message) { Write(LogLevel::Warning, message); }
  static void Error(std::string_view message) { Write(LogLevel::Error, message); }
  static void Write(LogLevel level, std::string_view message);  // escaped: see EscapeLogText

  // Live advertising mode switches the whole log off; sinks see nothing then either.
  static void SetEnabled(bool enabled);
  static bool Enabled();

  static void SetStderr(bool on);
  // Appends to this file from now on; an empty path closes it. The file is opened through its
  // folder, never through a link, and only a regular file is written (a FIFO cannot hang the
  // game). Past `rotateAtBytes` it becomes NAME.1 (NAME.1 becomes NAME.2, and so on; the
  // oldest of kKeptLogs goes) and a new one starts. Removed while the game runs (its folder
  // too), it is made again and says so once.
  static constexpr std::uintmax_t kRotateAtBytes = 1u << 20;
  static constexpr int kKeptLogs = 3;
  static void SetFile(const std::filesystem::path& path, std::uintmax_t rotateAtBytes = kRotateAtBytes);

  static int AddSink(Sink sink);
  static void RemoveSink(int id);
};

// Collects log lines for a test; by default keeps them off stderr so expected errors stay quiet.
class LogCapture {
 public:
  struct Entry {
    LogLevel level;
    std::string message;
  };

  explicit LogCapture(bool silenceStderr = true);
  ~LogCapture();
  LogCapture(const LogCapture&) = delete;
  LogCapture& operator=(const LogCapture&) = delete;

  const std::vector<Entry>& Entries() const { return entries_; }
  bool Contains(std::string_view substring) const;
  bool Contains(LogLevel level, std::string_view substring) const;
  int Count(LogLevel level) const;
  int CountContaining(std::string_view substring) const;
  void Clear() { entries_.clear(); }

 private:
  std::vector<Entry> entries_;
  int sinkId_ = -1;
  bool restoreStderr_ = false;
};

}  // namespace engine
