// Atomic file replace, bounded reads and the JSON depth check.
#include "engine/platform/file_io.h"

#include <dirent.h>
#include <fcntl.h>
#include <stdio.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdint>
#include <chrono>
#include <cstring>
#include <utility>
#include <vector>

#include "engine/core/log.h"

namespace engine {
namespace {

// Replaces files whole by way of a temporary and a rename, reads files under a size bound, and
// sets damaged ones aside under numbered names. The operations open the parent folder first and
// reach entries by name relative to its descriptor, so the steps of one operation stay in one
// folder even if its path changes meanwhile. Failures come back as a bool, a status or an empty
// optional, with a text for the log. Temporary names carry the writer's pid, by which the cleanup
// at the end tells leftovers from files still being written.
std::string ErrnoText(const char* what, const std::filesystem::path& path, int err) {
  return std::string(what) + " " + path.string() + ": " + std::strerror(err);
}

// Callers that do not want the reason pass null.
void SetError(std::string* error, std::string text) {
  if (error) *error = std::move(text);
}

// The folder a file of the data folder is reached through, closed with the object.
class Folder {
 public:
  // A bare name such as "save.json" has no parent path and is looked up in the current folder.
  // errno is saved at once, because later calls may overwrite it before the caller asks.
  explicit Folder(const std::filesystem::path& file) {
    path_ = file.parent_path();
    if (path_.empty()) path_ = ".";
    fd_ = ::open(path_.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    err_ = fd_ < 0 ? errno : 0;
  }
  ~Folder() {
    if (fd_ >= 0) ::close(fd_);
  }
  // A copy would close the same descriptor a second time.
  Folder(const Folder&) = delete;
  Folder& operator=(const Folder&) = delete;
  int fd() const { return fd_; }
  int err() const { return err_; }
  const std::filesystem::path& path() const { return path_; }

 private:
  std::filesystem::path path_;
  int fd_ = -1;
  int err_ = 0;
};

// Creates a new file and returns its descriptor, or -1 with the reason in `err`. O_EXCL makes a
// name already in use fail with EEXIST, and only that error is worth another name; anything else
// ends the search at once.
int OpenUniqueTemp(int dirFd, const std::string& name, std::string& tempName, int& err) {
  static std::atomic<unsigned> counter{0};
  for (int attempt = 0; attempt < 100; ++attempt) {
    auto stamp = std::chrono::steady_clock::now().time_since_epoch().count();
    // Gives names like ".save.json.tmp-4242-0-123456": pid, counter, clock bits. The pid must stay
    // right after ".tmp-", where the stale-file cleanup reads it; the counter keeps threads of one
    // process apart.
    tempName = "." + name + ".tmp-" + std::to_string(getpid()) + "-" + std::to_string(counter.fetch_add(1)) + "-" +
               std::to_string(stamp & 0xffffff);
    int fd = ::openat(dirFd, tempName.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
    if (fd >= 0) return fd;
    err = errno;
    if (err != EEXIST) return -1;
  }
  return -1;
}

// The names in a folder (not "." and ".."); empty when it cannot be listed.
std::vector<std::string> ListNames(int dirFd) {
  std::vector<std::string> names;
  // Opens the folder a second time because closedir closes the descriptor it was given, and
  // `dirFd` still belongs to the caller.
  const int listFd = ::openat(dirFd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (listFd < 0) return names;
  DIR* dir = ::fdopendir(listFd);
  if (!dir) {
    ::close(listFd);
    return names;
  }
  // The names are gathered before the caller acts on them, so removing entries does not disturb a
  // listing in progress.
  while (const dirent* e = ::readdir(dir)) {
    const std::string name = e->d_name;
    if (name != "." && name != "..") names.push_back(name);
  }
  ::closedir(dir);
  return names;
}

// Decimal counters of any length: "999999999" + 1 = "1000000000".
std::string StripZeros(const std::string& digits) {
  // "007" becomes "7"; "000" has no other digit and becomes "0".
  const std::size_t first = digits.find_first_not_of('0');
  return first == std::string::npos ? "0" : digits.substr(first);
}
// Needs both numbers without leading zeros: then the longer one is larger, and equal lengths
// compare as text. So "9" < "10", which plain text order would reverse.
bool NumberLess(const std::string& a, const std::string& b) {
  return a.size() != b.size() ? a.size() < b.size() : a < b;
}
// Adds one from the right, carrying over nines: "199" turns to "190", "100", then "200". When
// every digit was a nine the loop runs out and a 1 goes in front.
std::string Increment(std::string n) {
  for (std::size_t i = n.size(); i-- > 0;) {
    if (n[i] != '9') {
      ++n[i];
      return n;
    }
    n[i] = '0';
  }
  return "1" + n;
}

// Signal 0 delivers nothing and only tests that the process exists; EPERM means it exists under
// another user. Values of 0 and below are ruled out first, since kill takes them for process
// groups. A pid reused by another program counts as alive, so its old file just stays longer.
bool IsPidAlive(long pid) { return pid > 0 && (pid == getpid() || ::kill(static_cast<pid_t>(pid), 0) == 0 || errno == EPERM); }

ReadResult ReadAt(int dirFd, const std::string& name, const std::filesystem::path& shown, std::size_t maxBytes,
                  bool followLinks);

// One write may take only part of the bytes, so it goes on from where the last one stopped and
// repeats a call interrupted by a signal.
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

// Until the rename, `target` keeps its old content, and a failure up to that point removes the
// temporary. The return value says whether the new content is in place.
bool WriteFileAtomicReporting(const std::filesystem::path& target, std::string_view bytes, std::string* error,
                              std::string* warning) {
  const std::string name = target.filename().string();
  // A path ending in a slash, such as "saves/", has no file name.
  if (name.empty()) {
    SetError(error, "Cannot write " + target.string() + ": no file name");
    return false;
  }
  Folder folder(target);
  if (folder.fd() < 0) {
    SetError(error, ErrnoText("Cannot create a temporary file in", folder.path(), folder.err()));
    return false;
  }

  std::string temp;
  int err = 0;
  int fd = OpenUniqueTemp(folder.fd(), name, temp, err);
  if (fd < 0) {
    SetError(error, ErrnoText("Cannot create a temporary file in", folder.path(), err));
    return false;
  }

  // `code` arrives by value, so the errno of the failed step is kept before close and unlinkat can
  // change it.
  auto fail = [&](const char* what, const std::filesystem::path& path, int code) {
    if (fd >= 0) ::close(fd);
    ::unlinkat(folder.fd(), temp.c_str(), 0);
    SetError(error, ErrnoText(what, path, code));
    return false;
  };

  const std::filesystem::path tempPath = folder.path() / temp;
  if (!WriteAll(fd, bytes, err)) return fail("Cannot write", tempPath, err);
  // The bytes must reach the disk before the rename: otherwise a power cut could leave the new
  // name on an empty or partial file, with the old content gone.
  if (::fsync(fd) != 0) return fail("Cannot flush", tempPath, errno);
  int closed = ::close(fd);
  // Cleared before the result is looked at, so `fail` does not close it again. Linux frees the
  // number even when close reports an error, and another thread may already have been given it.
  fd = -1;
  if (closed != 0) return fail("Cannot close", tempPath, errno);
  // renameat replaces the name itself: a link standing there goes, its target is not touched.
  if (::renameat(folder.fd(), temp.c_str(), folder.fd(), name.c_str()) != 0) return fail("Cannot replace", target, errno);

  // The rename is only durable once the folder entry is on disk. The new file is in
  // place either way, so a failure here is a warning, not a failed write.
  if (::fsync(folder.fd()) != 0 && errno != EINVAL) {
    // EINVAL is let pass, as some file systems cannot flush a folder. With `warning` given the
    // text goes to the caller instead of the log, which the background worker needs because it
    // must not log.
    std::string text = ErrnoText("Cannot flush the folder", folder.path(), errno);
    if (warning) *warning = std::move(text);
    else Log::Warning(text);
  }
  return true;
}

// Passes no place for the warning, so a failed folder flush is logged right here, on the calling
// thread.
bool WriteFileAtomic(const std::filesystem::path& target, std::string_view bytes, std::string* error) {
  return WriteFileAtomicReporting(target, bytes, error, nullptr);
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

namespace {

// Type and size are checked on the opened descriptor, so what is checked is what is read even if
// the name is replaced meanwhile. `path` serves only the messages; the file is found by `name` in
// `dirFd`.
ReadResult ReadAt(int dirFd, const std::string& name, const std::filesystem::path& path, std::size_t maxBytes,
                  bool followLinks) {
  ReadResult result;
  // Non-blocking so that a FIFO in the file's place cannot hang the game.
  int fd = ::openat(dirFd, name.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | (followLinks ? 0 : O_NOFOLLOW));
  if (fd < 0) {
    int err = errno;
    // O_NOFOLLOW reports a link at the name itself as ELOOP. When links are followed, ELOOP means
    // too many of them and falls to Unreadable below.
    if (err == ELOOP && !followLinks) {
      result.status = ReadStatus::NotAFile;
      result.error = "Cannot read " + path.string() + ": a symbolic link, not a file";
      return result;
    }
    // ENOTDIR counts as missing too: a part of the path is not a folder, so the file cannot exist.
    result.status = (err == ENOENT || err == ENOTDIR) ? ReadStatus::Missing : ReadStatus::Unreadable;
    result.error = ErrnoText("Cannot open", path, err);
    return result;
  }
  struct stat st {};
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
  // Refuses by the reported size before allocating; a file of exactly `maxBytes` is accepted.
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
  // The spare byte lets an unchanged file end without growing the buffer: 10 bytes go into 11, and
  // the next read returns 0.
  content.resize(static_cast<std::size_t>(st.st_size) + 1);
  std::size_t used = 0;
  for (;;) {
    // Files under /proc report size 0, so they start with 1 byte and double. The last step is cut
    // to one past the bound: with a bound of 100, an 11-byte buffer grows to 22, 44, 88 and 101.
    // Filling all 101 proves the file too large, and reading stops.
    if (used == content.size()) {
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

// Sorts a folder that cannot be opened the same way as a file: not there is Missing, anything else
// is Unreadable.
ReadResult ReadPath(const std::filesystem::path& path, std::size_t maxBytes, bool followLinks) {
  Folder folder(path);
  if (folder.fd() < 0) {
    ReadResult result;
    const int err = folder.err();
    result.status = (err == ENOENT || err == ENOTDIR) ? ReadStatus::Missing : ReadStatus::Unreadable;
    result.error = ErrnoText("Cannot open", path, err);
    return result;
  }
  return ReadAt(folder.fd(), path.filename().string(), path, maxBytes, followLinks);
}

}  // namespace

// Follows a link to the file it points at.
ReadResult ReadFileBounded(const std::filesystem::path& path, std::size_t maxBytes) {
  return ReadPath(path, maxBytes, true);
}

// A link in the file's place gives NotAFile instead of the content it points at. This concerns the
// last name only; links among the parent folders are still followed.
ReadResult ReadDataFile(const std::filesystem::path& path, std::size_t maxBytes) {
  return ReadPath(path, maxBytes, false);
}

// Scans once without recursion, so it can run before a parser that recurses. Brackets inside
// strings do not count. With a limit of 2, "[[[" is reported at byte 2; a text within the limit
// gives nullopt, which does not mean it is valid JSON.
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

// Looks at the entry itself, so a link is a Link whatever it points at, even nothing. Unknown
// covers errors such as a denied folder, where neither presence nor absence is established.
EntryKind KindOf(const std::filesystem::path& path) {
  Folder folder(path);
  if (folder.fd() < 0) return folder.err() == ENOENT || folder.err() == ENOTDIR ? EntryKind::Missing : EntryKind::Unknown;
  struct stat st {};
  if (::fstatat(folder.fd(), path.filename().c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0)
    return errno == ENOENT || errno == ENOTDIR ? EntryKind::Missing : EntryKind::Unknown;
  if (S_ISLNK(st.st_mode)) return EntryKind::Link;
  return S_ISREG(st.st_mode) ? EntryKind::File : EntryKind::Other;
}

namespace {

// Copies the regular file `from` to the new name `to` in the same folder, neither followed.
bool CopyAt(int dirFd, const std::string& from, const std::string& to, int& err) {
  const int in = ::openat(dirFd, from.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
  if (in < 0) return (err = errno, false);
  struct stat st {};
  if (::fstat(in, &st) != 0 || !S_ISREG(st.st_mode)) {
    err = S_ISREG(st.st_mode) ? errno : EINVAL;
    ::close(in);
    return false;
  }
  // O_EXCL turns a taken name into EEXIST, on which KeepDamagedFile tries the next number. The
  // copy is readable by its owner only, whatever the mode of the original.
  const int out = ::openat(dirFd, to.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (out < 0) {
    err = errno;
    ::close(in);
    return false;
  }
  char buffer[65536];
  bool ok = true;
  for (;;) {
    const ssize_t n = ::read(in, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      err = errno;
      ok = false;
      break;
    }
    if (n == 0) break;
    if (!WriteAll(out, std::string_view(buffer, std::size_t(n)), err)) {
      ok = false;
      break;
    }
  }
  // Success is reported only once the copy is on disk; a failing close counts too, but does not
  // hide an earlier error.
  if (ok && ::fsync(out) != 0) ok = (err = errno, false);
  if (::close(out) != 0 && ok) ok = (err = errno, false);
  ::close(in);
  // A partial copy is removed, or it would later count as a kept file.
  if (!ok) ::unlinkat(dirFd, to.c_str(), 0);
  return ok;
}

// Moves `from` to the new name `to`, never over something already there.
bool MoveAt(int dirFd, const std::string& from, const std::string& to, int& err) {
  // Check and rename are one step here, so a name taken at the last moment gives EEXIST instead of
  // being replaced.
  if (::renameat2(dirFd, from.c_str(), dirFd, to.c_str(), RENAME_NOREPLACE) == 0) return true;
  err = errno;
  if (err != EINVAL && err != ENOSYS) return false;
  // A file system without RENAME_NOREPLACE: look first (the folder is this run's, under its lock).
  struct stat st {};
  // Reports a taken name just as the first attempt does, so the caller's search for a free number
  // works on both paths.
  if (::fstatat(dirFd, to.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0) return (err = EEXIST, false);
  if (::renameat(dirFd, from.c_str(), dirFd, to.c_str()) == 0) return true;
  err = errno;
  return false;
}

}  // namespace

// Keeps `file` beside itself as "<name>.corrupt-<number>", copied or moved, and returns that path.
// Afterwards only the `keep` newest remain, at least one. On failure it returns nullopt with the
// reason in `error`.
std::optional<std::filesystem::path> KeepDamagedFile(const std::filesystem::path& file, bool copy, int keep,
                                                     std::string* error) {
  const std::string name = file.filename().string();
  const std::string prefix = name + ".corrupt-";
  Folder folder(file);
  if (folder.fd() < 0) {
    SetError(error, ErrnoText("Cannot open the folder", folder.path(), folder.err()));
    return std::nullopt;
  }
  struct stat st {};
  // Not following links lets a dangling link be found and moved aside like anything else.
  if (::fstatat(folder.fd(), name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
    SetError(error, ErrnoText("Cannot look at", file, errno));
    return std::nullopt;
  }
  // Only a regular file is read to be copied; anything else is kept as it stands.
  if (!S_ISREG(st.st_mode)) copy = false;

  // The kept ones by number, oldest first; numbers of any length.
  std::vector<std::pair<std::string, std::string>> kept;  // number, name
  for (const std::string& entry : ListNames(folder.fd())) {
    // The rest of the name must be digits alone: "save.json.corrupt-12" counts,
    // "save.json.corrupt-" and "save.json.corrupt-12a" do not and are never pruned.
    if (entry.rfind(prefix, 0) != 0 || entry.size() == prefix.size()) continue;
    const std::string digits = entry.substr(prefix.size());
    if (digits.find_first_not_of("0123456789") != std::string::npos) continue;
    kept.emplace_back(StripZeros(digits), entry);
  }
  std::sort(kept.begin(), kept.end(), [](const auto& a, const auto& b) {
    // "7" and "007" are the same number; the full name then decides, so the order is the same on
    // every run.
    return NumberLess(a.first, b.first) || (a.first == b.first && a.second < b.second);
  });

  // Copying the same damage again would push older, different copies out, so a newest copy with
  // equal content is returned as it is. Files over 64 MiB are not read for this and are simply
  // copied again.
  if (copy && !kept.empty()) {
    const ReadResult newest = ReadAt(folder.fd(), kept.back().second, folder.path() / kept.back().second, 64u << 20, false);
    const ReadResult current = ReadAt(folder.fd(), name, file, 64u << 20, false);
    if (newest.ok() && current.ok() && newest.content == current.content) return folder.path() / kept.back().second;
  }
  // One past the highest number rather than the first gap, so number order stays age order: with 3
  // and 9 kept, the next is 10.
  std::string number = kept.empty() ? "1" : Increment(kept.back().first);
  std::string target;
  int err = 0;
  bool done = false;
  // A name taken meanwhile (or planted, with leading zeros) is passed over, never written through.
  for (int attempt = 0; attempt < 100 && !done; ++attempt, number = Increment(number)) {
    target = prefix + number;
    done = copy ? CopyAt(folder.fd(), name, target, err) : MoveAt(folder.fd(), name, target, err);
    // Only a taken name is worth another number; other errors would repeat.
    if (!done && err != EEXIST) break;
  }
  if (!done) {
    SetError(error, ErrnoText(copy ? "Cannot copy" : "Cannot move", file, err));
    return std::nullopt;
  }
  kept.emplace_back(number, target);
  // The new file is last in the list, so deletion starts at the oldest. With 5 entries and `keep`
  // 3, i + 3 < 5 holds for 0 and 1, and those two go.
  for (std::size_t i = 0; i + static_cast<std::size_t>(std::max(keep, 1)) < kept.size(); ++i) {
    const std::string& old = kept[i].second;
    // unlinkat removes a link itself; a kept folder (a save that was a folder) goes as a tree.
    if (::unlinkat(folder.fd(), old.c_str(), 0) != 0 && (errno == EISDIR || errno == EPERM)) {
      std::error_code ec;
      std::filesystem::remove_all(folder.path() / old, ec);
    }
  }
  return folder.path() / target;
}

// Removes what interrupted writes of this one target left behind and returns how many files went.
int RemoveStaleTemporaries(const std::filesystem::path& target) {
  const std::string prefix = "." + target.filename().string() + ".tmp-";
  Folder folder(target);
  if (folder.fd() < 0) return 0;
  int removed = 0;
  for (const std::string& name : ListNames(folder.fd())) {
    if (name.rfind(prefix, 0) != 0) continue;
    // Parsing stops at the dash after the pid: "4242-0-123456" gives 4242.
    const long pid = std::strtol(name.c_str() + prefix.size(), nullptr, 10);
    // A live writer (this process, or another still running) keeps its file.
    if (IsPidAlive(pid)) continue;
    if (::unlinkat(folder.fd(), name.c_str(), 0) == 0) ++removed;
  }
  return removed;
}

// Does the same for a whole folder, whatever the target's name, so it has to find the pid inside
// each name.
int RemoveStaleTemporariesIn(const std::filesystem::path& folderPath) {
  // Folder opens the parent of the path it gets; "x" only stands in as a file name and is never
  // touched.
  Folder folder(folderPath / "x");
  if (folder.fd() < 0) return 0;
  int removed = 0;
  for (const std::string& name : ListNames(folder.fd())) {
    if (name.empty() || name[0] != '.') continue;
    std::size_t at = std::string::npos;
    // `at` is where the pid starts. In ".save.json.tmp-4242-0-9" the marker is at 10 and is 5
    // long, so 15; the other prefix is 20 characters long.
    if (const std::size_t tmp = name.find(".tmp-", 1); tmp != std::string::npos) at = tmp + 5;
    else if (name.rfind(".busway-write-check-", 0) == 0) at = 20;
    // Without a digit there, strtol would give 0, which counts as a dead writer, and an unrelated
    // file would be removed.
    if (at == std::string::npos || at >= name.size() || !std::isdigit(static_cast<unsigned char>(name[at]))) continue;
    const long pid = std::strtol(name.c_str() + at, nullptr, 10);
    if (IsPidAlive(pid)) continue;
    struct stat st {};
    // Only files (or links) the writers made; a folder of that name is not theirs.
    if (::fstatat(folder.fd(), name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0 || S_ISDIR(st.st_mode)) continue;
    if (::unlinkat(folder.fd(), name.c_str(), 0) == 0) ++removed;
  }
  return removed;
}

}  // namespace engine
