// The tutorial's message chain: one message at a time, out-of-turn calls ignored, and one
// objective reported 3 s after the last message is dismissed.
#include <gtest/gtest.h>

#include "engine/core/world.h"
#include "game/boot.h"
#include "game/core/game_manager.h"
#include "game/level/game_tutorial.h"
#include "game/level/zrk_game_controller.h"

namespace {

struct CountingController : game::ILevelController {
  int checks = 0;
  void OnLevelCheck(int) override { ++checks; }
  void SetTimerPaused(bool) override {}
};

class Tutorial : public ::testing::Test {
 protected:
  void SetUp() override {
    game::ResetProcessState();
    game::RegisterLevelTypes();
    game::GameManager::SetLevelControllerLocator([this] { return &controller; });
  }
  void TearDown() override { game::ResetProcessState(); }

  game::GameTutorial& Make(int messages) {
    auto& panel = world.CreateGameObject("MsgPanel");
    panel.SetActive(false);
    auto& t = world.CreateGameObject("Tutorial").AddComponent<game::GameTutorial>();
    t.MsgPanel = &panel;
    for (int i = 0; i < messages; ++i) {
      auto& m = world.CreateGameObject("Message_" + std::to_string(i + 1), &panel);
      m.SetActive(false);
      t.Instruction.push_back(&m);
    }
    game::GameManager::Instance().Objectives = 1;
    world.Step(kDt);  // Start shows message 1
    return t;
  }
  void Run(double seconds) {
    const double end = world.time().time + seconds;
    while (world.time().time < end) world.Step(kDt);
  }
  bool Shown(int message) {
    return world.FindPath("MsgPanel")->activeSelf() &&
           world.FindPath("MsgPanel/Message_" + std::to_string(message))->activeSelf();
  }

  static constexpr double kDt = 1.0 / 60;
  engine::World world;
  CountingController controller;
};

TEST_F(Tutorial, MessagesFollowEachOtherAndOutOfTurnCallsAreIgnored) {
  auto& t = Make(3);
  EXPECT_TRUE(Shown(1));
  EXPECT_EQ(t.expectedMessage(), 1);

  t.ShowInstruction(2);  // not the one shown
  EXPECT_TRUE(Shown(1));
  t.ShowInstruction(1);
  EXPECT_FALSE(world.FindPath("MsgPanel")->activeSelf());
  EXPECT_FALSE(world.FindPath("MsgPanel/Message_1")->activeSelf());
  t.ShowInstruction(1);  // a second call during the wait
  t.ShowInstruction(2);  // the next step done before its message is up
  Run(2.9);
  EXPECT_FALSE(Shown(2));
  Run(0.2);
  EXPECT_TRUE(Shown(2));
  EXPECT_EQ(t.expectedMessage(), 2);

  t.ShowInstruction(3);
  EXPECT_TRUE(Shown(2));
  t.ShowInstruction(2);
  Run(3.1);
  EXPECT_TRUE(Shown(3));
  t.ShowInstruction(3);
  Run(2.9);
  EXPECT_EQ(controller.checks, 0);
  Run(0.2);
  EXPECT_EQ(controller.checks, 1);
  EXPECT_EQ(game::GameManager::Instance().Objectives, 0);
  EXPECT_FALSE(world.FindPath("MsgPanel")->activeSelf());

  // Finished for good.
  for (int n = 1; n <= 4; ++n) t.ShowInstruction(n);
  Run(4);
  EXPECT_EQ(controller.checks, 1);
  EXPECT_FALSE(t.nextMessageWaiting());
}

TEST_F(Tutorial, ASingleMessageCompletesTheTutorialThreeSecondsAfterItIsDone) {
  auto& t = Make(1);
  EXPECT_TRUE(Shown(1));
  world.time().timeScale = 0.5;  // a slowed game: dismissing a step puts time back to normal
  t.ShowInstruction(1);
  EXPECT_EQ(world.time().timeScale, 1);
  Run(2.9);
  EXPECT_EQ(controller.checks, 0);
  Run(0.2);
  EXPECT_EQ(controller.checks, 1);
}

}  // namespace
