// Atomic replace keeps the old file on every failure; bounded reads and parses refuse what is too big or deep.
#include "engine/platform/file_io.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>

#include <functional>

#include <gtest/gtest.h>

#include "platform_test_support.h"

namespace engine {
namespace {

using testing::Entries;
using testing::FileSizeLimit;
using testing::ReadText;
using testing::TempDir;
using testing::WriteText;

// Writes over one name three times: create, grow to 100000 bytes, then shrink to nothing. The last
// step would show a leftover tail if the old bytes were overwritten in place, and the folder
// listing would show any temporary left behind.
TEST(WriteFileAtomic, CreatesThenReplacesLeavingNoTemporary) {
  TempDir dir;
  auto target = dir / "SavedGame.json";
  std::string error;
  ASSERT_TRUE(WriteFileAtomic(target, "first", &error)) << error;
  EXPECT_EQ(ReadText(target), "first");
  ASSERT_TRUE(WriteFileAtomic(target, std::string(100000, 'x'), &error)) << error;
  EXPECT_EQ(ReadText(target), std::string(100000, 'x'));
  ASSERT_TRUE(WriteFileAtomic(target, "", &error)) << error;
  EXPECT_EQ(ReadText(target), "");
  EXPECT_EQ(Entries(dir.path()), std::vector<std::string>{"SavedGame.json"});
}

// One way for a write to fail. `setup` and `check` get the same fresh folder, on either side of
// the failing call, so `check` can look for exactly what `setup` put there.
struct FailureCase {
  const char* name;
  // Prepares the folder and returns the target to write.
  std::function<std::filesystem::path(const TempDir&)> setup;
  // What must still be there afterwards.
  std::function<void(const TempDir&)> check;
};

TEST(WriteFileAtomic, FailureLeavesOldStateAndNoTemporary) {
  const std::string oldText = "old content";
  const std::string newText(4096, 'n');
  // Some of these lambdas hold `oldText` by reference, so it has to be declared before the array
  // and outlive the loop.
  const FailureCase cases[] = {
      {"folder missing", [](const TempDir& d) { return d / "missing" / "file.json"; },
       [](const TempDir& d) { EXPECT_FALSE(std::filesystem::exists(d / "missing")); }},
      {"target is a folder",
       [&](const TempDir& d) {
         std::filesystem::create_directory(d / "file.json");
         WriteText(d / "file.json" / "inside", oldText);
         return d / "file.json";
       },
       [&](const TempDir& d) {
         EXPECT_TRUE(std::filesystem::is_directory(d / "file.json"));
         EXPECT_EQ(ReadText(d / "file.json" / "inside"), oldText);
       }},
      {"folder is a regular file",
       [&](const TempDir& d) {
         WriteText(d / "notafolder", oldText);
         return d / "notafolder" / "file.json";
       },
       [&](const TempDir& d) { EXPECT_EQ(ReadText(d / "notafolder"), oldText); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    auto target = c.setup(dir);
    // Listed after `setup`, so the files a case creates itself belong to the expected state and
    // only something the failed write added or removed makes a difference.
    auto before = Entries(dir.path());
    std::string error;
    EXPECT_FALSE(WriteFileAtomic(target, newText, &error));
    EXPECT_FALSE(error.empty());
    c.check(dir);
    EXPECT_EQ(Entries(dir.path()), before);
  }
}

TEST(WriteFileAtomic, WriteFailingPartWayKeepsOldFile) {
  TempDir dir;
  auto target = dir / "prefs.json";
  WriteText(target, "old content");
  std::string error;
  // Declared outside the block so that the result survives it. The limit object is destroyed at
  // the closing brace, before the checks below run.
  bool ok;
  {
    // 16 bytes is far below the 4096 being written, so the failure comes from writing the data and
    // not from creating a file, as the "Cannot write" check confirms.
    FileSizeLimit limit(16);
    ok = WriteFileAtomic(target, std::string(4096, 'n'), &error);
  }
  EXPECT_FALSE(ok);
  EXPECT_NE(error.find("Cannot write"), std::string::npos) << error;
  EXPECT_EQ(ReadText(target), "old content");
  EXPECT_EQ(Entries(dir.path()), std::vector<std::string>{"prefs.json"});
}

TEST(WriteFileAtomic, ReadOnlyFolderKeepsOldFile) {
  if (testing::RunningAsRoot()) GTEST_SKIP() << "root writes into read-only folders; the size-limit test covers this";
  TempDir dir;
  auto target = dir / "prefs.json";
  WriteText(target, "old content");
  // Read and search permission stay, so the folder can still be listed and its file read by the
  // checks below. Without write permission no entry can be created, renamed or removed in it.
  std::filesystem::permissions(dir.path(), std::filesystem::perms::owner_read | std::filesystem::perms::owner_exec);
  std::string error;
  EXPECT_FALSE(WriteFileAtomic(target, "new", &error));
  EXPECT_FALSE(error.empty());
  EXPECT_EQ(ReadText(target), "old content");
  EXPECT_EQ(Entries(dir.path()), std::vector<std::string>{"prefs.json"});
}

TEST(KeepDamagedFile, KeepsTheNewestFewAndCopiesOnlyWhatChanged) {
  TempDir dir;
  const auto file = dir / "prefs.json";
  // With `false` the damaged file is moved away, so each round has to write it anew. Four rounds
  // with a limit of 3 use the numbers 1 to 4, and corrupt-1 is dropped when the fourth arrives.
  for (const char* text : {"one", "two", "three", "four"}) {
    WriteText(file, text);
    auto kept = KeepDamagedFile(file, false, 3);
    ASSERT_TRUE(kept);
    EXPECT_EQ(ReadText(*kept), text);
    EXPECT_FALSE(std::filesystem::exists(file));
  }
  EXPECT_EQ(Entries(dir.path()),
            (std::vector<std::string>{"prefs.json.corrupt-2", "prefs.json.corrupt-3", "prefs.json.corrupt-4"}));

  // A copy leaves the file; the same damage found again is not copied twice.
  WriteText(file, "five");
  // The first call copies "five" as number 5 and pushes out corrupt-2. The second finds the same
  // content already kept and returns the same name, so no number 6 appears and no older copy is
  // lost.
  EXPECT_EQ(KeepDamagedFile(file, true, 3)->filename(), "prefs.json.corrupt-5");
  EXPECT_EQ(KeepDamagedFile(file, true, 3)->filename(), "prefs.json.corrupt-5");
  EXPECT_EQ(ReadText(file), "five");
  EXPECT_EQ(Entries(dir.path()), (std::vector<std::string>{"prefs.json", "prefs.json.corrupt-3",
                                                           "prefs.json.corrupt-4", "prefs.json.corrupt-5"}));
  std::string error;
  // With no source file the result is empty and the reason goes to `error`.
  EXPECT_FALSE(KeepDamagedFile(dir / "nothing", false, 3, &error));
  EXPECT_FALSE(error.empty());
}

// Ten-digit numbers were not counted, so every later copy overwrote one name: any length counts.
TEST(KeepDamagedFile, NumbersPastNineDigitsAndLeadingZerosNeverReuseAName) {
  struct Case {
    const char* name;
    std::vector<std::string> existing;
    const char* expected;
  };
  // The next name is the highest existing number plus one. As text, 999999999 sorts after
  // 1000000000, so plain string order would pick the wrong highest. The 25-digit number does not
  // fit in 64 bits, so a conversion to a built-in integer would overflow. 0007 counts as 7, which
  // gives 8 without the zeros.
  const Case cases[] = {
      {"nine digits", {"prefs.json.corrupt-999999999"}, "prefs.json.corrupt-1000000000"},
      {"ten digits", {"prefs.json.corrupt-999999999", "prefs.json.corrupt-1000000000"}, "prefs.json.corrupt-1000000001"},
      {"twenty-five digits", {"prefs.json.corrupt-9999999999999999999999999"}, "prefs.json.corrupt-10000000000000000000000000"},
      {"leading zeros", {"prefs.json.corrupt-0007"}, "prefs.json.corrupt-8"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    for (const auto& n : c.existing) WriteText(dir / n, "kept " + n);
    for (int round = 0; round < 2; ++round) {
      WriteText(dir / "prefs.json", "damage " + std::to_string(round));
      // Round 0 copies and round 1 moves. The text differs between rounds, so the second is not
      // taken for damage already kept. At most four files exist here, so the limit of 10 removes
      // none of them.
      auto kept = KeepDamagedFile(dir / "prefs.json", round == 0, 10);
      ASSERT_TRUE(kept);
      EXPECT_EQ(ReadText(*kept), "damage " + std::to_string(round));
      if (round == 0) {
        EXPECT_EQ(kept->filename(), c.expected);
      }
    }
    for (const auto& n : c.existing) EXPECT_EQ(ReadText(dir / n), "kept " + n);
  }
}

TEST(RemoveStaleTemporariesIn, ClearsEveryKindAKilledRunLeavesButALiveOnesAndOthers) {
  TempDir dir;
  const std::string self = std::to_string(getpid());
  // The number stands where the kept names below carry this process's own id. Linux process ids
  // stay below 4194304, so 4194399 cannot belong to a running process.
  const std::vector<std::string> stale = {".prefs.json.tmp-4194399-0-12", ".SavedGame.json.tmp-4194399-3-1",
                                          ".daily_reward.json.tmp-4194399-0-0", ".busway-write-check-4194399-Ab12Cd"};
  // The first two match the stale patterns but name this running process. The rest each miss part
  // of the pattern: `.tmp-notours` has no process number, and `notes.tmp-4194399` has the number
  // but no leading dot.
  const std::vector<std::string> kept = {".prefs.json.tmp-" + self + "-0-1", ".busway-write-check-" + self + "-x",
                                         "prefs.json", ".hidden", ".tmp-notours", "notes.tmp-4194399"};
  for (const auto& n : stale) WriteText(dir / n, "half");
  for (const auto& n : kept) WriteText(dir / n, "stays");
  EXPECT_EQ(RemoveStaleTemporariesIn(dir.path()), int(stale.size()));
  // The names above are in no particular order, while the listing is compared element by element,
  // so they are sorted first.
  std::vector<std::string> want = kept;
  std::sort(want.begin(), want.end());
  EXPECT_EQ(Entries(dir.path()), want);
}

TEST(ReadFileBounded, StatusByCase) {
  TempDir dir;
  WriteText(dir / "ten", "0123456789");
  std::filesystem::create_directory(dir / "folder");
  // Nobody opens this fifo for writing. An ordinary blocking open for reading would wait forever,
  // so a regression here shows as a hung test.
  ASSERT_EQ(mkfifo((dir / "fifo").c_str(), 0600), 0);

  struct Case {
    const char* name;
    std::filesystem::path path;
    std::size_t maxBytes;
    ReadStatus expected;
  };
  // The bound is inclusive: ten bytes pass with 10 and are refused with 9. In "missing folder on
  // the way" the parent is a regular file, and that still counts as Missing, not as an unreadable
  // file.
  const Case cases[] = {
      {"exactly the bound", dir / "ten", 10, ReadStatus::Ok},
      {"one byte over", dir / "ten", 9, ReadStatus::TooLarge},
      {"empty bound", dir / "ten", 0, ReadStatus::TooLarge},
      {"missing", dir / "nothing", 100, ReadStatus::Missing},
      {"missing folder on the way", dir / "ten" / "below", 100, ReadStatus::Missing},
      {"a folder", dir / "folder", 100, ReadStatus::NotAFile},
      {"a fifo does not block", dir / "fifo", 100, ReadStatus::NotAFile},
      // /proc files report size 0: the bound must hold while reading too.
      {"proc file within bound", "/proc/self/status", 1 << 20, ReadStatus::Ok},
      {"proc file past bound", "/proc/self/status", 8, ReadStatus::TooLarge},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ReadResult r = ReadFileBounded(c.path, c.maxBytes);
    EXPECT_EQ(r.status, c.expected) << ReadStatusName(r.status) << ": " << r.error;
    if (c.expected == ReadStatus::Ok) {
      EXPECT_FALSE(r.content.empty());
      EXPECT_LE(r.content.size(), c.maxBytes);
    } else {
      // A refused read hands out no partial content, even when the bound was passed only while
      // reading.
      EXPECT_TRUE(r.content.empty());
      EXPECT_FALSE(r.error.empty());
    }
  }
  EXPECT_EQ(ReadFileBounded(dir / "ten", 10).content, "0123456789");
}

TEST(ReadFileBounded, UnreadableByPermissions) {
  TempDir dir;
  WriteText(dir / "secret", "x");
  std::filesystem::permissions(dir / "secret", std::filesystem::perms::none);
  // Root reads through mode 000: then it is read by a child that has become a normal user.
  const std::string problems = testing::AsNormalUser(dir.path(), [&]() -> std::string {
    // Problems are gathered as text because a gtest expectation that fails in a child process
    // would not reach the parent's results.
    std::string found;
    if (ReadFileBounded(dir / "secret", 100).status != ReadStatus::Unreadable) found += "ReadFileBounded read it; ";
    if (ReadDataFile(dir / "secret", 100).status != ReadStatus::Unreadable) found += "ReadDataFile read it; ";
    return found;
  });
  // `rfind` with position 0 tests only the start of the string, and `substr(6)` cuts off the six
  // characters of "skip: " to leave the reason.
  if (problems.rfind("skip: ", 0) == 0) GTEST_SKIP() << problems.substr(6);
  EXPECT_EQ(problems, "");
}

// Builds text nested exactly `depth` levels around `inner`. Nested(2, '[', ']') gives [[1]]; with
// braces every level needs a key to be valid JSON, so it gives {"k":{"k":1}}.
std::string Nested(int depth, char open, char close, const std::string& inner = "1") {
  std::string text;
  for (int i = 0; i < depth; ++i) text += open == '{' ? std::string("{\"k\":") : std::string(1, open);
  text += inner;
  text += std::string(depth, close);
  return text;
}

// An array of `count` siblings, each nested `depth` deep: the whole is depth + 1.
std::string Siblings(int count, int depth) {
  std::string text = "[";
  for (int i = 0; i < count; ++i) {
    if (i > 0) text += ',';
    // Each sibling closes fully before the next opens. Siblings(2, 1) gives [[1],[1]], which is
    // two deep however many siblings follow.
    text += Nested(depth, '[', ']');
  }
  return text + "]";
}

TEST(ParseJsonBounded, DepthLimitIsInclusive) {
  struct Case {
    const char* name;
    std::string text;
    bool accepted;
  };
  // Siblings(100, 63) is 1 + 63 = 64 deep but holds 6301 opening brackets, so a count that did not
  // go down on closing would refuse it. The string case has an escaped quote in the middle: taking
  // it for the end of the string would make the 200 braces after it count as nesting.
  const Case cases[] = {
      {"64 arrays", Nested(64, '[', ']'), true},
      {"65 arrays", Nested(65, '[', ']'), false},
      {"64 objects", Nested(64, '{', '}'), true},
      {"65 objects", Nested(65, '{', '}'), false},
      {"scalar", "42", true},
      {"brackets inside strings do not count", "[\"" + std::string(200, '[') + "\\\"" + std::string(200, '{') + "\"]",
       true},
      {"siblings do not add up", Siblings(100, 63), true},
      {"a million open brackets", std::string(1000000, '['), false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto result = ParseJsonBounded(c.text, 64);
    EXPECT_EQ(result.value.has_value(), c.accepted) << result.error;
    EXPECT_EQ(result.error.empty(), c.accepted);
  }
  // The table sees only that a text was refused. This checks that valid JSON one level too deep is
  // refused for its depth, with the limit named in the message.
  auto tooDeep = ParseJsonBounded(Nested(65, '[', ']'), 64);
  EXPECT_NE(tooDeep.error.find("deeper than 64"), std::string::npos) << tooDeep.error;
}

// The parser ends at a NUL; the depth check read past it and refused the whole text for what
// stood after it. Both read the same text now.
TEST(ParseJsonBounded, ANulEndsTheTextForTheDepthCheckAsForTheParser) {
  // The NUL is appended as a character because a string built from a literal would stop at it. The
  // 40 brackets behind it exceed the limit of 8, so the parse succeeds only if the depth check
  // stops at the NUL too.
  const std::string text = std::string("{\"IsFirsttime\": 1}") + '\0' + std::string(40, '[');
  auto parsed = ParseJsonBounded<nlohmann::json>(text, 8);
  ASSERT_TRUE(parsed.value) << parsed.error;
  EXPECT_EQ((*parsed.value)["IsFirsttime"], 1);
  // The reverse order: the brackets stand before the NUL, so they still count and the message must
  // speak of depth.
  EXPECT_TRUE(ParseJsonBounded<nlohmann::json>(std::string(40, '[') + '\0' + "{}", 8).error.find("deeper") !=
              std::string::npos);
}

TEST(ParseJsonBounded, BadTextIsAnErrorNotAThrow) {
  // Besides unfinished texts, this has a closing brace too many after a complete object, and a
  // string holding the byte 0xFF, which never occurs in valid UTF-8.
  for (std::string text : {"", "{", "{\"a\":}", "[1,2", "nul", "{\"a\":1}}", "\"\xff\""}) {
    SCOPED_TRACE(text);
    auto result = ParseJsonBounded<nlohmann::json>(text, 64);
    EXPECT_FALSE(result.value.has_value());
    EXPECT_FALSE(result.error.empty());
  }
}

TEST(ParseJsonBounded, OrderedParseKeepsMemberOrder) {
  // The keys are deliberately out of alphabetical order. Plain `nlohmann::json` sorts its members
  // and would dump "a" first, so this holds only while the default result type keeps insertion
  // order.
  auto result = ParseJsonBounded("{\"b\":1,\"a\":[true,null],\"c\":{\"x\":\"y\"}}", 64);
  ASSERT_TRUE(result.value) << result.error;
  EXPECT_EQ(result.value->dump(), "{\"b\":1,\"a\":[true,null],\"c\":{\"x\":\"y\"}}");
}

}  // namespace
}  // namespace engine
