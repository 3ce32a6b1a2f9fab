// The preference store persists every change, and keeps what it can of a damaged file.
#include "engine/platform/player_prefs.h"

#include <gtest/gtest.h>

#include "engine/core/log.h"
#include "engine/core/world.h"
#include "engine/platform/data_folder.h"
#include "platform_test_support.h"

namespace engine {
namespace {

using testing::ReadText;
using testing::TempDir;
using testing::WriteText;

class PlayerPrefsTest : public ::testing::Test {
 protected:
  void SetUp() override { DataFolder::SetOverride(dir_.path()); }
  TempDir dir_;
  World world_;  // the store and its data folder are this world's
};

TEST_F(PlayerPrefsTest, EveryChangeSurvivesAReload) {
  EXPECT_FALSE(PlayerPrefs::HasKey("IsFirsttime"));
  EXPECT_EQ(PlayerPrefs::GetInt("IsFirsttime"), 0);
  EXPECT_EQ(PlayerPrefs::GetInt("IsFirsttime", 42), 42);

  PlayerPrefs::SetInt("IsFirsttime", 1);
  PlayerPrefs::SetInt("SHOW_GARAGE", -7);
  PlayerPrefs::SetInt("UnlockEverything", 2147483647);
  PlayerPrefs::Reload();  // no Save() in between: SetInt wrote through
  EXPECT_TRUE(PlayerPrefs::HasKey("IsFirsttime"));
  EXPECT_EQ(PlayerPrefs::GetInt("IsFirsttime"), 1);
  EXPECT_EQ(PlayerPrefs::GetInt("SHOW_GARAGE"), -7);
  EXPECT_EQ(PlayerPrefs::GetInt("UnlockEverything"), 2147483647);

  PlayerPrefs::DeleteKey("SHOW_GARAGE");
  PlayerPrefs::Reload();
  EXPECT_FALSE(PlayerPrefs::HasKey("SHOW_GARAGE"));
  EXPECT_EQ(PlayerPrefs::GetInt("IsFirsttime"), 1);

  PlayerPrefs::DeleteAll();
  PlayerPrefs::Reload();
  EXPECT_FALSE(PlayerPrefs::HasKey("IsFirsttime"));
  EXPECT_TRUE(std::filesystem::exists(dir_ / "prefs.json"));
}

TEST_F(PlayerPrefsTest, DamagedFileReadsAsEmptyAndLogsAnError) {
  struct Case {
    const char* name;
    std::string text;
  };
  const Case cases[] = {
      {"not JSON", "{\"UnlockAllLevels\": 1"},
      {"not an object", "[1, 2]"},
      {"string value", "{\"UnlockAllLevels\": \"1\"}"},
      {"fraction", "{\"UnlockAllLevels\": 1.5}"},
      {"beyond int", "{\"UnlockAllLevels\": 4294967296}"},
      {"nested", "{\"UnlockAllLevels\": {\"a\": 1}}"},
      {"too deep", std::string(100, '[') + std::string(100, ']')},
      {"too big", "{\"UnlockAllLevels\": 1}" + std::string(2 << 20, ' ')},
      {"empty", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    WriteText(dir_ / "prefs.json", c.text);
    LogCapture log;
    PlayerPrefs::Reload();
    EXPECT_FALSE(PlayerPrefs::HasKey("UnlockAllLevels"));
    EXPECT_TRUE(log.Contains(LogLevel::Error, "prefs.json")) << c.name;
    // The store still works, and the next change replaces the damaged file with a sound one.
    PlayerPrefs::SetInt("UnlockAllPlayers", 1);
    PlayerPrefs::Reload();
    EXPECT_EQ(PlayerPrefs::GetInt("UnlockAllPlayers"), 1);
  }
}

TEST_F(PlayerPrefsTest, OneBadValueCostsOnlyItsKeyAndTheFileIsKeptUntilAChange) {
  const std::string damaged = R"({"IsFirsttime": 1, "Bad\nkey": "x", "SHOW_GARAGE": 1.5, "UnlockAllLevels": 1})";
  WriteText(dir_ / "prefs.json", damaged);
  LogCapture log;
  PlayerPrefs::Reload();
  EXPECT_EQ(PlayerPrefs::GetInt("IsFirsttime"), 1);
  EXPECT_EQ(PlayerPrefs::GetInt("UnlockAllLevels"), 1);
  EXPECT_FALSE(PlayerPrefs::HasKey("SHOW_GARAGE"));
  EXPECT_EQ(log.Count(LogLevel::Error), 2);
  EXPECT_TRUE(log.Contains(LogLevel::Error, "\"SHOW_GARAGE\" is not an integer (1.5)"));
  // A copy of the damaged file is kept, once however often it is read.
  EXPECT_EQ(ReadText(dir_ / "prefs.json.corrupt-1"), damaged);
  PlayerPrefs::Reload();
  EXPECT_FALSE(std::filesystem::exists(dir_ / "prefs.json.corrupt-2"));

  // Nothing changed: an exit's Save() leaves the file as it is, setting a value it holds too.
  EXPECT_TRUE(PlayerPrefs::Save());
  PlayerPrefs::SetInt("IsFirsttime", 1);
  EXPECT_EQ(ReadText(dir_ / "prefs.json"), damaged);
  // A change writes the good keys and the new one.
  PlayerPrefs::SetInt("UnlockAllPlayers", 1);
  PlayerPrefs::Reload();
  EXPECT_EQ(PlayerPrefs::GetInt("IsFirsttime"), 1);
  EXPECT_EQ(PlayerPrefs::GetInt("UnlockAllLevels"), 1);
  EXPECT_EQ(PlayerPrefs::GetInt("UnlockAllPlayers"), 1);
  EXPECT_EQ(ReadText(dir_ / "prefs.json").find("SHOW_GARAGE"), std::string::npos);
}

TEST_F(PlayerPrefsTest, NothingIsWrittenWhileNothingChanged) {
  EXPECT_TRUE(PlayerPrefs::Save());
  PlayerPrefs::DeleteAll();
  PlayerPrefs::DeleteKey("IsFirsttime");
  EXPECT_FALSE(std::filesystem::exists(dir_ / "prefs.json"));
}

TEST_F(PlayerPrefsTest, FollowsTheDataFolder) {
  PlayerPrefs::SetInt("IsFirsttime", 1);
  TempDir other;
  DataFolder::SetOverride(other.path());
  EXPECT_FALSE(PlayerPrefs::HasKey("IsFirsttime"));
  PlayerPrefs::SetInt("IsFirsttime", 5);
  DataFolder::SetOverride(dir_.path());
  EXPECT_EQ(PlayerPrefs::GetInt("IsFirsttime"), 1);
}

TEST_F(PlayerPrefsTest, UnwritableStoreLogsAndKeepsValuesInMemory) {
  PlayerPrefs::SetInt("IsFirsttime", 1);
  // A regular file where the data folder should be: fails for root as well.
  WriteText(dir_ / "blocked", "x");
  DataFolder::SetOverride(dir_ / "blocked");
  LogCapture log;
  PlayerPrefs::SetInt("SHOW_GARAGE", 1);
  EXPECT_TRUE(log.Contains(LogLevel::Error, "Cannot save preferences"));
  EXPECT_FALSE(PlayerPrefs::Save());
  EXPECT_EQ(PlayerPrefs::GetInt("SHOW_GARAGE"), 1);
  EXPECT_EQ(ReadText(dir_ / "blocked"), "x");
}

TEST_F(PlayerPrefsTest, ANulAndWhatFollowsItCostNoKey) {
  WriteText(dir_ / "prefs.json", std::string("{\"IsFirsttime\": 1, \"SHOW_GARAGE\": 1}") + '\0' + std::string(20, '['));
  PlayerPrefs::Reload();
  EXPECT_EQ(PlayerPrefs::GetInt("IsFirsttime"), 1);
  EXPECT_EQ(PlayerPrefs::GetInt("SHOW_GARAGE"), 1);
}

// The consent's write and the others: a kill inside the write leaves the old store or the new,
// whole, never an empty or half file.
TEST_F(PlayerPrefsTest, AKillInsideAWriteLeavesTheOldOrTheNewStore) {
  PlayerPrefs::SetInt("SHOW_GARAGE", 1);
  PlayerPrefs::SetInt("UnlockAllLevels", 1);
  int inside = 0;
  for (int round = 0; round < 20; ++round) {
    SCOPED_TRACE(round);
    const auto killed = testing::KillInsideWrite(dir_.path(), 1, [&] { PlayerPrefs::SetInt("IsFirsttime", 100 + round); });
    inside += killed.killed && killed.leftTemporary;
    LogCapture log;
    PlayerPrefs::Reload();
    EXPECT_EQ(log.Count(LogLevel::Error), 0);
    EXPECT_EQ(PlayerPrefs::GetInt("SHOW_GARAGE"), 1);
    EXPECT_EQ(PlayerPrefs::GetInt("UnlockAllLevels"), 1);
    const int first = PlayerPrefs::GetInt("IsFirsttime", -1);
    EXPECT_TRUE(first == 100 + round || first == -1 || first == 99 + round) << first;
    // The next start clears what the killed writer left.
    PlayerPrefs::Reload();
    for (const auto& e : std::filesystem::directory_iterator(dir_.path()))
      EXPECT_FALSE(testing::IsWriteTemporary(e.path().filename().string())) << e.path();
    PlayerPrefs::SetInt("IsFirsttime", 100 + round);
  }
  EXPECT_GT(inside, 0) << "no kill landed inside a write";
}

}  // namespace
}  // namespace engine
