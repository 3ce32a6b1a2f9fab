// The main menu's daily-reward panel: opens when due, pays once, saves.
#include "game/menus/daily_reward_panel.h"
#include "tests/game/menus/menus_test_support.h"

namespace menus_test {
namespace {

using DailyPanelTest = MenusTest;
using namespace std::chrono_literals;

TEST_F(DailyPanelTest, OpensWhenDueAndAQuickDoubleClaimPaysOnce) {
  SetProgress([](game::SaveData& s) { s.Coins = 7; });
  Load("MainMenu");
  Frames(1);
  ASSERT_TRUE(Active("Canvas/DailyReward"));
  EXPECT_EQ(TextAt("Canvas/DailyReward/Window/Prize"), "+100 coins");
  EXPECT_EQ(TextAt("Canvas/DailyReward/Window/Day_7/Text"), "Day 7\n1000");
  auto& panel = Controller<game::DailyRewardPanel>("MainMenu");
  Click("Canvas/DailyReward/Window/Claim_Btn");
  panel.Claim();  // a second press in the same frame
  Frames(1);
  EXPECT_FALSE(Active("Canvas/DailyReward"));
  EXPECT_EQ(SaveFile()["Coins"], 107);
  EXPECT_EQ(TextAt("Canvas/CoinsBadge/Coins"), "107");
  // Back to the menu the same day: nothing is due, the panel stays shut.
  Load("MainMenu");
  Frames(1);
  EXPECT_FALSE(Active("Canvas/DailyReward"));
  // The next day climbs the ladder.
  engine::daily::Clock::Advance(24h);
  Load("MainMenu");
  Frames(1);
  ASSERT_TRUE(Active("Canvas/DailyReward"));
  EXPECT_EQ(TextAt("Canvas/DailyReward/Window/Prize"), "+150 coins");
  Click("Canvas/DailyReward/Window/Claim_Btn");
  EXPECT_EQ(SaveFile()["Coins"], 257);
}

// The claim was recorded before the coins were saved: a kill at the coin save (or a save held
// back) left the day claimed and the coins unpaid. Now the coins land first; a kill inside either
// write leaves at worst a day to claim again, never a claim without its coins.
TEST_F(DailyPanelTest, AKillInsideEitherWriteOfAClaimNeverLosesThePrize) {
  const auto claimFile = dir_.path() / "daily_reward.json";
  int inside = 0;
  for (int round = 0; round < 16; ++round) {
    SCOPED_TRACE(round);
    std::filesystem::remove(claimFile);
    SetProgress([](game::SaveData& s) { s.Coins = 7; });
    Load("MainMenu");
    Frames(1);
    ASSERT_TRUE(Active("Canvas/DailyReward"));
    auto& panel = Controller<game::DailyRewardPanel>("MainMenu");
    const auto killed = engine::testing::KillInsideWrite(dir_.path(), 1 + round % 2, [&] { panel.Claim(); });
    inside += killed.killed && killed.leftTemporary;
    for (const auto& e : std::filesystem::directory_iterator(dir_.path()))
      if (engine::testing::IsWriteTemporary(e.path().filename().string())) std::filesystem::remove(e.path());
    const bool claimed = std::filesystem::exists(claimFile);
    const bool paid = SaveFile()["Coins"] == 107;
    EXPECT_TRUE(paid || !claimed) << "the day was claimed but its coins were not saved";
    EXPECT_TRUE(paid || SaveFile()["Coins"] == 7);
    game::SaveData::SetInstance(nullptr);
    game::GameManager::Instance().Initialized = false;
  }
  EXPECT_GT(inside, 0) << "no kill landed inside a write";
}

TEST_F(DailyPanelTest, AClaimWhoseCoinsCannotBeSavedIsNotRecorded) {
  SetProgress([](game::SaveData& s) { s.Coins = 7; });
  Load("MainMenu");
  Frames(1);
  ASSERT_TRUE(Active("Canvas/DailyReward"));
  // The save file turned into a folder: the coin save fails, so the claim must stay open.
  std::filesystem::remove(dir_.path() / "SavedGame.json");
  std::filesystem::create_directory(dir_.path() / "SavedGame.json");
  std::filesystem::create_directory(dir_.path() / "SavedGame.json" / "inside");
  engine::LogCapture log;
  Click("Canvas/DailyReward/Window/Claim_Btn");
  EXPECT_TRUE(log.Contains(engine::LogLevel::Error, "the claim is not recorded, so it can be made again"));
  EXPECT_FALSE(std::filesystem::exists(dir_.path() / "daily_reward.json"));
  EXPECT_EQ(game::SaveData::Instance()->Coins, 7);
  std::filesystem::remove_all(dir_.path() / "SavedGame.json");
  Load("MainMenu");
  Frames(1);
  EXPECT_TRUE(Active("Canvas/DailyReward"));
}

TEST_F(DailyPanelTest, LaterClosesWithoutPayingAndTheOfferComesBack) {
  Load("MainMenu");
  Frames(1);
  Click("Canvas/DailyReward/Window/Later_Btn");
  EXPECT_FALSE(Active("Canvas/DailyReward"));
  EXPECT_EQ(SaveFile()["Coins"], 0);
  Load("MainMenu");
  Frames(1);
  EXPECT_TRUE(Active("Canvas/DailyReward"));
}

TEST_F(DailyPanelTest, ClaimSaturatesTheBalance) {
  SetProgress([](game::SaveData& s) { s.Coins = 2147483600; });
  Load("MainMenu");
  Frames(1);
  Click("Canvas/DailyReward/Window/Claim_Btn");
  EXPECT_EQ(SaveFile()["Coins"], 2147483647);
}

}  // namespace
}  // namespace menus_test
