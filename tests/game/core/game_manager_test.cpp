// GameManager's starting state and its relays to the level controller; the scene and reward names.
#include "game/core/game_manager.h"

#include <gtest/gtest.h>

#include "engine/core/log.h"
#include "game/core/scenes.h"
#include "engine/core/world.h"
#include "game/boot.h"

namespace game {
namespace {

using engine::LogCapture;
using engine::LogLevel;

// Stands in for the level's controller and only records: each relay appends its argument, so one
// vector comparison checks the values, their order and the number of calls.
struct FakeLevelController : ILevelController {
  std::vector<int> levelChecks;
  std::vector<bool> timerPauses;
  void OnLevelCheck(int reasonIndex) override { levelChecks.push_back(reasonIndex); }
  void SetTimerPaused(bool paused) override { timerPauses.push_back(paused); }
};

class GameManagerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    game::ResetProcessState();
    // The locator hands out the fixture's own member, so the pointer it returns is good only while
    // this fixture lives.
    GameManager::SetLevelControllerLocator([this] { return &controller_; });
  }
  void TearDown() override { game::ResetProcessState(); }
  FakeLevelController controller_;
};

TEST_F(GameManagerTest, FirstInstanceHasTheStartingValues) {
  GameManager::ResetForTests();
  GameManager& gm = GameManager::Instance();
  EXPECT_FALSE(gm.Initialized);
  EXPECT_EQ(gm.CurrentLevel, 1);
  EXPECT_EQ(gm.CurrentPlayer, 1);
  EXPECT_EQ(gm.GameMode, 0);
  EXPECT_EQ(gm.Objectives, 0);
  EXPECT_FALSE(gm.GameStatus.has_value());
  EXPECT_FALSE(gm.SessionAd);
  EXPECT_EQ(GameManager::totalLevelsCount, 20);
  // 23 is neither the default nor anything a fresh instance would hold, so reading it back through
  // a second Instance() call shows one shared object.
  gm.CurrentLevel = 23;
  EXPECT_EQ(&GameManager::Instance(), &gm);
  EXPECT_EQ(GameManager::Instance().CurrentLevel, 23);
}

TEST_F(GameManagerTest, TaskCompleteLowersObjectivesButNeverBelowZeroAndAlwaysChecks) {
  struct Case {
    int before, after;
  };
  // {0, 0} is the floor: a completion with nothing left must not reach -1, yet the controller
  // still gets its check.
  for (Case c : {Case{2, 1}, Case{1, 0}, Case{0, 0}}) {
    SCOPED_TRACE(c.before);
    // All three cases share one controller; without this the second case would see {0, 0} where
    // {0} is expected.
    controller_.levelChecks.clear();
    GameManager::Instance().Objectives = c.before;
    GameManager::Instance().TaskComplete();
    EXPECT_EQ(GameManager::Instance().Objectives, c.after);
    EXPECT_EQ(controller_.levelChecks, std::vector<int>{0});
  }
}

TEST_F(GameManagerTest, SecondLossInALevelOnlyWarns) {
  GameManager& gm = GameManager::Instance();
  LogCapture log;
  gm.GameLoose(3);
  // GameStatus is an optional, and an empty one compares unequal to any text, so this also proves
  // that a value is set.
  EXPECT_EQ(gm.GameStatus, "Loose");
  EXPECT_EQ(controller_.levelChecks, std::vector<int>{3});
  EXPECT_EQ(log.Count(LogLevel::Warning), 0);

  gm.GameLoose(0);
  // Still just the 3 of the first loss: while GameStatus is set, the second loss is not relayed.
  EXPECT_EQ(controller_.levelChecks, std::vector<int>{3});
  EXPECT_EQ(log.CountContaining("Game loose being called multiple times !"), 1);
  EXPECT_TRUE(log.Contains(LogLevel::Warning, "Game loose being called multiple times !"));

  // The next level start clears the flag; a loss there counts again.
  gm.GameStatus.reset();
  gm.GameLoose(0);
  EXPECT_EQ(controller_.levelChecks, (std::vector<int>{3, 0}));
}

TEST_F(GameManagerTest, TimerRelays) {
  GameManager::Instance().PauseTimer();
  GameManager::Instance().ResumeTimer();
  GameManager::Instance().PauseTimer();
  EXPECT_EQ(controller_.timerPauses, (std::vector<bool>{true, false, true}));
  EXPECT_TRUE(controller_.levelChecks.empty());
}

