// The level's panel buttons, clicked as a player would: pause, resume, help, retry, next level,
// main menu and the unlock-everything offer.
#include "level_test_support.h"

namespace {

using namespace level_test;
using engine::LogLevel;

TEST_F(LevelTest, PauseStopsTimeAndSoundAndResumeStartsThemAgain) {
  auto& c = Play(2);
  RunFor(1.5);  // an interstitial is loaded by now
  Click("Canvas/Pause_Btn");
  EXPECT_EQ(world().time().timeScale, 0);
  EXPECT_TRUE(engine::AudioListener::Paused());
  EXPECT_TRUE(Active("Canvas/PauseMenu"));
  EXPECT_TRUE(log_.Contains("Showing interstitial ad."));
  const float left = c.LevelTime;
  RunRealFor(3);  // the shown ad closes itself; the game clock stands still meanwhile
  EXPECT_EQ(c.LevelTime, left);

  Click("Canvas/PauseMenu/Window/Help_Btn");
  EXPECT_TRUE(Active("Canvas/HelpScreen"));
  Click("Canvas/HelpScreen/Window/Close_Btn");
  EXPECT_FALSE(Active("Canvas/HelpScreen"));
  Click("Canvas/PauseMenu/Window/Resume_Btn");
  EXPECT_EQ(world().time().timeScale, 1);
  EXPECT_FALSE(engine::AudioListener::Paused());
  EXPECT_FALSE(Active("Canvas/PauseMenu"));
  RunFor(1);
  EXPECT_EQ(c.LevelTime, left - 1);
}

TEST_F(LevelTest, RetryReloadsTheLevelFromItsStart) {
  auto& c = Play(2);
  RunFor(5.5);
  EXPECT_EQ(c.LevelTime, 234);
  Click("Canvas/Pause_Btn");
  Click("Canvas/PauseMenu/Window/Restart_Btn");
  EXPECT_TRUE(Active("Canvas/LoadingScreen"));
  EXPECT_TRUE(HasEvent("gameplay_to_replay_level2_replay"));
  Frames(1);  // the reload happens at the end of the frame
  auto& again = controller();
  EXPECT_EQ(again.LevelTime, 240);
  EXPECT_EQ(world().time().timeScale, 1);
  EXPECT_FALSE(engine::AudioListener::Paused());
  EXPECT_FALSE(Active("Canvas/LoadingScreen"));
  EXPECT_EQ(gm().CurrentLevel, 2);
}

TEST_F(LevelTest, NextLevelStopsAtTheLastLevelOfTheMode) {
  SetProgress([](game::SaveData& s) {
    s.CityLevel = 20;
    s.Cleared_CityLevel = 19;
  });
  // Levels 20 and 21 are not built yet: the first city level stands in at both numbers.
  auto& c = PlayPatched(20, [](Json& doc) {
    Json& levels = ControllerJson(doc)["Levels"];
    const Json first = levels[0];
    while (levels.size() < 21) levels.push_back(nullptr);
    levels[19] = first;
    levels[20] = first;
    ControllerJson(doc)["PlayableLevels"] = 60;
  });
  Frames(1);
  CompleteObjectives();
  RunFor(2.1);
  ASSERT_TRUE(Active("Canvas/LevelComplete"));
  // The mode's counts stay within its 20 levels.
  EXPECT_EQ(SaveFile()["CityLevel"], 20);
  EXPECT_EQ(SaveFile()["Cleared_CityLevel"], 20);
  c.NextLevel();
  Frames(1);
  EXPECT_EQ(gm().CurrentLevel, 20);
  EXPECT_EQ(gm().GameMode, 0);
  EXPECT_FALSE(Active("Canvas/LoadingScreen"));
  EXPECT_TRUE(log_.Contains(LogLevel::Warning, "Level 20 is the last of its mode !"));
  EXPECT_FALSE(HasEvent("gameplay_to_next_level20_nextlevel"));
}

TEST_F(LevelTest, NextLevelPlaysTheFollowingLevelOfTheMode) {
  Play(1, 2);
  Frames(1);
  CompleteObjectives();
  RunFor(2.1);
  Click("Canvas/LevelComplete/Window/Next_Btn");
  EXPECT_TRUE(HasEvent("gameplay_to_next_level1_nextlevel"));
  EXPECT_EQ(gm().CurrentLevel, 2);
  EXPECT_TRUE(Active("Canvas/LoadingScreen"));
  Frames(1);
  EXPECT_EQ(controller().currentLevelNumber(), 2);
  EXPECT_EQ(TextAt("Canvas/LevelBadge/CurrentLevel_Text"), "Level 2");
  EXPECT_EQ(gm().GameMode, 0);
  EXPECT_EQ(gm().CurrentPlayer, 2);
  EXPECT_TRUE(HasEvent("startlevel_2_gameplaylevel"));
  EXPECT_EQ(world().time().timeScale, 1);
}

// The last defined level of a mode that is not the final level: the completion panel pays and
// saves as ever but offers no Next, so no button on it leads nowhere; Retry and Menu stay.
TEST_F(LevelTest, TheLastLevelOfAModeShowsNoNextButton) {
  struct Case {
    int level;
    bool everythingUnlocked;
    bool next;   // Next shown
    bool offer;  // the unlock offer shown
  };
  for (const Case& k : {Case{26, false, false, true}, Case{46, false, false, true}, Case{26, true, false, false},
                        Case{25, false, true, true}, Case{45, true, true, true}, Case{5, false, true, true}}) {
    const std::string what = "level " + std::to_string(k.level) + (k.everythingUnlocked ? ", all unlocked" : "");
    SetProgress([&](game::SaveData& s) {
      s.CityLevel = k.everythingUnlocked ? 20 : 1;
      s.RemoveAds = k.everythingUnlocked;
      s.Coins = 0;
    });
    auto& c = Play(k.level);
    EXPECT_EQ(c.HasNextLevel(), k.next) << what;
    Frames(1);
    CompleteObjectives();
    RunFor(2.1);
    ASSERT_TRUE(Active("Canvas/LevelComplete")) << what;
    EXPECT_FALSE(Active("Canvas/FinalComplete")) << what;
    EXPECT_EQ(Active("Canvas/LevelComplete/Window/Next_Btn"), k.next) << what;
    EXPECT_EQ(Active("Canvas/LevelComplete/Window/UnlockAll_Btn"), k.offer) << what;
    EXPECT_TRUE(Active("Canvas/LevelComplete/Window/Retry_Btn")) << what;
    EXPECT_TRUE(Active("Canvas/LevelComplete/Window/Menu_Btn")) << what;
    const int reward = 300 * ((k.level - 1) % 20 + 1);
    EXPECT_EQ(c.levelReward(), reward) << what;
    EXPECT_EQ(SaveFile()["Coins"], reward) << what;
    EXPECT_TRUE(HasEvent("gameplay_completed" + std::to_string(k.level) + "_completed")) << what;
  }
}

// Reached some other way (a bound key, a script), Next on such a level keeps the player here.
TEST_F(LevelTest, NextLevelDoesNothingWhenTheNextLevelHasNoDefinition) {
  auto& c = Play(26);
  Frames(1);
  CompleteObjectives();
  RunFor(2.1);
  c.NextLevel();
  EXPECT_TRUE(log_.Contains(LogLevel::Warning, "Level 27 has no definition in the inspector !"));
  Frames(2);
  EXPECT_EQ(gm().CurrentLevel, 26);
  EXPECT_EQ(world().ActiveSceneName(), "GamePlay");
  EXPECT_FALSE(Active("Canvas/LoadingScreen"));
  EXPECT_TRUE(Active("Canvas/LevelComplete"));
  EXPECT_FALSE(HasEvent("gameplay_to_next_level26_nextlevel"));
  // The retry on the same panel plays the level again.
  Click("Canvas/LevelComplete/Window/Retry_Btn");
  Frames(1);
  EXPECT_EQ(controller().currentLevelNumber(), 26);
}

TEST_F(LevelTest, MainMenuLeavesThroughTheConfirmation) {
  Play(3);
  Frames(1);
  Click("Canvas/Pause_Btn");
  Click("Canvas/PauseMenu/Window/Menu_Btn");
  EXPECT_TRUE(Active("Canvas/GameExit"));
  Click("Canvas/GameExit/Window/No_Btn");
  EXPECT_FALSE(Active("Canvas/GameExit"));
  Click("Canvas/PauseMenu/Window/Menu_Btn");
  Click("Canvas/GameExit/Window/Yes_Btn");
  EXPECT_TRUE(HasEvent("gameplay_to_main_menu3_mainmenu"));
  EXPECT_TRUE(Active("Canvas/LoadingScreen"));
  Frames(1);
  EXPECT_EQ(world().ActiveSceneName(), "MainMenu");
}

TEST_F(LevelTest, TheUnlockOfferUnlocksEverythingAndGoesToTheMenu) {
  Play(1);
  Frames(1);
  CompleteObjectives();
  RunFor(2.1);
  Click("Canvas/LevelComplete/Window/UnlockAll_Btn");
  EXPECT_TRUE(Active("Canvas/UnlockEverythingDialog"));
  Click("Canvas/UnlockEverythingDialog/Window/Later_Btn");
  EXPECT_FALSE(Active("Canvas/UnlockEverythingDialog"));
  Click("Canvas/LevelComplete/Window/UnlockAll_Btn");
  Click("Canvas/UnlockEverythingDialog/Window/Unlock_Btn");
  const Json file = SaveFile();
  EXPECT_EQ(file["RemoveAds"], true);
  EXPECT_EQ(file["CityLevel"], 20);
  EXPECT_TRUE(HasEvent("gameplay_to_main_menu1_mainmenu"));
  Frames(1);
  EXPECT_EQ(world().ActiveSceneName(), "MainMenu");
}

// With everything unlocked the offer is skipped and the button goes straight to the next level.
TEST_F(LevelTest, TheOfferIsSkippedOnceEverythingIsUnlocked) {
  struct Case {
    int cityLevel;
    bool removeAds;
    bool unlocked;
  };
  for (const Case& k : {Case{20, true, true}, Case{5, true, true}, Case{21, true, false}, Case{20, false, false}}) {
    SetProgress([&](game::SaveData& s) {
      s.CityLevel = k.cityLevel;
      s.RemoveAds = k.removeAds;
    });
    auto& c = Play(1);
    EXPECT_EQ(c.CheckEverythingUnlocked(), k.unlocked) << k.cityLevel << k.removeAds;
    c.ShowUnlockEverythingPopup();
    EXPECT_EQ(Active("Canvas/UnlockEverythingDialog"), !k.unlocked);
    EXPECT_EQ(gm().CurrentLevel, k.unlocked ? 2 : 1);
  }
}

}  // namespace
