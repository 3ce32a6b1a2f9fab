// The unlock operations: what each changes in the save record and the file, the preference keys,
// and what happens without a record or when the save fails.
#include "game/core/helper.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>

#include "engine/core/log.h"
#include "engine/core/world.h"
#include "engine/platform/data_folder.h"
#include "engine/platform/player_prefs.h"
#include "game/boot.h"
#include "game/core/game_manager.h"
#include "game/core/save_data.h"
#include "game/core/zrk_save_load.h"
#include "tests/engine/platform/platform_test_support.h"

namespace game {
namespace {

using engine::LogLevel;
using engine::PlayerPrefs;

// Starts each test from a partly played record that exists only in memory. No save file is there
// until an unlock operation writes one, so a value seen through Reloaded() has really been on
// disk.
class HelperTest : public ::testing::Test {
 protected:
  void SetUp() override {
    game::ResetProcessState();
    game::BootOptions boot;  // the save file's folder and nothing else
    boot.dataFolder = dir_.path();
    boot.services = false;
    game::BootWorld(world_, boot);
    SaveData::SetInstance(std::make_unique<SaveData>());
    SaveData& d = *SaveData::Instance();
    d.CityLevel = 4;
    d.HighWayLevel = 2;
    d.Cleared_CityLevel = 3;
    d.Cleared_HighWayLevel = 1;
    d.players = {{"City Bus", false}, {"Coach", true}, {"Double Decker", true}};
    Helper::SetRemoveAdvertisements([this] { ++adsRemoved_; });
  }
  void TearDown() override { game::ResetProcessState(); }

  // The record and keys as the next run reads them from disk.
  SaveData Reloaded() {
    // A blank record goes in first so that nothing unlocked in memory can pass for loaded data. If
    // no file had been written, the load would start a new game and CityLevel would read 1, not
    // the 4 or 20 the tests expect.
    SaveData::SetInstance(std::make_unique<SaveData>());
    ZRK_SaveLoad::LoadProgress();
    PlayerPrefs::Reload();
    return *SaveData::Instance();
  }
  // An unset key and a stored 0 both read as 0 here, so tests that need a key to be absent ask
  // HasKey instead.
  static int Key(const std::string& key) { return PlayerPrefs::GetInt(key, 0); }

