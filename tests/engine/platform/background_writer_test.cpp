// The background writer: writes land in order, the newest of a file wins, failures are said on
// the game's thread once finished, and the process's exit lands what was queued.
#include "engine/platform/background_writer.h"

#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/core/log.h"
#include "engine/platform/file_io.h"
#include "tests/engine/platform/platform_test_support.h"

namespace engine {
namespace {

using testing::Entries;
using testing::ReadText;
using testing::TempDir;

struct Heard {
  int calls = 0;
  bool ok = false;
  std::string error;
};

BackgroundWriter::Done Into(Heard& h) {
  return [&h](bool ok, const std::string& error) {
    ++h.calls;
    h.ok = ok;
    h.error = error;
  };
}

TEST(BackgroundWriter, WritesLandAndReadBackAfterTheFlushTheNewestOfAFileWinning) {
  TempDir dir;
  const auto a = dir / "a.json";
  const auto b = dir / "b.json";
  // A big first write keeps the worker busy while the rest queue up behind it.
  std::vector<Heard> heard(40);
  BackgroundWriter::Write(dir / "big", std::string(8 << 20, 'x'));
  for (int i = 0; i < 40; ++i) {
    BackgroundWriter::Write(a, "a" + std::to_string(i), Into(heard[i]));
    BackgroundWriter::Write(b, "b" + std::to_string(i));
  }
  BackgroundWriter::Flush();
  EXPECT_TRUE(BackgroundWriter::Idle());
  EXPECT_EQ(ReadText(a), "a39");
  EXPECT_EQ(ReadText(b), "b39");
  EXPECT_EQ(ReadText(dir / "big").size(), std::size_t(8 << 20));
  for (int i = 0; i < 40; ++i) {
    EXPECT_EQ(heard[i].calls, 1) << i;  // a write replaced in the queue hears the one that landed
    EXPECT_TRUE(heard[i].ok) << i;
  }
  EXPECT_EQ(Entries(dir.path()), (std::vector<std::string>{"a.json", "b.json", "big"}));  // no temporaries

  // A synchronous write after queued ones is the one that stays.
  BackgroundWriter::Write(a, "queued");
  std::string error;
  ASSERT_TRUE(WriteFileAtomicInOrder(a, "now", &error)) << error;
  BackgroundWriter::Flush();
  EXPECT_EQ(ReadText(a), "now");
}

TEST(BackgroundWriter, AFailureIsSaidOnTheCallersThreadOnceTheWriteFinished) {
  TempDir dir;
  LogCapture log;
  Heard heard;
  const auto gone = dir / "no such folder" / "save.json";
  BackgroundWriter::Write(gone, "lost", Into(heard));
  BackgroundWriter::Write(dir / "no such folder" / "other.json", "lost too");
  // The worker never reports by itself: nothing is said before the game's thread asks.
  EXPECT_EQ(heard.calls, 0);
  BackgroundWriter::Flush();
  EXPECT_EQ(heard.calls, 1);
  EXPECT_FALSE(heard.ok);
  EXPECT_NE(heard.error.find("Cannot create a temporary file"), std::string::npos) << heard.error;
  // Without a callback of its own the failure is logged.
  EXPECT_TRUE(log.Contains(LogLevel::Error, "Cannot write " + (dir / "no such folder" / "other.json").string()));
  EXPECT_FALSE(log.Contains("save.json"));  // the callback's to say, not said twice
  EXPECT_TRUE(BackgroundWriter::Idle());

  // A write that replaces a folder fails at the rename and leaves no temporary.
  std::filesystem::create_directory(dir / "folder");
  BackgroundWriter::Write(dir / "folder", "x", Into(heard));
  while (!BackgroundWriter::Idle()) BackgroundWriter::Poll();  // the frame loop's way
  EXPECT_EQ(heard.calls, 2);
  EXPECT_FALSE(heard.ok);
  EXPECT_NE(heard.error.find("Cannot replace"), std::string::npos) << heard.error;
  EXPECT_EQ(Entries(dir.path()), std::vector<std::string>{"folder"});
}

// A process that queues a write and ends at once (exit, the end of main) still leaves it on disk.
TEST(BackgroundWriter, ExitLandsWhatWasQueued) {
  TempDir dir;
  const std::string bytes(4 << 20, 's');
  const pid_t pid = fork();
  if (pid == 0) {
    BackgroundWriter::Write(dir / "first", "one");
    BackgroundWriter::Write(dir / "save", bytes);
    std::exit(0);
  }
  int status = 0;
  ASSERT_EQ(waitpid(pid, &status, 0), pid);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
  EXPECT_EQ(ReadText(dir / "first"), "one");
  EXPECT_EQ(ReadText(dir / "save"), bytes);
  EXPECT_EQ(Entries(dir.path()), (std::vector<std::string>{"first", "save"}));
}

}  // namespace
}  // namespace engine
