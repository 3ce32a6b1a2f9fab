// Atomic file replace, bounded reads and the JSON depth check.
#include "engine/platform/file_io.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <chrono>
#include <cstring>
#include <utility>
#include <vector>

#include "engine/core/log.h"

namespace engine {
namespace {

// Replaces files so that a reader finds either the old content or the new, reads them under a size
// limit, and looks after damaged copies and leftover temporaries. WriteFileAtomic fills a uniquely
// named temporary beside the target, flushes it and renames it over; RemoveStaleTemporaries relies
// on the prefix and pid in that name to find what dead processes left. KeepDamagedFile uses the
// bounded read to avoid storing the same content twice. Error codes are passed by value, so a
// later close or unlink cannot change the one reported.
std::string ErrnoText(const char* what, const std::filesystem::path& path, int err) {
  return std::string(what) + " " + path.string() + ": " + std::strerror(err);
}

void SetError(std::string* error, std::string text) {
  if (error) *error = std::move(text);
}

// Returns an open descriptor and sets `tempPath`, or returns -1 with the reason in `err`. Only a
// name collision is retried, up to 100 times with a fresh name; other errors would just repeat.
int OpenUniqueTemp(const std::filesystem::path& folder, const std::string& name,
                   std::filesystem::path& tempPath, int& err) {
  static std::atomic<unsigned> counter{0};
  for (int attempt = 0; attempt < 100; ++attempt) {
    auto stamp = std::chrono::steady_clock::now().time_since_epoch().count();
    // For "save.json" in process 123 the name begins ".save.json.tmp-123-". RemoveStaleTemporaries
    // parses this layout, so the two must change together. The counter separates threads of one
    // process.
    std::string unique = "." + name + ".tmp-" + std::to_string(getpid()) + "-" +
                         std::to_string(counter.fetch_add(1)) + "-" + std::to_string(stamp & 0xffffff);
    tempPath = folder / unique;
    // O_EXCL makes creation fail if the name exists, so another writer's file is not opened by
    // mistake.
    int fd = ::open(tempPath.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd >= 0) return fd;
    err = errno;
    if (err != EEXIST) return -1;
  }
  return -1;
}

// write may accept fewer bytes than asked, so the loop moves on by what was taken; a call
// interrupted by a signal before writing anything is simply repeated.
bool WriteAll(int fd, std::string_view bytes, int& err) {
  const char* p = bytes.data();
  std::size_t left = bytes.size();
  while (left > 0) {
    ssize_t n = ::write(fd, p, left);
    if (n < 0) {
      if (errno == EINTR) continue;
      err = errno;
      return false;
    }
    p += n;
    left -= static_cast<std::size_t>(n);
  }
  return true;
}

}  // namespace

// The order matters: write, flush, close, then rename. Renaming before the flush could leave the
// target's name on incomplete data after a power loss. Until the rename succeeds the old target is
// untouched, and failures remove the temporary.
bool WriteFileAtomic(const std::filesystem::path& target, std::string_view bytes, std::string* error) {
  std::filesystem::path folder = target.parent_path();
  // A bare file name has no parent path. The temporary must sit in the target's own folder because
  // rename cannot cross file systems.
  if (folder.empty()) folder = ".";
  const std::string name = target.filename().string();
  if (name.empty()) {
    SetError(error, "Cannot write " + target.string() + ": no file name");
    return false;
  }

  std::filesystem::path temp;
  int err = 0;
  int fd = OpenUniqueTemp(folder, name, temp, err);
  if (fd < 0) {
    SetError(error, ErrnoText("Cannot create a temporary file in", folder, err));
    return false;
  }

  auto fail = [&](const char* what, const std::filesystem::path& path, int code) {
    if (fd >= 0) ::close(fd);
    ::unlink(temp.c_str());
    SetError(error, ErrnoText(what, path, code));
    return false;
  };

  if (!WriteAll(fd, bytes, err)) return fail("Cannot write", temp, err);
  if (::fsync(fd) != 0) return fail("Cannot flush", temp, errno);
  int closed = ::close(fd);
  // Cleared even when close failed, so that `fail` does not close the same number again; by then
  // it could belong to another thread's file.
  fd = -1;
  if (closed != 0) return fail("Cannot close", temp, errno);
  if (::rename(temp.c_str(), target.c_str()) != 0) return fail("Cannot replace", target, errno);

  // The rename is only durable once the folder entry is on disk. The new file is in
  // place either way, so a failure here is a warning, not a failed write.
  int dirFd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dirFd >= 0) {
    // EINVAL is how some file systems say that they cannot flush a folder, so it is not worth a
    // warning.
    if (::fsync(dirFd) != 0 && errno != EINVAL) {
      Log::Warning(ErrnoText("Cannot flush the folder", folder, errno));
    }
    ::close(dirFd);
  }
  return true;
}