TEST_F(GameManagerTest, WithoutLevelControllerRelaysLogAndGoOn) {
  // Two ways of having no controller: an empty std::function, which throws std::bad_function_call
  // if it is called, and one that returns null. The relays have to check for both.
  for (auto locator : {std::function<ILevelController*()>{}, std::function<ILevelController*()>{[] {
                         return static_cast<ILevelController*>(nullptr);
                       }}}) {
    // Without a new manager the second pass would start with GameStatus "Loose"; its GameLoose
    // would then only warn, giving three errors in place of four.
    GameManager::ResetForTests();
    GameManager::SetLevelControllerLocator(locator);
    GameManager& gm = GameManager::Instance();
    gm.Objectives = 2;
    LogCapture log;
    gm.TaskComplete();
    gm.GameLoose(0);
    gm.PauseTimer();
    gm.ResumeTimer();
    EXPECT_EQ(log.CountContaining("\"GameController\" not found"), 4);
    EXPECT_EQ(log.Count(LogLevel::Error), 4);
    EXPECT_TRUE(log.Contains("TaskComplete"));
    EXPECT_TRUE(log.Contains("ResumeTimer"));
    // The manager's own state moves on before or without the relay: Objectives goes 2 -> 1 and the
    // loss is recorded, though no controller heard of either.
    EXPECT_EQ(gm.Objectives, 1);
    EXPECT_EQ(gm.GameStatus, "Loose");
  }
  EXPECT_TRUE(controller_.levelChecks.empty());
}

TEST(LevelNumbers, ModeBlocksOfTwenty) {
  struct Case {
    int mode, inMode, global;
  };
  for (Case c : {Case{0, 1, 1}, Case{0, 20, 20}, Case{1, 1, 21}, Case{1, 3, 23}, Case{2, 1, 41}, Case{2, 20, 60}}) {
    SCOPED_TRACE(c.global);
    EXPECT_EQ(GlobalLevelNumber(c.mode, c.inMode), c.global);
    // The last level of a block is where a bare remainder goes wrong: 20 % 20 is 0, but global 20
    // in mode 0 must give 20, and global 60 in mode 2 must give 20 as well.
    EXPECT_EQ(LevelNumberInMode(c.global, c.mode), c.inMode);
  }
}

TEST(Names, SceneAndRewardMembers) {
  // Scenes are loaded by these names; the numbers are what scene files store.
  const std::pair<Scenes, const char*> scenes[] = {
      {Scenes::SplashScreen, "SplashScreen"}, {Scenes::MainMenu, "MainMenu"},
      {Scenes::LevelSelection, "LevelSelection"}, {Scenes::PlayerSelection, "PlayerSelection"},
      {Scenes::GamePlay, "GamePlay"}};
  // The array position is the expected stored number, so the entries must stay in enum order; a
  // new scene needs an entry here and a higher bound.
  for (int i = 0; i < 5; ++i) {
    EXPECT_EQ(static_cast<int>(scenes[i].first), i);
    EXPECT_STREQ(NameOf(scenes[i].first), scenes[i].second);
  }
  // A number without a member gives an empty string and not null; EXPECT_STREQ tells the two
  // apart.
  EXPECT_STREQ(NameOf(static_cast<Scenes>(9)), "");
  EXPECT_STREQ(NameOf(RewardTypes::Coins), "Coins");
  EXPECT_STREQ(NameOf(RewardTypes::Other), "Other");
  EXPECT_EQ(static_cast<int>(RewardTypes::Other), 1);
}

}  // namespace
}  // namespace game

namespace {

// The relays reach the controller on the object tagged "GameController" without any wiring.
class TaggedController : public engine::Component, public game::ILevelController {
 public:
  std::vector<int> checks;
  bool paused = false;
  void OnLevelCheck(int reasonIndex) override { checks.push_back(reasonIndex); }
  void SetTimerPaused(bool p) override { paused = p; }
};

TEST(GameManagerRelays, FindTheControllerThroughTheGameControllerTag) {
  game::ResetProcessState();
  engine::World world;
  auto& go = world.CreateGameObject("LevelController");
  auto& ctrl = go.AddComponent<TaggedController>();
  auto& gm = game::GameManager::Instance();
  gm.Objectives = 2;
  gm.TaskComplete();  // untagged: not found
  EXPECT_TRUE(ctrl.checks.empty());
  go.SetTag("GameController");
  gm.TaskComplete();
  gm.PauseTimer();
  // A single entry: the completion made before the tag was set is lost, not delivered later.
  EXPECT_EQ(ctrl.checks, std::vector<int>{0});
  EXPECT_TRUE(ctrl.paused);
  // Both completions count, 2 -> 1 -> 0, although only the second one found the controller.
  EXPECT_EQ(gm.Objectives, 0);
  game::ResetProcessState();
}

}  // namespace
