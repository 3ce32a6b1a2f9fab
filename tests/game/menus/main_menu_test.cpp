// The main menu through its real scene: buttons, events, the back key and the store links.
#include "engine/sdk/ads/network.h"
#include "game/core/helper.h"
#include "game/menus/zrk_main_menu.h"
#include "tests/game/menus/menus_test_support.h"

namespace menus_test {
namespace {

// Drives the real menu scene by clicking its buttons, then checks what a player would see and what
// reached the save file, the preferences and the log. Starting progress has to be saved before
// LoadMenu, so that the scene comes up with it.
class MainMenuTest : public MenusTest {
 protected:
  // The menu with today's daily reward already claimed, so its panel stays shut.
  void LoadMenu() {
    // The claim carries the fixture's own clock time in whole seconds, so it falls on the same day
    // and nothing is due. The stream is a temporary that closes at the end of this statement, so
    // the file is complete before the scene loads.
    std::ofstream(dir_.path() / "daily_reward.json")
        << "{\"lastClaim\": " << std::chrono::duration_cast<std::chrono::seconds>(
                                     engine::daily::Clock::Now().time_since_epoch()).count()
        << ", \"rung\": 0}";
    Load("MainMenu");
    Frames(1);
  }
  bool BannerVisible() {
    // A banner that is visible but still loading does not count, so a test must let the load
    // latency pass before expecting true.
    for (const auto& b : engine::ads::Network::Banners())
      if (b.visible && b.loaded) return true;
    return false;
  }
};

TEST_F(MainMenuTest, StartHidesThePanelsShowsTheCoinsAndReportsTheVisit) {
  SetProgress([](game::SaveData& s) { s.Coins = 250; });
  LoadMenu();
  EXPECT_FALSE(Active("Canvas/HelpScreen"));
  EXPECT_FALSE(Active("Canvas/ExitDialogue"));
  EXPECT_FALSE(Active("Canvas/ResetDialogue"));
  EXPECT_FALSE(Active("Canvas/DailyReward"));
  EXPECT_EQ(TextAt("Canvas/CoinsBadge/Coins"), "250");
  EXPECT_EQ(EventCount("main_menu_started"), 1);
  EXPECT_EQ(world().time().timeScale, 1);
}

TEST_F(MainMenuTest, GiveCoinsShowsTheNewTotalNextFrameAndSavesIt) {
  SetProgress([](game::SaveData& s) { s.Coins = 100; });
  LoadMenu();
  Controller<game::ZRK_MainMenu>("MainMenu").GiveCoins(500);
  Frames(1);
  EXPECT_EQ(TextAt("Canvas/CoinsBadge/Coins"), "600");
  EXPECT_EQ(SaveFile()["Coins"], 600);
}

TEST_F(MainMenuTest, GrantSaturatesInsteadOfWrapping) {
  // This is 647 below the 32-bit maximum, so a larger grant must stop at 2147483647; wrapping
  // would give a negative balance.
  SetProgress([](game::SaveData& s) { s.Coins = 2147483000; });
  LoadMenu();
  Click("Canvas/GiveCoins_Btn");
  Frames(1);
  EXPECT_EQ(SaveFile()["Coins"], 2147483647);
}

TEST_F(MainMenuTest, BackKeyShowsTheExitDialogOncePerPressEvenWhenHeld) {
  LoadMenu();
  BackKey();
  EXPECT_TRUE(Active("Canvas/ExitDialogue"));
  Click("Canvas/ExitDialogue/Window/No_Btn");
  EXPECT_FALSE(Active("Canvas/ExitDialogue"));
  EXPECT_FALSE(Active("Canvas/ResetDialogue"));
  // Held for half a second: the dialog comes once, and closing it while held keeps it closed.
  world().input().QueueKey("Escape", true);
  Frames(2);
  EXPECT_TRUE(Active("Canvas/ExitDialogue"));
  Click("Canvas/ExitDialogue/Window/No_Btn");
  // Thirty frames at 1/60 s with the key still down: reacting to the key's state instead of its
  // press would reopen the dialog here.
  Frames(30);
  EXPECT_FALSE(Active("Canvas/ExitDialogue"));
  EXPECT_FALSE(Active("Canvas/ResetDialogue"));
  world().input().QueueKey("Escape", false);
  Frames(1);
  // Checked after No has closed the dialog twice, so the request seen below comes from Yes.
  EXPECT_FALSE(engine::Application::QuitRequested());
  Click("Canvas/Exit_Btn");
  Click("Canvas/ExitDialogue/Window/Yes_Btn");
  EXPECT_TRUE(engine::Application::QuitRequested());
}

TEST_F(MainMenuTest, PlayLoadsTheGarage) {
  LoadMenu();
  Click("Canvas/Play_Btn");
  Frames(1);
  EXPECT_EQ(world().ActiveSceneName(), "PlayerSelection");
}

TEST_F(MainMenuTest, RemoveAdsHidesTheBannerNowAndRefusesItNextVisit) {
  LoadMenu();
  // The fixture's ads load in 0.1 s. Asserting the banner first keeps the later checks from
  // passing merely because none had loaded.
  RunFor(1);
  ASSERT_TRUE(BannerVisible());
  Click("Canvas/RemoveAds_Btn");
  // No frame runs after the click, so the banner must go within the button's own handler.
  EXPECT_FALSE(BannerVisible());
  EXPECT_EQ(SaveFile()["RemoveAds"], true);
  // Cleared so that the warning below must come from the second visit.
  log_.Clear();
  Load("MainMenu");
  Frames(1);
  EXPECT_TRUE(log_.Contains(engine::LogLevel::Warning, "Ads Instance Not Found !"));
  EXPECT_FALSE(BannerVisible());
}

TEST_F(MainMenuTest, StoreLinksUseTheConfiguredAddressesAndTheIdentifier) {
  engine::Application::SetIdentifier("org.example.busway");
  LoadMenu();
  Click("Canvas/RateUs_Btn");
  Click("Canvas/MoreGames_Btn");
  const auto& opened = engine::Application::OpenedURLs();
  ASSERT_EQ(opened.size(), 2u);
  // Links are recorded in click order, so the first is the rating link, with its placeholder
  // replaced by the identifier set above.
  EXPECT_NE(opened[0].find("id=org.example.busway"), std::string::npos) << opened[0];
  EXPECT_EQ(opened[0].find("{identifier}"), std::string::npos);
  EXPECT_TRUE(engine::Application::IsOpenableURL(opened[1])) << opened[1];
}

TEST_F(MainMenuTest, ResetErasesProgressButKeepsTheUnlockPreferences) {
  SetProgress([](game::SaveData& s) {
    s.Coins = 900;
    s.CityLevel = 4;
    s.Cleared_CityLevel = 3;
    s.players = {{"City Bus", false}};
  });
  // Set beforehand in the preferences, outside the save file, so its survival at the end shows
  // that the reset leaves them alone.
  engine::PlayerPrefs::SetInt(game::Helper::UnlockAllLevels_str, 1);
  LoadMenu();
  // The creation message checked at the end must therefore come from the reset, not from the
  // setup.
  log_.Clear();
  // One click only asks; Cancel keeps everything.
  Click("Canvas/Reset_Btn");
  Frames(1);
  ASSERT_TRUE(Active("Canvas/ResetDialogue"));
  EXPECT_EQ(TextAt("Canvas/ResetDialogue/Window/Title"), "Reset all progress and coins?");
  Click("Canvas/ResetDialogue/Window/Cancel_Btn");
  Frames(1);
  EXPECT_FALSE(Active("Canvas/ResetDialogue"));
  EXPECT_EQ(SaveFile()["Coins"], 900);
  EXPECT_EQ(TextAt("Canvas/CoinsBadge/Coins"), "900");
  // Both clicks fall in the same frame, so the dialog must be clickable as soon as it opens.
  Click("Canvas/Reset_Btn");
  Click("Canvas/ResetDialogue/Window/Reset_Btn");
  Frames(1);
  EXPECT_FALSE(Active("Canvas/ResetDialogue"));
  EXPECT_EQ(TextAt("Canvas/CoinsBadge/Coins"), "0");
  const Json file = SaveFile();
  EXPECT_EQ(file["CityLevel"], 1);
  EXPECT_EQ(file["Cleared_CityLevel"], 0);
  EXPECT_TRUE(file["players"].empty());
  EXPECT_TRUE(log_.Contains("New Game Creation Successful --> "));
  EXPECT_EQ(engine::PlayerPrefs::GetInt(game::Helper::UnlockAllLevels_str), 1);
}

TEST_F(MainMenuTest, UnlockButtonsBeforeTheLevelSelectionUseTwentyLevels) {
  LoadMenu();
  Click("Canvas/UnlockLevels_Btn");
  EXPECT_EQ(SaveFile()["HighWayLevel"], 20);
  Click("Canvas/UnlockEverything_Btn");
  // Unlocking everything lands in two stores: ad removal in the save file, the overall flag in the
  // preferences.
  EXPECT_EQ(SaveFile()["RemoveAds"], true);
  EXPECT_EQ(engine::PlayerPrefs::GetInt(game::Helper::UnlockAllEverything_str), 1);
}

TEST_F(MainMenuTest, RewardedVideoPaysAThousandOnceAndShowsIt) {
  LoadMenu();
  RunFor(0.5);  // the video has loaded
  Click("Canvas/FreeCoins_Btn");
  // The show lasts 1 s, so 1.5 s covers its end. The balance starts at 0, so a second payment
  // would read 2000.
  RunFor(1.5);  // the headless show closes itself
  Frames(1);
  EXPECT_EQ(SaveFile()["Coins"], 1000);
  EXPECT_EQ(TextAt("Canvas/CoinsBadge/Coins"), "1000");
}

TEST_F(MainMenuTest, HelpOpensAndClosesWithItsOwnButtons) {
  LoadMenu();
  Click("Canvas/Help_Btn");
  EXPECT_TRUE(Active("Canvas/HelpScreen"));
  Click("Canvas/HelpScreen/Window/Close_Btn");
  EXPECT_FALSE(Active("Canvas/HelpScreen"));
}

}  // namespace
}  // namespace menus_test
