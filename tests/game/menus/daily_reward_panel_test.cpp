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
