// The gameplay manager's class-wide reference: one per scene, replaced by each new gameplay scene.
#include <gtest/gtest.h>

#include "engine/core/world.h"
#include "game/gameplay/gameplay_manager.h"

using game::GamePlayManager;

namespace {

// Names follow creation order from Manager_0 up, so a test can tell by path which manager is left.
void ManagerScene(engine::World& w, int managers) {
  for (int i = 0; i < managers; ++i)
    w.CreateGameObject("Manager_" + std::to_string(i)).AddComponent<GamePlayManager>();
}

TEST(GamePlayManager, ASecondManagerInTheSameSceneRemovesItselfAndTheFirstStays) {
  game::RegisterGameplayTypes();
  engine::World world;
  world.RegisterScene("Two", [](engine::World& w) { ManagerScene(w, 2); });
  world.LoadSceneNow("Two");
  world.Step(0.016);
  GamePlayManager* first = GamePlayManager::gameplaymanager.Get();
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(first->gameObject().name(), "Manager_0");
  // Looked up after a whole step, so a removal completed within that frame counts as done.
  EXPECT_EQ(world.FindPath("Manager_1"), nullptr);
  EXPECT_NE(world.FindPath("Manager_0"), nullptr);
}

TEST(GamePlayManager, EachGameplaySceneInstallsItsOwnManager) {
  engine::World world;
  world.RegisterScene("Level", [](engine::World& w) { ManagerScene(w, 1); });
  world.LoadSceneNow("Level");
  ASSERT_NE(GamePlayManager::gameplaymanager.Get(), nullptr);
  // The id is kept, not the pointer: after the reload the old manager may be gone, and ids compare
  // without touching it.
  const engine::ObjectId before = GamePlayManager::gameplaymanager.Id();
  world.ReloadActiveScene();
  world.Step(0.016);
  GamePlayManager* after = GamePlayManager::gameplaymanager.Get();
  ASSERT_NE(after, nullptr);
  EXPECT_NE(after->Id(), before);
  // The new manager has the old one's name; finding it shows it was not removed as a duplicate of
  // its predecessor.
  EXPECT_NE(world.FindPath("Manager_0"), nullptr);
}

}  // namespace
