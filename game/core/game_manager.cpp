// GameManager: lazy creation and the four relays.
#include "game/core/game_manager.h"

#include "engine/core/log.h"

namespace game {

GameManager& GameManager::Instance() {
  if (!instance) instance = std::make_unique<GameManager>();
  return *instance;
}

void GameManager::SetLevelControllerLocator(std::function<ILevelController*()> locator) {
  levelControllerLocator = std::move(locator);
}

void GameManager::ResetForTests() {
  instance.reset();
  levelControllerLocator = nullptr;
  totalLevelsCount = 20;
}

ILevelController* GameManager::FindLevelController() {
  return levelControllerLocator ? levelControllerLocator() : nullptr;
}

ILevelController* GameManager::LevelControllerFor(const char* relay) {
  ILevelController* controller = FindLevelController();
  if (!controller) {
    engine::Log::Error(std::string("\"GameController\" not found: ") + relay +
                       " has no level controller to reach");
  }
  return controller;
}

void GameManager::TaskComplete() {
  if (Objectives >= 1) --Objectives;
  if (ILevelController* controller = LevelControllerFor("TaskComplete")) controller->OnLevelCheck(0);
}

void GameManager::GameLoose(int reasonIndex) {
  if (GameStatus == kLoose) {
    engine::Log::Warning("Game loose being called multiple times !");
    return;
  }
  GameStatus = kLoose;
  if (ILevelController* controller = LevelControllerFor("GameLoose")) controller->OnLevelCheck(reasonIndex);
}

void GameManager::PauseTimer() {
  if (ILevelController* controller = LevelControllerFor("PauseTimer")) controller->SetTimerPaused(true);
}

void GameManager::ResumeTimer() {
  if (ILevelController* controller = LevelControllerFor("ResumeTimer")) controller->SetTimerPaused(false);
}

}  // namespace game