const char* ReadStatusName(ReadStatus status) {
  switch (status) {
    case ReadStatus::Ok: return "ok";
    case ReadStatus::Missing: return "missing";
    case ReadStatus::TooLarge: return "too large";
    case ReadStatus::NotAFile: return "not a file";
    case ReadStatus::Unreadable: return "unreadable";
  }
  return "?";
}

// The limit is checked twice: against the reported size before allocating, then against the bytes
// actually read. Content is filled in only with status Ok, and a file of exactly `maxBytes` is
// accepted.
ReadResult ReadFileBounded(const std::filesystem::path& path, std::size_t maxBytes) {
  ReadResult result;
  // Non-blocking so that a FIFO in the file's place cannot hang the game.
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) {
    int err = errno;
    // ENOTDIR means that a parent in the path is not a folder, so the file cannot exist either.
    result.status = (err == ENOENT || err == ENOTDIR) ? ReadStatus::Missing : ReadStatus::Unreadable;
    result.error = ErrnoText("Cannot open", path, err);
    return result;
  }
  struct stat st {};
  // Asks about the open descriptor rather than the path, so the checks apply to the very file that
  // will be read, even if the path is replaced meanwhile.
  if (::fstat(fd, &st) != 0) {
    result.status = ReadStatus::Unreadable;
    result.error = ErrnoText("Cannot read", path, errno);
    ::close(fd);
    return result;
  }
  if (!S_ISREG(st.st_mode)) {
    result.status = ReadStatus::NotAFile;
    result.error = "Cannot read " + path.string() + ": not a regular file";
    ::close(fd);
    return result;
  }
  if (static_cast<unsigned long long>(st.st_size) > maxBytes) {
    result.status = ReadStatus::TooLarge;
    result.error = path.string() + " is " + std::to_string(st.st_size) + " bytes, more than " +
                   std::to_string(maxBytes);
    ::close(fd);
    return result;
  }

  // The size may change while reading: read up to one byte past the bound to notice.
  const std::size_t cap = maxBytes == SIZE_MAX ? maxBytes : maxBytes + 1;
  std::string content;
  // The spare byte lets an unchanged file reach its end without growing the buffer: 10 bytes go
  // into 11, and the next read returns 0. It also keeps the buffer from being empty, which
  // doubling could not enlarge.
  content.resize(static_cast<std::size_t>(st.st_size) + 1);
  std::size_t used = 0;
  for (;;) {
    if (used == content.size()) {
      // A full buffer larger than the limit already proves the file too big. Otherwise it doubles
      // up to `cap`: with a limit of 100 and a reported size of 30, it goes 31, 62, 101.
      if (content.size() > maxBytes) break;
      content.resize(std::min(content.size() * 2, cap));
    }
    ssize_t n = ::read(fd, content.data() + used, content.size() - used);
    if (n < 0) {
      if (errno == EINTR) continue;
      result.status = ReadStatus::Unreadable;
      result.error = ErrnoText("Cannot read", path, errno);
      ::close(fd);
      return result;
    }
    if (n == 0) break;
    used += static_cast<std::size_t>(n);
  }
  ::close(fd);
  if (used > maxBytes) {
    result.status = ReadStatus::TooLarge;
    result.error = path.string() + " grew past " + std::to_string(maxBytes) + " bytes while reading";
    return result;
  }
  content.resize(used);
  result.status = ReadStatus::Ok;
  result.content = std::move(content);
  return result;
}

