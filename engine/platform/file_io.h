// Whole-file reading and writing for files the game keeps: atomic replace, bounded reads, bounded JSON.
#pragma once

#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

namespace engine {

// Files of the data folder are reached through their folder (opened once per call, following
// links: where the folder is, is the player's choice) and never through a link in it: every
// open of a name there is an openat with O_NOFOLLOW, new names are made with O_EXCL, and moves
// never replace a name they did not mean to. An unpacked shared save cannot point a write, a
// copy or a read of the game at a file elsewhere.

// Replaces `target` with `bytes` so that a crash at any moment leaves either the old or
// the new file: a uniquely named temporary in the same folder, written and fsynced,
// renamed over the target, then the folder fsynced. On failure the temporary is removed,
// the old file is left as it was, `error` (if given) says why, and false is returned.
// A link standing at `target` is replaced as a name, never followed. Never throws.
bool WriteFileAtomic(const std::filesystem::path& target, std::string_view bytes,
                     std::string* error = nullptr);
// The same, with a failure to flush the folder (the new file in place, so not a failed write)
// handed back in `warning` instead of logged: for a thread that must not write the log.
bool WriteFileAtomicReporting(const std::filesystem::path& target, std::string_view bytes, std::string* error,
                              std::string* warning);

// Removes the temporary files a killed writer of `target` left beside it (".NAME.tmp-PID-..."),
// except those of processes still running. Returns how many it removed.
int RemoveStaleTemporaries(const std::filesystem::path& target);

// The same for every kind a killed run leaves in `folder`: any writer's ".NAME.tmp-PID-..."
// and the command line's ".busway-write-check-PID-...". Returns how many it removed.
int RemoveStaleTemporariesIn(const std::filesystem::path& folder);

// Keeps a damaged file for a person to look at: moves it (or, with `copy`, copies it) beside
// itself as "NAME.corrupt-N", N one more than the newest kept there (of any length), then
// removes the oldest beyond `keep`. A copy identical to the newest kept one is not made again.
// Anything but a regular file (a link, a FIFO, a folder) is moved, never copied: a link is
// kept as the link it is. Returns the kept path, or nothing with `error` set. Never throws.
std::optional<std::filesystem::path> KeepDamagedFile(const std::filesystem::path& file, bool copy, int keep,
                                                     std::string* error = nullptr);

// What stands at `path` itself, a link not followed.
enum class EntryKind { Missing, File, Link, Other, Unknown };
EntryKind KindOf(const std::filesystem::path& path);

enum class ReadStatus {
  Ok,
  Missing,     // no such file (or a folder on the way is missing)
  TooLarge,    // more than the caller's bound
  NotAFile,    // something else stands at the path: a folder, a FIFO, a device
  Unreadable,  // a file that cannot be read now: permissions, I/O error, too many open files
};

const char* ReadStatusName(ReadStatus status);

struct ReadResult {
  ReadStatus status = ReadStatus::Unreadable;
  std::string content;  // only for Ok
  std::string error;    // why, for anything but Ok
  bool ok() const { return status == ReadStatus::Ok; }
};

// Reads a whole regular file of at most `maxBytes` bytes. Never throws.
ReadResult ReadFileBounded(const std::filesystem::path& path, std::size_t maxBytes);
// The same for a file of the data folder: a link at `path` is not followed but reported as
// NotAFile (damage, for the caller to move aside).
ReadResult ReadDataFile(const std::filesystem::path& path, std::size_t maxBytes);

// Nothing, or why `text` nests arrays/objects deeper than `maxDepth` (a top-level
// object or array is depth 1). A flat scan: it never recurses.
std::optional<std::string> CheckJsonDepth(std::string_view text, int maxDepth);

template <class Json>
struct JsonParseResult {
  std::optional<Json> value;
  std::string error;  // set when value is empty
};

// Parses outside text after bounding its nesting depth. Never throws.
template <class Json = nlohmann::ordered_json>
JsonParseResult<Json> ParseJsonBounded(std::string_view text, int maxDepth = 64) {
  JsonParseResult<Json> result;
  // The parser and the depth check must read the same text: a NUL ends it for both.
  text = text.substr(0, text.find('\0'));
  if (auto tooDeep = CheckJsonDepth(text, maxDepth)) {
    result.error = *tooDeep;
    return result;
  }
  try {
    result.value = Json::parse(text.begin(), text.end());
  } catch (const std::exception& e) {
    result.error = e.what();
  }
  return result;
}

}  // namespace engine