  engine::testing::TempDir dir_;
  engine::World world_;  // after dir_: the run ends before its folder goes
  int adsRemoved_ = 0;
};

TEST_F(HelperTest, KeysAreTheFixedNames) {
  // Preferences are found by these strings, so a changed one would no longer find unlocks stored
  // under the old name. The member for players is spelled in the singular, its value in the
  // plural.
  EXPECT_EQ(Helper::UnlockAllLevels_str, "UnlockAllLevels");
  EXPECT_EQ(Helper::UnlockAllPlayer_str, "UnlockAllPlayers");
  EXPECT_EQ(Helper::UnlockAllEverything_str, "UnlockEverything");
}

TEST_F(HelperTest, UnlockAllLevelsOpensEveryModeAndKeepsTheClearedCounts) {
  Helper::UnlockAllLevels();
  const SaveData d = Reloaded();
  EXPECT_EQ(d.CityLevel, 20);  // totalLevelsCount before the level selection has run
  EXPECT_EQ(d.HighWayLevel, 20);
  EXPECT_EQ(d.OffRoadLevel, 20);
  EXPECT_EQ(d.Cleared_CityLevel, 3);
  EXPECT_EQ(d.Cleared_HighWayLevel, 1);
  EXPECT_EQ(d.Cleared_OffRoadLevel, 0);
  // Coach was locked in SetUp and has to stay so: opening levels touches neither buses nor ads.
  EXPECT_TRUE(d.players[1].Locked);
  EXPECT_FALSE(d.RemoveAds);
  EXPECT_EQ(Key("UnlockAllLevels"), 1);
  EXPECT_FALSE(PlayerPrefs::HasKey("UnlockAllPlayers"));
  EXPECT_FALSE(PlayerPrefs::HasKey("UnlockEverything"));
  EXPECT_EQ(adsRemoved_, 0);
}

TEST_F(HelperTest, UnlockAllLevelsUsesTheCurrentLevelCount) {
  // Any count other than the starting 20 shows that the operation reads the variable when it runs;
  // OffRoadLevel goes from its default 1 to 15.
  GameManager::totalLevelsCount = 15;
  Helper::UnlockAllLevels();
  EXPECT_EQ(Reloaded().OffRoadLevel, 15);
}

TEST_F(HelperTest, UnlockAllPlayersOpensEveryBus) {
  Helper::UnlockAllPlayers();
  const SaveData d = Reloaded();
  // Checked with ASSERT because the loop below would pass over an empty list without testing
  // anything.
  ASSERT_EQ(d.players.size(), 3u);
  for (const auto& p : d.players) EXPECT_FALSE(p.Locked) << p.Name;
  EXPECT_EQ(d.CityLevel, 4);
  EXPECT_EQ(Key("UnlockAllPlayers"), 1);
  EXPECT_FALSE(PlayerPrefs::HasKey("UnlockAllLevels"));
}

TEST_F(HelperTest, UnlockAllPlayersWithNoBusesYetStillSavesAndSetsTheKey) {
  SaveData::Instance()->players.clear();
  Helper::UnlockAllPlayers();
  // Has to come before Reloaded(): loading creates a new save file when none exists, so afterwards
  // this check would prove nothing.
  EXPECT_TRUE(std::filesystem::exists(ZRK_SaveLoad::GetSavePath()));
  const SaveData d = Reloaded();
  EXPECT_TRUE(d.players.empty());
  EXPECT_EQ(d.CityLevel, 4);
  EXPECT_EQ(Key("UnlockAllPlayers"), 1);
}

TEST_F(HelperTest, UnlockEverythingOpensAllRemovesAdsAndHidesTheBanner) {
  Helper::UnlockEverything();
  EXPECT_EQ(adsRemoved_, 1);
  const SaveData d = Reloaded();
  EXPECT_EQ(d.CityLevel, 20);
  EXPECT_EQ(d.HighWayLevel, 20);
  EXPECT_EQ(d.OffRoadLevel, 20);
  EXPECT_EQ(d.Cleared_CityLevel, 3);
  for (const auto& p : d.players) EXPECT_FALSE(p.Locked) << p.Name;
  EXPECT_TRUE(d.RemoveAds);
  EXPECT_EQ(Key("UnlockEverything"), 1);
  // The level's check that everything is open holds while CityLevel <= totalLevelsCount.
  EXPECT_LE(d.CityLevel, GameManager::totalLevelsCount);
}

TEST_F(HelperTest, AProgressResetKeepsTheKeys) {
  Helper::UnlockEverything();
  // Removes the save file but not the preferences, which are stored apart from it. The reload then
  // finds no file and creates a default record, hence CityLevel 1 beside a key that is still 1.
  ZRK_SaveLoad::DeleteProgress();
  const SaveData d = Reloaded();
  EXPECT_EQ(d.CityLevel, 1);
  EXPECT_EQ(Key("UnlockEverything"), 1);
}

TEST_F(HelperTest, AFailedSaveLeavesTheKeyUnsetSoTheOfferStays) {
  // A folder where the save file should be: the replace cannot happen.
  std::filesystem::create_directory(ZRK_SaveLoad::GetSavePath());
  // All three operations run against the same blocked path, so each has its own failed save and
  // must leave its own key alone.
  engine::LogCapture log;
  Helper::UnlockAllLevels();
  Helper::UnlockAllPlayers();
  Helper::UnlockEverything();
  EXPECT_TRUE(log.Contains(LogLevel::Error, "\"UnlockAllLevels\" is left unset"));
  EXPECT_TRUE(log.Contains(LogLevel::Error, "\"UnlockEverything\" is left unset"));
  // Drops the values held in memory, so the HasKey checks tell what the next run would find
  // stored.
  PlayerPrefs::Reload();
  EXPECT_FALSE(PlayerPrefs::HasKey("UnlockAllLevels"));
  EXPECT_FALSE(PlayerPrefs::HasKey("UnlockAllPlayers"));
  EXPECT_FALSE(PlayerPrefs::HasKey("UnlockEverything"));
  // The run goes on unlocked in memory.
  EXPECT_EQ(SaveData::Instance()->CityLevel, 20);
  EXPECT_TRUE(SaveData::Instance()->RemoveAds);
}

TEST_F(HelperTest, WithoutASaveRecordNothingIsUnlocked) {
  SaveData::SetInstance(nullptr);
  engine::LogCapture log;
  Helper::UnlockAllLevels();
  Helper::UnlockAllPlayers();
  Helper::UnlockEverything();
  // One error for each operation. Each gives up before any side effect: no call to the ads hook,
  // no file and no key.
  EXPECT_EQ(log.Count(LogLevel::Error), 3);
  EXPECT_EQ(adsRemoved_, 0);
  EXPECT_FALSE(std::filesystem::exists(ZRK_SaveLoad::GetSavePath()));
  EXPECT_FALSE(PlayerPrefs::HasKey("UnlockAllLevels"));
  EXPECT_FALSE(PlayerPrefs::HasKey("UnlockEverything"));
}

TEST_F(HelperTest, WithoutTheAdsModuleUnlockEverythingStillWorks) {
  // Leaves the ads hook empty; calling an empty std::function would throw, so the unlock has to
  // test it first and still save and set its key.
  Helper::SetRemoveAdvertisements(nullptr);
  Helper::UnlockEverything();
  EXPECT_TRUE(Reloaded().RemoveAds);
  EXPECT_EQ(Key("UnlockEverything"), 1);
}

}  // namespace
}  // namespace game