// Returns a message when the nesting is too deep and nothing when it is fine. One pass with a
// counter and no recursion, so the check itself cannot exhaust the stack; brackets inside strings
// are not counted.
std::optional<std::string> CheckJsonDepth(std::string_view text, int maxDepth) {
  int depth = 0;
  bool inString = false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    char c = text[i];
    if (inString) {
      if (c == '\\') {
        ++i;  // the escaped character cannot end the string
      } else if (c == '"') {
        inString = false;
      }
      continue;
    }
    switch (c) {
      case '"': inString = true; break;
      case '[':
      case '{':
        // With a maximum of 1, "[[1]]" is refused at byte 1, where the depth becomes 2.
        if (++depth > maxDepth) {
          return "JSON nested deeper than " + std::to_string(maxDepth) + " levels at byte " + std::to_string(i);
        }
        break;
      case ']':
      case '}':
        // Unbalanced closers are the parser's to report.
        if (depth > 0) --depth;
        break;
      default: break;
    }
  }
  return std::nullopt;
}

// Sets a damaged file aside as "<name>.corrupt-N" beside it, copied or moved according to `copy`,
// and returns where it is. N is one above the highest kept number, so a higher number is newer.
std::optional<std::filesystem::path> KeepDamagedFile(const std::filesystem::path& file, bool copy, int keep,
                                                     std::string* error) {
  namespace fs = std::filesystem;
  const std::string prefix = file.filename().string() + ".corrupt-";
  std::error_code ec;
  // The kept ones by number, oldest first.
  std::vector<std::pair<unsigned long, fs::path>> kept;
  for (const auto& entry : fs::directory_iterator(file.parent_path(), ec)) {
    const std::string name = entry.path().filename().string();
    if (name.rfind(prefix, 0) != 0 || name.size() == prefix.size()) continue;
    const std::string digits = name.substr(prefix.size());
    // At most nine digits, so stoul cannot overflow and throw. Names with anything else after the
    // prefix are left alone and not pruned.
    if (digits.find_first_not_of("0123456789") != std::string::npos || digits.size() > 9) continue;
    kept.emplace_back(std::stoul(digits), entry.path());
  }
  // Sorted as numbers, so 10 comes after 9, which sorting by name would get wrong.
  std::sort(kept.begin(), kept.end());

  fs::path target;
  // When the newest kept copy already has the same content, its path is returned, so meeting the
  // same damaged file on every start does not push older copies out. A file above 64 MiB fails the
  // read and is copied without comparison.
  if (copy && !kept.empty()) {
    const ReadResult newest = ReadFileBounded(kept.back().second, 64u << 20);
    const ReadResult current = ReadFileBounded(file, 64u << 20);
    if (newest.ok() && current.ok() && newest.content == current.content) return kept.back().second;
  }
  target = file.parent_path() / (prefix + std::to_string(kept.empty() ? 1 : kept.back().first + 1));
  if (copy) fs::copy_file(file, target, fs::copy_options::overwrite_existing, ec);
  else fs::rename(file, target, ec);
  if (ec) {
    SetError(error, ec.message());
    return std::nullopt;
  }
  // The number 0 is only a filler: sorting is done, and the new file belongs at the end as the
  // newest.
  kept.emplace_back(0, target);
  // Removes from the oldest end until `keep` remain, at least one, so the new file survives. With
  // keep = 3 and four entries, only index 0 satisfies i + 3 < 4.
  for (std::size_t i = 0; i + static_cast<std::size_t>(std::max(keep, 1)) < kept.size(); ++i)
    fs::remove_all(kept[i].second, ec);
  return target;
}

// Deletes this target's temporaries whose writing process is gone and returns how many. A folder
// that cannot be listed gives 0.
int RemoveStaleTemporaries(const std::filesystem::path& target) {
  const std::string prefix = "." + target.filename().string() + ".tmp-";
  std::error_code ec;
  int removed = 0;
  for (const auto& entry : std::filesystem::directory_iterator(target.parent_path(), ec)) {
    const std::string name = entry.path().filename().string();
    if (name.rfind(prefix, 0) != 0) continue;
    // Parsing stops at the dash after the pid. Signal 0 delivers nothing and only tests for
    // existence; EPERM means the process exists under another user. If the number has since been
    // reused by a running process, the file stays for a later call.
    const long pid = std::strtol(name.c_str() + prefix.size(), nullptr, 10);
    // A live writer (this process, or another still running) keeps its file.
    if (pid > 0 && (pid == getpid() || ::kill(static_cast<pid_t>(pid), 0) == 0 || errno == EPERM)) continue;
    if (std::filesystem::remove(entry.path(), ec)) ++removed;
  }
  return removed;
}

}  // namespace engine
