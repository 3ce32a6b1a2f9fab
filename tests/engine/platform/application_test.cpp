// The application facade: which URLs reach the opener and exactly what it receives; settings and device facts.
#include "engine/platform/application.h"

#include <sys/wait.h>

#include <chrono>
#include <thread>

#include <gtest/gtest.h>

#include "engine/core/log.h"
#include "engine/core/world.h"
#include "platform_test_support.h"

namespace engine {
namespace {

using testing::ReadText;
using testing::ScopedEnv;
using testing::TempDir;
using testing::WriteText;

// A stand-in for xdg-open that records its arguments, NUL-separated, beside itself.
class FakeOpener {
 public:
  // The script changes into its own directory so that the record lands there whatever the caller's
  // working directory. It writes argv.tmp and then renames it, so a file called argv is always
  // complete.
  FakeOpener() {
    script_ = dir_ / "opener.sh";
    WriteText(script_,
              "#!/bin/sh\n"
              "cd \"$(dirname \"$0\")\"\n"
              "for a in \"$@\"; do printf '%s\\0' \"$a\"; done > argv.tmp\n"
              "mv argv.tmp argv\n");
    // The script is started as a program, so it needs the execute permission.
    std::filesystem::permissions(script_, std::filesystem::perms::owner_all);
  }
  std::string path() const { return script_.string(); }
  const TempDir& dir() const { return dir_; }

