// Where the data folder is, by flag and environment, and that it is made on first use.
#include "engine/platform/data_folder.h"

#include <gtest/gtest.h>

#include <regex>

#include "engine/core/log.h"
#include "engine/core/world.h"
#include "engine/platform/application.h"
#include "platform_test_support.h"

namespace engine {
namespace {

using testing::ReadText;
using testing::ScopedEnv;
using testing::TempDir;

// Checks where the data folder ends up and when it comes into being. Two inputs feed the choice:
// an override held by the current World, and environment variables that ScopedEnv replaces for one
// scope and then puts back. Resolve is tested for the path alone, Path for creating the directory
// as well, and the log file and PersistentDataPath must land in that same folder. The World must
// exist before an override is set.
TEST(DataFolder, ResolutionOrder) {
  World world;  // the override is this world's
  using Opt = std::optional<std::string>;
  struct Case {
    const char* name;
    Opt override, buswayDir, xdg, home;
    std::string expected;
  };
  const std::string cwd = std::filesystem::current_path().string();
  const Case cases[] = {
      {"flag wins", "/flag/dir", "/env/dir", "/xdg", "/home/p", "/flag/dir"},
      {"then BUSWAY_DATA_DIR", {}, "/env/dir", "/xdg", "/home/p", "/env/dir"},
      {"then XDG_DATA_HOME", {}, {}, "/xdg", "/home/p", "/xdg/busway"},
      {"empty BUSWAY_DATA_DIR is unset", {}, "", "/xdg", "/home/p", "/xdg/busway"},
      {"relative XDG_DATA_HOME is ignored", {}, {}, "rel/xdg", "/home/p", "/home/p/.local/share/busway"},
      {"empty XDG_DATA_HOME is unset", {}, {}, "", "/home/p", "/home/p/.local/share/busway"},
      {"then HOME", {}, {}, {}, "/home/p", "/home/p/.local/share/busway"},
      {"relative BUSWAY_DATA_DIR is made absolute", {}, "rel/data", {}, "/home/p", cwd + "/rel/data"},
      {"relative flag is made absolute", "./flagrel", {}, {}, "/home/p", cwd + "/flagrel"},
      {"trailing slashes and dots tidied", {}, "/env//dir/./", {}, "/home/p", "/env/dir/"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // A nullopt unsets the variable, so the real environment cannot leak into a row, while ""
    // leaves it set but empty.
    ScopedEnv busway("BUSWAY_DATA_DIR", c.buswayDir);
    ScopedEnv xdg("XDG_DATA_HOME", c.xdg);
    ScopedEnv home("HOME", c.home);
    // A row without a flag passes an empty path, which clears the override left by the row before;
    // otherwise "/flag/dir" would win every later row.
    DataFolder::SetOverride(c.override ? std::filesystem::path(*c.override) : std::filesystem::path());
    // Compared as strings because path equality would let a doubled slash pass.
    EXPECT_EQ(DataFolder::Resolve().string(), c.expected);
  }
  DataFolder::SetOverride({});
  EXPECT_FALSE(DataFolder::Override().has_value());
}

TEST(DataFolder, MadeOnFirstUseAndHoldsTheLog) {
  TempDir dir;
  // Neither "a" nor "b" exists yet, so the parents must be created too.
  auto folder = dir / "a" / "b" / "busway";
  ScopedEnv busway("BUSWAY_DATA_DIR", folder.string());
  World world;  // no override
  EXPECT_FALSE(std::filesystem::exists(folder));
  EXPECT_EQ(DataFolder::Path(), folder);
  EXPECT_TRUE(std::filesystem::is_directory(folder));
  EXPECT_EQ(Application::PersistentDataPath(), folder.string());

  // Removed while running: the next use makes it again.
  std::filesystem::remove_all(dir / "a");
  EXPECT_TRUE(std::filesystem::is_directory(DataFolder::Path()));

  auto logFile = OpenDataFolderLog();
  EXPECT_EQ(logFile, folder / "busway.log");
  {
    LogCapture quiet;
    Log::Info("written to the data folder log");
  }
  Log::SetFile({});
  // Each line starts with the local time, to the millisecond.
  const std::string text = ReadText(logFile);
  EXPECT_TRUE(std::regex_search(text, std::regex(R"(^\d{4}-\d\d-\d\d \d\d:\d\d:\d\d\.\d{3} \[info\] written to the data folder log\n$)")))
      << text;
}

TEST(DataFolder, FolderThatCannotBeMadeIsLogged) {
  TempDir dir;
  World world;
  testing::WriteText(dir / "file", "x");
  // A regular file as parent makes creation fail even for root, which permission bits would not.
  DataFolder::SetOverride(dir / "file" / "busway");
  LogCapture log;
  DataFolder::Path();
  EXPECT_TRUE(log.Contains(LogLevel::Error, "Cannot create the data folder"));
}

}  // namespace
}  // namespace engine
