// The level clock, the win and loss sequences, the rewards and the time bands, through the real scene.
#include "level_test_support.h"

#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>

namespace {

using namespace level_test;
using engine::LogLevel;

// City level 3 on a two-minute clock.
TEST_F(LevelTest, TheClockCountsDownTurnsRedAtFifteenAndLosesAtZero) {
  auto& c = PlayWithClock(3, 120);
  const std::string timer = "Canvas/Timer/Timer_txt";
  auto* timerText = At(timer)->GetComponent<engine::Text>();
  Frames(1);
  EXPECT_EQ(TextAt(timer), "01:59");
  RunUntil(1);
  EXPECT_EQ(TextAt(timer), "01:58");
  RunUntil(103.5);
  EXPECT_EQ(TextAt(timer), "00:16");
  EXPECT_EQ(timerText->color, engine::Color::White());
  EXPECT_FALSE(Active("SFXController/CountDown"));
  RunUntil(104.5);
  EXPECT_EQ(TextAt(timer), "00:15");
  EXPECT_EQ(timerText->color, game::ZRK_GameController::kClockWarning);
  EXPECT_TRUE(Active("SFXController/CountDown"));
  RunUntil(118.5);
  EXPECT_EQ(TextAt(timer), "00:01");
  EXPECT_FALSE(gm().GameStatus.has_value());

  RunUntil(119.5);
  EXPECT_EQ(TextAt(timer), "00:00");
  EXPECT_EQ(gm().GameStatus, "Loose");
  EXPECT_FALSE(Active("SFXController/CountDown"));
  EXPECT_FALSE(Active("SFXController/BGMusic"));
  EXPECT_TRUE(c.fxAudioSource()->GetComponent<engine::AudioSource>()->isPlaying());  // the failure clip
  EXPECT_TRUE(c.TimerPaused);
  EXPECT_FALSE(c.IsInvoking("GameTimer"));
  // Reason 0 is shown at once; the panel waits GameLooseDelay (2 s) of game time.
  EXPECT_TRUE(At("Canvas/LevelFailed/Window/ReasonObject")->activeSelf());
  EXPECT_EQ(TextAt("Canvas/LevelFailed/Window/ReasonObject/GameOverText"),
            "The route was not finished. Out of time: the clock reached 00:00.");
  EXPECT_TRUE(log_.Contains(LogLevel::Info, "Level 3 lost: the clock ran out"));
  EXPECT_EQ(At("Canvas/LevelFailed/Window/ReasonObject/GameOverLogo")->GetComponent<engine::Image>()->sprite.path,
            "sprites/ui/reason_route.png");
  EXPECT_FALSE(Active("Canvas/LevelFailed"));
  RunUntil(120.9);
  EXPECT_FALSE(Active("Canvas/LevelFailed"));
  RunUntil(121.1);
  EXPECT_TRUE(Active("Canvas/LevelFailed"));
  EXPECT_TRUE(HasEvent("gameplay_3_failed"));
  EXPECT_EQ(c.LevelTime, 0);
}

TEST_F(LevelTest, APausedClockNeitherChangesNorLoses) {
  auto& c = PlayWithClock(3, 120);
  RunUntil(2.5);
  gm().PauseTimer();
  const std::string shown = TextAt("Canvas/Timer/Timer_txt");
  EXPECT_EQ(shown, "01:57");
  RunFor(130);
  EXPECT_EQ(TextAt("Canvas/Timer/Timer_txt"), shown);
  EXPECT_EQ(c.LevelTime, 117);
  EXPECT_FALSE(gm().GameStatus.has_value());
  gm().ResumeTimer();
  RunFor(1);
  EXPECT_EQ(c.LevelTime, 116);
}

TEST_F(LevelTest, WinningTheFrontierLevelUnlocksAndSavesReplayingItPaysButUnlocksNothing) {
  // Level 5 is the frontier, the highest level unlocked, with 4 cleared. Winning it moves both
  // counts up by one.
  SetProgress([](game::SaveData& s) {
    s.CityLevel = 5;
    s.Cleared_CityLevel = 4;
    s.Coins = 100;
  });
  auto& c = Play(5);
  Frames(1);
  CompleteObjectives();
  // The unlock and the coins are saved at once; the panel comes up after the delay.
  EXPECT_EQ(SaveFile()["CityLevel"], 6);
  EXPECT_EQ(SaveFile()["Cleared_CityLevel"], 5);
  // The reward is 300 times 5, or 1500, on top of the 100 already held.
  EXPECT_EQ(SaveFile()["Coins"], 1600);
  EXPECT_FALSE(Active("Canvas/LevelComplete"));
  RunFor(2.1);
  EXPECT_TRUE(Active("Canvas/LevelComplete"));
  EXPECT_FALSE(Active("Canvas/FinalComplete"));
  EXPECT_EQ(c.levelReward(), 1500);
  // Still 1600 once the panel is up: showing the reward must not pay it a second time.
  EXPECT_EQ(SaveFile()["Coins"], 1600);
  EXPECT_EQ(TextAt("Canvas/LevelComplete/Window/CurrentLevelReward_Text"), "1500");
  EXPECT_EQ(TextAt("Canvas/LevelComplete/Window/TotalReward_Text"), "1600");
  EXPECT_TRUE(HasEvent("gameplay_completed5_completed"));
  EXPECT_EQ(world().time().timeScale, 0.1);

  // Plays on from the save the first win left. Level 5 now lies below the frontier of 6, so the
  // counts stay and only another 1500 is added, giving 3100.
  Play(5);
  Frames(1);
  CompleteObjectives();
  RunFor(2.1);
  EXPECT_TRUE(Active("Canvas/LevelComplete"));
  const Json file = SaveFile();
  EXPECT_EQ(file["CityLevel"], 6);
  EXPECT_EQ(file["Cleared_CityLevel"], 5);
  EXPECT_EQ(file["Coins"], 3100);
}

// A win was saved in two writes (the unlock, then the coins): a kill between them left the next
// level open and the coins unpaid. One write now, and a kill inside it leaves all or nothing.
TEST_F(LevelTest, AWinIsSavedInOneWriteAndAKillInsideItLeavesItWholeOrNotAtAll) {
  auto frontier = [](game::SaveData& s) {
    s.CityLevel = 5;
    s.Cleared_CityLevel = 4;
    s.Coins = 100;
  };
  SetProgress(frontier);
  Play(5);
  Frames(1);
  const engine::testing::KillOutcome counted = engine::testing::KillInsideWrite(dir_.path(), 1000, [&] {
    CompleteObjectives();
    engine::BackgroundWriter::Flush();
    _exit(0);
  });
  EXPECT_TRUE(counted.exited);
  EXPECT_EQ(counted.writes, 1) << "the win's writes";

  int inside = 0;
  for (int round = 0; round < 12; ++round) {
    SCOPED_TRACE(round);
    SetProgress(frontier);
    Play(5);
    Frames(1);
    const int nth = 1 + round % 2;  // inside the first write, and the second if there were one
    const auto killed = engine::testing::KillInsideWrite(dir_.path(), nth, [&] { CompleteObjectives(); });
    inside += killed.killed && killed.leftTemporary;
    const Json file = SaveFile();
    const bool unlocked = file["CityLevel"] == 6;
    const bool paid = file["Coins"] == 1600;
    EXPECT_EQ(unlocked, paid) << file.dump();
    EXPECT_TRUE(file["Coins"] == 100 || paid) << file.dump();
    for (const auto& e : std::filesystem::directory_iterator(dir_.path()))
      if (engine::testing::IsWriteTemporary(e.path().filename().string())) std::filesystem::remove(e.path());
    game::SaveData::SetInstance(nullptr);
    gm().Initialized = false;
  }
  EXPECT_GT(inside, 0) << "no kill landed inside a write";
}

// The win's save is written off the frame: a run that ends right after winning (the window
// closed, a script's end) still leaves the win on disk.
TEST_F(LevelTest, ARunEndingOnTheWinningFrameLeavesTheWinSaved) {
  SetProgress([](game::SaveData& s) {
    s.CityLevel = 5;
    s.Cleared_CityLevel = 4;
    s.Coins = 100;
  });
  Play(5);
  Frames(1);
  const pid_t pid = fork();
  if (pid == 0) {
    CompleteObjectives();
    std::exit(0);
  }
  int status = 0;
  ASSERT_EQ(waitpid(pid, &status, 0), pid);
  ASSERT_TRUE(WIFEXITED(status));
  const Json file = SaveFile();
  EXPECT_EQ(file["CityLevel"], 6);
  EXPECT_EQ(file["Coins"], 1600);
  for (const auto& e : std::filesystem::directory_iterator(dir_.path()))
    EXPECT_FALSE(engine::testing::IsWriteTemporary(e.path().filename().string())) << e.path();
}

TEST_F(LevelTest, LeavingAWonLevelDuringTheWinDelayKeepsItsRewardAndCompletion) {
  for (const char* button : {"Restart_Btn", "Menu_Btn"}) {
    SCOPED_TRACE(button);
    SetProgress([](game::SaveData& s) {
      s.CityLevel = 5;
      s.Cleared_CityLevel = 4;
      s.Coins = 100;
    });
    Play(5);
    Frames(1);
    CompleteObjectives();
    RunFor(0.5);  // within the 2 s win delay, Pause is still on screen
    ASSERT_FALSE(Active("Canvas/LevelComplete"));
    Click("Canvas/Pause_Btn");
    Click(std::string("Canvas/PauseMenu/Window/") + button);
    // The scene change waits for the end of a frame, so the save is read after the level has
    // really been left.
    Frames(2);
    const Json file = SaveFile();
    EXPECT_EQ(file["CityLevel"], 6);
    EXPECT_EQ(file["Coins"], 1600);
    EXPECT_TRUE(HasEvent("gameplay_completed5_completed"));
    // Drops the save held in memory and the initialised flag, so the second button's round does
    // not carry on from the first one's state.
    game::SaveData::SetInstance(nullptr);
    gm().Initialized = false;
  }
}

TEST_F(LevelTest, ALevelRewardOnABalanceNearTheTopSaturates) {
  // Adding 1500 would give 2147484500, past the largest 32-bit int. The balance must stop at
  // 2147483647 rather than wrap to a negative number.
  SetProgress([](game::SaveData& s) { s.Coins = 2147483000; });
  Play(5);
  Frames(1);
  CompleteObjectives();
  RunFor(2.1);
  EXPECT_EQ(SaveFile()["Coins"], 2147483647);
  EXPECT_EQ(TextAt("Canvas/LevelComplete/Window/TotalReward_Text"), "2147483647");
}

TEST_F(LevelTest, LevelRewardsAreThreeHundredTimesTheNumberWithinTheMode) {
  struct Case {
    int level;
    int coins;
  };
  // Highway 3 and off-road 2 are not built yet: the highway and off-road first levels stand in
  // at those numbers.
  for (const Case& k : {Case{23, 900}, Case{42, 600}, Case{21, 300}, Case{41, 300}}) {
    // Only the coins go back to zero. Unlocks carry over from round to round, which is what the
    // checks after the loop rely on.
    SetProgress([](game::SaveData& s) { s.Coins = 0; });
    PlayPatched(k.level, [&](Json& doc) {
      Json& levels = ControllerJson(doc)["Levels"];
      const int built = k.level < 41 ? 21 : 41;
      // A copy, taken before the slot is cleared, so the definition outlives its old place in the
      // list.
      const Json ref = levels[size_t(built - 1)];
      // Clearing has to come before the write below. For levels 21 and 41 the old and new slots
      // are the same, and clearing last would wipe the level just put in.
      levels[size_t(built - 1)] = nullptr;
      while (levels.size() < size_t(k.level)) levels.push_back(nullptr);
      levels[size_t(k.level - 1)] = ref;
    });
    Frames(1);
    CompleteObjectives();
    RunFor(2.1);
    EXPECT_TRUE(Active("Canvas/LevelComplete")) << k.level;
    EXPECT_EQ(SaveFile()["Coins"], k.coins) << k.level;
    EXPECT_TRUE(HasEvent("gameplay_completed" + std::to_string(k.level) + "_completed")) << k.level;
  }
  // Only the frontier levels (21 and 41 with their modes at 1) unlocked anything.
  EXPECT_EQ(SaveFile()["HighWayLevel"], 2);
  EXPECT_EQ(SaveFile()["OffRoadLevel"], 2);
  EXPECT_EQ(SaveFile()["Cleared_HighWayLevel"], 1);
}

TEST_F(LevelTest, TheFinalLevelShowsTheFinalPanelAndPaysNothing) {
  // Level 6 is the frontier here as well, so the test can tell the unlock, which still happens,
  // from the pay, which does not.
  SetProgress([](game::SaveData& s) { s.CityLevel = 6; });
  auto& c = Play(6);
  Frames(1);
  CompleteObjectives();
  RunFor(2.1);
  EXPECT_TRUE(Active("Canvas/FinalComplete"));
  EXPECT_FALSE(Active("Canvas/LevelComplete"));
  EXPECT_EQ(c.levelReward(), 0);
  EXPECT_EQ(TextAt("Canvas/LevelComplete/Window/CurrentLevelReward_Text"), "0");
  EXPECT_EQ(SaveFile()["Coins"], 0);
  EXPECT_EQ(SaveFile()["CityLevel"], 7);  // the frontier was still passed
  EXPECT_FALSE(HasEvent("gameplay_completed6_completed"));
  // There is nothing to move on to from the final level: the call must leave the level number
  // alone and bring up no loading screen.
  c.NextLevel();
  Frames(1);
  EXPECT_EQ(gm().CurrentLevel, 6);
  EXPECT_FALSE(Active("Canvas/LoadingScreen"));
}

TEST_F(LevelTest, TimeBandsLogTheRewardsOfEveryMatchingBand) {
  struct Case {
    int level;
    float left;  // seconds on the clock at the win; below 0: the untimed level's own
    float percent;
    std::vector<std::string> logged, notLogged;
  };
  const std::vector<Case> cases = {
      {21, 225, 75, {"Reward # 0-> 500 Coins"}, {"-> 900 Coins", "-> 200 Coins"}},  // 3:45 of its 5 minutes
      {2, 150, 100, {"Reward # 0-> 600 Coins", "Reward # 1-> 1 Other"}, {"-> 300 Coins", "-> 100 Coins"}},
      {2, 75, 50, {"Reward # 0-> 300 Coins"}, {"-> 600 Coins", "-> 100 Coins"}},
      {2, 120, 80, {"Reward # 0-> 600 Coins", "Reward # 0-> 300 Coins"}, {"-> 100 Coins"}},  // bands overlap
      {1, -1, 100, {"Reward # 0-> 300 Coins"}, {}},
  };
  for (const Case& k : cases) {
    // On the clocks the bands were written for: 5:00 for level 21, 2:30 for level 2.
    auto& c = k.left < 0 ? Play(k.level) : PlayWithClock(k.level, k.level == 21 ? 300 : 150);
    Frames(1);
    if (k.left >= 0) {
      gm().PauseTimer();
      c.LevelTime = k.left;
    }
    log_.Clear();
    CompleteObjectives();
    EXPECT_FLOAT_EQ(c.timePercent(), k.percent) << k.level;
    for (const auto& l : k.logged) EXPECT_TRUE(log_.Contains(LogLevel::Info, l)) << k.level << ": " << l;
    for (const auto& l : k.notLogged) EXPECT_FALSE(log_.Contains(l)) << k.level << ": " << l;
  }
}

TEST_F(LevelTest, ATimedLevelWithAZeroLimitIsPlayedUntimedWithAnAuthoringError) {
  Json record = LevelRecord("city_03");
  // With both parts at zero the level is still marked as timed, yet has no time to count down.
  record["Minutes"] = 0;
  record["Seconds"] = 0;
  auto& c = PlayPatched(3, [&](Json& doc) { OverrideLevel(doc, "City_03", record); });
  EXPECT_TRUE(log_.Contains(LogLevel::Error, "level 3 is timed but its time limit is 0:00; it is played untimed"));
  EXPECT_FALSE(c.timerEnabled());
  EXPECT_FALSE(Active("Canvas/Timer"));
  // Long enough for several ticks; a clock running from zero would have gone negative or lost the
  // level.
  RunFor(5);
  EXPECT_NE(TextAt("Canvas/Timer/Timer_txt"), "00:-1");
  EXPECT_FALSE(gm().GameStatus.has_value());
  CompleteObjectives();
  RunFor(2.1);
  EXPECT_TRUE(Active("Canvas/LevelComplete"));  // and it can still be won
}

TEST_F(LevelTest, AZeroLimitMatchesNoBand) {
  Json record = LevelRecord("city_04");
  record["GiveReward"] = true;
  // The band spans 0 to 100, so it would take in any ordinary percentage. The missing reward line
  // shows that the bands were not matched at all.
  record["RewardLevels"] = Json::array({{{"MinTime", 0}, {"MaxTime", 100}, {"RewardInfo", {{{"RewardAmount", 5}}}}}});
  PlayPatched(4, [&](Json& doc) { OverrideLevel(doc, "City_04", record); });
  CompleteObjectives();
  EXPECT_FALSE(log_.Contains("Reward # "));
  RunFor(2.1);
  EXPECT_TRUE(Active("Canvas/LevelComplete"));
}

// Game time to the panel, then 2 s of real time at time scale 0.1 before the interstitial.
TEST_F(LevelTest, TheOutcomeRoutineWaitsGameTimeThenRealTime) {
  auto& c = Play(1);
  RunFor(1);  // the network has an interstitial ready by now
  CompleteObjectives();
  EXPECT_TRUE(c.TimerPaused);
  EXPECT_FALSE(Active("SFXController/BGMusic"));
  EXPECT_TRUE(c.fxAudioSource()->GetComponent<engine::AudioSource>()->isPlaying());  // the completion clip
  // Just short of the 2 s win delay, with time still at full speed.
  RunFor(1.9);
  EXPECT_FALSE(Active("Canvas/LevelComplete"));
  EXPECT_EQ(world().time().timeScale, 1);
  // Steps frame by frame to the one that shows the panel, so the real-time wait below is measured
  // from there. The guard ends the loop after 60 frames if the panel never comes.
  for (int guard = 0; !Active("Canvas/LevelComplete") && guard < 60; ++guard) Frames(1);
  EXPECT_TRUE(Active("Canvas/LevelComplete"));
  EXPECT_EQ(world().time().timeScale, 0.1);
  // At time scale 0.1 this is only 0.19 s of game time. A 2 s wait on the game clock would last 20
  // real seconds, so the ad showing up 0.2 s later proves the wait uses real time.
  RunRealFor(1.9);
  EXPECT_FALSE(engine::ads::Network::CurrentFullScreenAd().has_value());
  EXPECT_FALSE(log_.Contains("Showing interstitial ad."));
  RunRealFor(0.2);
  EXPECT_TRUE(log_.Contains("Showing interstitial ad."));
  EXPECT_TRUE(engine::ads::Network::CurrentFullScreenAd().has_value());
  EXPECT_EQ(world().time().timeScale, 0.1);  // until a button loads another scene
}

TEST_F(LevelTest, AReasonWithoutAnEntryIsLoggedAndThePanelStillComes) {
  Play(2);
  Frames(1);
  // The scene has no entry for index 5. The bad index costs only the reason display; the loss
  // itself runs its usual course.
  gm().GameLoose(5);
  EXPECT_TRUE(log_.Contains(LogLevel::Error, "Game over reason for index 5 does not exist !"));
  EXPECT_FALSE(At("Canvas/LevelFailed/Window/ReasonObject")->activeSelf());
  RunFor(2.1);
  EXPECT_TRUE(Active("Canvas/LevelFailed"));
  EXPECT_TRUE(HasEvent("gameplay_2_failed"));
}

TEST_F(LevelTest, TheLogTellsALevelsStartWinAndPay) {
  SetProgress([](game::SaveData& s) { s.Coins = 100; });
  Play(5);
  EXPECT_TRUE(log_.Contains(LogLevel::Info, "Level 5 started: city 5, bus 1, "));
  EXPECT_TRUE(log_.Contains(LogLevel::Info, " objective(s), 06:15 on the clock"));
  Frames(1);
  CompleteObjectives();
  EXPECT_TRUE(log_.Contains(LogLevel::Info, "Level 5 won with 06:14 left"));
  RunFor(2.1);
  EXPECT_TRUE(log_.Contains(LogLevel::Info, "Level 5 paid 1500 coins; 1600 in all"));
}

// The clock and the tank both lose with reason 0; the panel and the log say which ran out.
TEST_F(LevelTest, TheFailurePanelNamesTheLimitThatRanOut) {
  const std::string reason = "Canvas/LevelFailed/Window/ReasonObject/GameOverText";
  struct Case {
    const char* name;
    int reasonIndex;
    const char* shown;
    const char* icon;
    const char* logged;
  } cases[] = {
      // The tank runs dry with 50 s still on the clock.
      {"fuel", 0, "The route was not finished. Out of fuel: the tank ran dry.", "sprites/ui/reason_fuel.png",
       "Level 3 lost: the fuel ran out"},
      {"another reason", 1, "The bus was too badly damaged to go on.", "sprites/ui/reason_crash.png",
       "Level 3 lost: reason 1"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    log_.Clear();
    Play(3);
    RunFor(10);
    gm().GameLoose(c.reasonIndex);
    EXPECT_EQ(TextAt(reason), c.shown);
    EXPECT_EQ(At("Canvas/LevelFailed/Window/ReasonObject/GameOverLogo")->GetComponent<engine::Image>()->sprite.path,
              c.icon);
    EXPECT_TRUE(log_.Contains(LogLevel::Info, c.logged));
    RunFor(2.1);
    EXPECT_TRUE(Active("Canvas/LevelFailed"));
  }

  // Without reason-based panels nothing is shown, but the log still names the limit.
  log_.Clear();
  PlayPatched(3, [](Json& doc) { ControllerJson(doc)["ReasonBased"] = false; });
  RunFor(241);  // its four-minute clock
  EXPECT_FALSE(At("Canvas/LevelFailed/Window/ReasonObject")->activeSelf());
  EXPECT_EQ(TextAt(reason), "");
  EXPECT_TRUE(log_.Contains(LogLevel::Info, "Level 3 lost: the clock ran out"));
}

// A report after the outcome (a walker finishing after the clock ran out, a loss during the win's
// slow motion, one report too many) must not run the outcome a second time.
TEST_F(LevelTest, TheFirstOutcomeStands) {
  SetProgress([](game::SaveData& s) { s.Coins = 0; });
  Play(1);
  Frames(1);
  CompleteObjectives();
  // Both late reports arrive during the win delay, before any panel is up, when a second outcome
  // could most easily slip in.
  gm().TaskComplete();
  gm().GameLoose(0);
  EXPECT_TRUE(log_.Contains(LogLevel::Warning, "Level 1 is already over, report ignored !"));
  // Outlasts the 2 s delay of either outcome, so a wrongly started loss would have shown its panel
  // too.
  RunFor(3);
  EXPECT_TRUE(Active("Canvas/LevelComplete"));
  EXPECT_FALSE(Active("Canvas/LevelFailed"));
  EXPECT_EQ(SaveFile()["Coins"], 300);

  Play(3);
  Frames(1);
  // The same in reverse: the loss comes first and the completed objectives after it.
  gm().GameLoose(0);
  CompleteObjectives();
  RunFor(3);
  EXPECT_TRUE(Active("Canvas/LevelFailed"));
  EXPECT_FALSE(Active("Canvas/LevelComplete"));
  // Level 3 would have paid 900, making 1200. The 300 coins and the unlock of level 2 both come
  // from the first half's win.
  EXPECT_EQ(SaveFile()["Coins"], 300);
  EXPECT_EQ(SaveFile()["CityLevel"], 2);
}

}  // namespace
