// GameManager: the view's binding to the session.
#include "game/core/game_manager.h"

#include "engine/core/context.h"

namespace game {

GameManager::GameManager() : GameManager(CurrentSession()) {}

GameManager::GameManager(Session& s)
    : Initialized(s.initialized),
      CurrentLevel(s.level),
      CurrentPlayer(s.bus),
      GameStatus(s.status),
      Objectives(s.objectivesLeft),
      GameMode(s.mode),
      SessionAd(s.sessionAd),
      session_(s) {}

GameManager& GameManager::Instance() {
  // Both live in the same store, so the view never outlives its session.
  return engine::Context<GameManager>();
}

void GameManager::SetLevelControllerLocator(std::function<ILevelController*()> locator) {
  CurrentSession().SetControllerLocator(std::move(locator));
}

void GameManager::ResetForTests() { CurrentSession().Reset(); }

}  // namespace game