  // Waits for the opener to finish and be reaped; returns its arguments.
  std::vector<std::string> Arguments() const {
    auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    // ReapOpeners gives the number of openers still running, so the loop ends once none is left.
    // The deadline makes a stuck opener fail the test instead of hanging it.
    while (Application::ReapOpeners() > 0 && std::chrono::steady_clock::now() < until) {
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    std::vector<std::string> args;
    std::string raw = ReadText(dir_ / "argv");
    // Relies on the NUL the script writes after each argument, the last one included: "a", NUL,
    // "b", NUL gives "a" from offset 0 and "b" from offset 2, and stops at 4.
    for (std::size_t at = 0; at < raw.size();) {
      std::size_t end = raw.find('\0', at);
      args.push_back(raw.substr(at, end - at));
      at = end + 1;
    }
    return args;
  }
  // True only once the script has made its final rename, so check that ReapOpeners returns 0
  // first; a script still at work looks the same as one that never started.
  bool Ran() const { return std::filesystem::exists(dir_ / "argv"); }

 private:
  TempDir dir_;
  std::filesystem::path script_;
};

// The application's settings belong to a world: each case has a fresh one.
class ApplicationTest : public ::testing::Test {
 protected:
  // No test names it, yet it must stay: the static Application calls take no world and work on the
  // settings of the one that exists.
  World world_;
};

TEST_F(ApplicationTest, UrlSchemeTable) {
  struct Case {
    // A std::string and not a char pointer, because one case holds a NUL in the middle. Its length
    // of 21 counts the 19 characters of the address, the NUL and the x after it; a C string would
    // end at the NUL and look like a good address.
    std::string url;
    bool accepted;
  };
  // Accepted are http, https and market, in either letter case, followed by "://" and at least one
  // more character. Spaces, control characters and 0x7f are refused wherever they stand, while
  // bytes above that, such as UTF-8 letters, pass.
  const Case cases[] = {
      {"http://example.com", true},
      {"https://example.com/path?q=1&r=2#top", true},
      {"market://details?id=com.busway.game", true},
      {"HTTPS://EXAMPLE.COM", true},
      {"https://example.com/\xc3\xbc", true},
      {"", false},
      {"http://", false},
      {"https:", false},
      {"ftp://example.com", false},
      {"file:///etc/passwd", false},
      {"javascript:alert(1)", false},
      {"market:details?id=x", false},
      {"httpx://example.com", false},
      {"-https://example.com", false},
      {" https://example.com", false},
      {"https://exa mple.com", false},
      {"https://example.com\t", false},
      {"https://example.com\n--help", false},
      {"https://example.com\r", false},
      {std::string("https://example.com\0x", 21), false},
      {"https://example.com\x7f", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.url);
    EXPECT_EQ(Application::IsOpenableURL(c.url), c.accepted);
  }
}

// One address fails on its scheme and the other on its space, and each must leave its own log
// line.
TEST_F(ApplicationTest, RefusedUrlIsLoggedAndNeverReachesTheOpener) {
  FakeOpener opener;
  Application::SetUrlOpener(opener.path());
  LogCapture log;
  EXPECT_FALSE(Application::OpenURL("file:///etc/passwd"));
  EXPECT_FALSE(Application::OpenURL("https://a b"));
  EXPECT_EQ(log.CountContaining("OpenURL refused"), 2);
  // Comes before the file check: with no opener running, a missing argv cannot just mean that the
  // script is late.
  EXPECT_EQ(Application::ReapOpeners(), 0);
  EXPECT_FALSE(opener.Ran());
}

// The address uses ${IFS} where a shell command would have a space, since a real space would be
// refused before the opener is reached. Comparing with a one-element list shows both that nothing
// was split and that nothing was expanded.
TEST_F(ApplicationTest, OpenerGetsTheAddressAsOneUntouchedArgument) {
  FakeOpener opener;
  Application::SetUrlOpener(opener.path());
  // A shell would run these substitutions and split at ';' and '|'.
  const std::string url = "https://example.com/?a=1&b=$(touch${IFS}pwned);`touch${IFS}pwned2`|x'\"*";
  ASSERT_TRUE(Application::OpenURL(url));
  EXPECT_EQ(opener.Arguments(), std::vector<std::string>{url});
  // The script works in its own directory, so a substitution run there would leave its file here.
  EXPECT_FALSE(std::filesystem::exists(opener.dir() / "pwned"));
  EXPECT_FALSE(std::filesystem::exists(opener.dir() / "pwned2"));
  // Reaped: no child of ours is left, zombie or not.
  EXPECT_EQ(waitpid(-1, nullptr, WNOHANG), -1);
  // With WNOHANG, waitpid gives 0 while a child is still running and a process id for a finished
  // one, so ECHILD is the answer that proves there is none.
  EXPECT_EQ(errno, ECHILD);
}

// The application's own choice comes before BUSWAY_URL_OPENER, which comes before xdg-open.
TEST_F(ApplicationTest, OpenerChoice) {
  FakeOpener opener;
  {
    // Unsets the variable for this block, so a value in the developer's own environment cannot
    // change the default being tested.
    ScopedEnv env("BUSWAY_URL_OPENER", std::nullopt);
    EXPECT_EQ(Application::UrlOpener(), "xdg-open");
  }
  ScopedEnv env("BUSWAY_URL_OPENER", opener.path());
  EXPECT_EQ(Application::UrlOpener(), opener.path());
  ASSERT_TRUE(Application::OpenURL("market://details?id=com.busway.game"));
  EXPECT_EQ(opener.Arguments(), std::vector<std::string>{"market://details?id=com.busway.game"});

  Application::SetUrlOpener("/opener/set/by/the/app");
  EXPECT_EQ(Application::UrlOpener(), "/opener/set/by/the/app");
  Application::SetUrlOpener("");
  EXPECT_EQ(Application::UrlOpener(), opener.path());
}

// The failure to start is known by the time OpenURL returns, so the caller gets false at once, and
// no child process is left to reap.
TEST_F(ApplicationTest, MissingOpenerIsLoggedNotThrown) {
  Application::SetUrlOpener("/nonexistent/busway-opener");
  LogCapture log;
  EXPECT_FALSE(Application::OpenURL("https://example.com"));
  EXPECT_TRUE(log.Contains(LogLevel::Error, "cannot start /nonexistent/busway-opener"));
  EXPECT_EQ(Application::ReapOpeners(), 0);
}

TEST_F(ApplicationTest, SettingsStartAtPlatformDefaults) {
  EXPECT_FALSE(Application::QuitRequested());
  EXPECT_EQ(Application::TargetFrameRate(), -1);
  EXPECT_EQ(Application::ScreenSleepTimeout(), SleepTimeout::SystemSetting);
  EXPECT_EQ(Application::Identifier(), "com.busway.game");
  EXPECT_EQ(Application::Platform(), "Linux");
  EXPECT_FALSE(Application::isMobilePlatform());

  // Only records a request, which is why the test can carry on and read it back.
  Application::Quit();
  Application::SetTargetFrameRate(60);
  Application::SetScreenSleepTimeout(SleepTimeout::NeverSleep);
  Application::SetIdentifier("com.example.bus");
  EXPECT_TRUE(Application::QuitRequested());
  EXPECT_EQ(Application::TargetFrameRate(), 60);
  // Compared with the bare number so that the numeric value of NeverSleep is pinned as well as the
  // round trip.
  EXPECT_EQ(Application::ScreenSleepTimeout(), -1);
  EXPECT_EQ(Application::Identifier(), "com.example.bus");
}

TEST_F(ApplicationTest, MemorySizeFromMeminfo) {
  struct Case {
    const char* text;
    int mb;
  };
  // Kilobytes are divided by 1024 and rounded down: 16318480 / 1024 gives 15936, and 1023 gives 0.
  // The entry may stand on a later line but its name must match from the line's start, so
  // XMemTotal does not count. A missing entry or number also gives 0.
  const Case cases[] = {
      {"MemTotal:       16318480 kB\nMemFree:         1234 kB\n", 15936},
      {"MemFree:         1234 kB\nMemTotal:        2097152 kB\n", 2048},
      {"MemTotal:        1023 kB", 0},
      {"MemFree:         1234 kB\n", 0},
      {"MemTotal: kB\n", 0},
      {"XMemTotal:  4096 kB\n", 0},
      {"", 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(Application::ParseMemTotalMB(c.text), c.mb);
  }
  // The amount depends on the machine running the test, so it can only be checked for being
  // positive.
  EXPECT_GT(Application::SystemMemorySizeMB(), 0);
}

// With opening off, an acceptable address still returns true, so callers behave as if it had
// opened, and the address is kept for tests to read.
TEST_F(ApplicationTest, WithOpeningOffAddressesAreRecordedAndNoOpenerStarts) {
  FakeOpener opener;
  Application::SetUrlOpener(opener.path());
  Application::SetUrlOpeningEnabled(false);
  LogCapture log;
  EXPECT_TRUE(Application::OpenURL("https://example.com/rate"));
  EXPECT_FALSE(Application::OpenURL("file:///etc/passwd"));  // refused ones are not recorded
  EXPECT_EQ(Application::OpenedURLs(), std::vector<std::string>{"https://example.com/rate"});
  EXPECT_EQ(Application::ReapOpeners(), 0);
  EXPECT_FALSE(opener.Ran());
  // Once a second world is made, the static calls answer for it, even though the fixture's world
  // is still alive.
  World next;  // the next run's world records nothing yet
  EXPECT_TRUE(Application::OpenedURLs().empty());
}

TEST_F(ApplicationTest, MemoryOverrideBeatsTheEnvironmentWhichBeatsMeminfo) {
  {
    testing::ScopedEnv env("BUSWAY_MEMORY_MB", "3072");
    EXPECT_EQ(Application::SystemMemorySizeMB(), 3072);
    Application::SetSystemMemoryOverrideMB(6144);
    EXPECT_EQ(Application::SystemMemorySizeMB(), 6144);
    // Zero means no override, so the value from the environment counts again.
    Application::SetSystemMemoryOverrideMB(0);
    EXPECT_EQ(Application::SystemMemorySizeMB(), 3072);
  }
  // The earlier variable went with its block. A value that is not a number is passed over with a
  // warning and the machine's own memory is measured.
  testing::ScopedEnv bad("BUSWAY_MEMORY_MB", "lots");
  LogCapture log;
  EXPECT_GT(Application::SystemMemorySizeMB(), 0);  // measured instead
  EXPECT_TRUE(log.Contains(LogLevel::Warning, "BUSWAY_MEMORY_MB"));
}

}  // namespace
}  // namespace engine
