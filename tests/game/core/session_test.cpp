// The session lives in its world's context and reaches the controller that listens; the mode
// table drives the save record's per-mode members.
#include "game/core/session.h"

#include <gtest/gtest.h>

#include "engine/core/log.h"
#include "engine/core/world.h"
#include "game/boot.h"
#include "game/core/game_manager.h"
#include "game/core/modes.h"
#include "game/core/save_data.h"

namespace game {
namespace {

// Both kinds of report are kept in call order, so a test can compare the whole sequence and notice
// an extra or missing call, not just a wrong last value.
struct Listener : ILevelController {
  std::vector<int> checks;
  std::vector<bool> pauses;
  void OnLevelCheck(int reasonIndex) override { checks.push_back(reasonIndex); }
  void SetTimerPaused(bool paused) override { pauses.push_back(paused); }
};

// Resetting at both ends keeps a test from inheriting process-wide state and from leaving its own
// to the next one.
class SessionTest : public ::testing::Test {
 protected:
  void SetUp() override { ResetProcessState(); }
  void TearDown() override { ResetProcessState(); }
};

TEST_F(SessionTest, EachWorldHasItsOwnAndGameManagerIsItsView) {
  engine::World a;
  SessionOf(a).level = 23;
  SessionOf(a).mode = 1;
  {
    engine::World b;  // the newest: GameManager views b's session
    // The fresh session starts at level 1; a's 23 must not show through.
    EXPECT_EQ(GameManager::Instance().CurrentLevel, 1);
    GameManager::Instance().CurrentPlayer = 3;
    EXPECT_EQ(SessionOf(b).bus, 3);
    EXPECT_EQ(SessionOf(a).bus, 1);
  }
  // With b destroyed, the view falls back to a, whose values are as they were set. Level 23 is the
  // third of mode 1, whose numbers start at 21.
  EXPECT_EQ(GameManager::Instance().CurrentLevel, 23);
  EXPECT_EQ(SessionOf(a).LevelInMode(), 3);
  ASSERT_NE(SessionOf(a).Mode(), nullptr);
  EXPECT_STREQ(SessionOf(a).Mode()->name, "highway");
  SessionOf(a).mode = 7;
  EXPECT_EQ(SessionOf(a).Mode(), nullptr);
}

TEST_F(SessionTest, ReportsReachTheListenerUntilItStops) {
  engine::World world;
  Session& session = SessionOf(world);
  Listener listener;
  session.Listen(&listener);
  session.objectivesLeft = 2;
  session.ObjectiveDone();
  session.Lose(LossReason{4});
  session.Lose(LossReason::LimitReached);  // the first loss stands
  session.PauseClock();
  // The finished objective reports 0 and takes the count from 2 to 1, the first loss reports its
  // own index 4, and the second loss adds nothing.
  EXPECT_EQ(listener.checks, (std::vector<int>{0, 4}));
  EXPECT_EQ(listener.pauses, std::vector<bool>{true});
  EXPECT_EQ(session.objectivesLeft, 1);
  EXPECT_TRUE(session.Lost());

  Listener other;
  session.StopListening(&other);  // not the listener: no change
  session.ObjectiveDone();
  // An objective finished after the loss is still reported, as the third check.
  EXPECT_EQ(listener.checks.size(), 3u);
  session.StopListening(&listener);
  engine::LogCapture log;
  // With nobody listening the report is logged instead of delivered.
  session.ObjectiveDone();
  EXPECT_EQ(listener.checks.size(), 3u);
  EXPECT_EQ(log.CountContaining("\"GameController\" not found: TaskComplete"), 1);
}

TEST_F(SessionTest, TheSaveRecordIsTheWorldsAndGoesWithIt) {
  {
    engine::World world;
    SaveData::SetInstance(std::make_unique<SaveData>());
    SaveData::Instance()->Coins = 5;
    EXPECT_EQ(SaveData::Instance()->Coins, 5);
  }
  engine::World next;
  EXPECT_EQ(SaveData::Instance(), nullptr);
}

TEST(ModeTable, RowsMatchTheSaveRecordAndTheLevelBlocks) {
  ASSERT_EQ(Modes().size(), size_t(kModeCount));
  SaveData save;
  // Each write below takes a fresh number, 101 and 102 for the first mode, so a key naming the
  // wrong field can't match by chance.
  int value = 100;
  for (const ModeInfo& mode : Modes()) {
    SCOPED_TRACE(mode.name);
    EXPECT_EQ(FindMode(mode.id), &mode);
    EXPECT_EQ(mode.firstGlobalLevel, GlobalLevelNumber(mode.id, 1));
    EXPECT_EQ(mode.GlobalLevel(3), GlobalLevelNumber(mode.id, 3));
    EXPECT_EQ(mode.LevelInMode(mode.GlobalLevel(20)), 20);
    // What a win pays: 300 x the number in its mode.
    EXPECT_EQ(kCoinsPerLevelInMode * mode.GlobalLevel(4) - mode.rewardOffset(), 1200);
    save.*mode.unlocked = ++value;
    save.*mode.cleared = ++value;
    EXPECT_EQ(save.ToJson()[mode.unlockedKey], save.*mode.unlocked);
    EXPECT_EQ(save.ToJson()[mode.clearedKey], save.*mode.cleared);
  }
  // Valid ids run from 0 to kModeCount - 1; the neighbours on both sides give null.
  EXPECT_EQ(FindMode(-1), nullptr);
  EXPECT_EQ(FindMode(kModeCount), nullptr);
}

}  // namespace
}  // namespace game
