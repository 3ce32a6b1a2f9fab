// GameManager: lazy creation and the four relays.
#include "game/core/game_manager.h"

#include "engine/core/log.h"
#include "engine/core/world.h"

namespace game {

GameManager& GameManager::Instance() {
  if (!instance) instance = std::make_unique<GameManager>();
  return *instance;
}

void GameManager::SetLevelControllerLocator(std::function<ILevelController*()> locator) {
  levelControllerLocator = std::move(locator);
}

// Destroys the current instance, so a reference kept from Instance() dangles; the next Instance()
// call builds one with default fields.
void GameManager::ResetForTests() {
  instance.reset();
  levelControllerLocator = nullptr;
  totalLevelsCount = 20;
}

ILevelController* GameManager::FindLevelController() {
  // An installed locator has the final say: if it returns null, the tag lookup below is not tried.
  if (levelControllerLocator) return levelControllerLocator();
  // The one object tagged "GameController" in the active gameplay scene carries the controller.
  engine::World* world = engine::World::Current();
  engine::GameObject* go = world ? world->FindWithTag("GameController") : nullptr;
  if (!go) return nullptr;
  // Matches by interface, so the first component that implements ILevelController wins, whatever
  // its concrete type.
  for (const auto& c : go->components())
    if (auto* controller = dynamic_cast<ILevelController*>(c.get())) return controller;
  return nullptr;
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
  // Stops at zero: from 1, the first call leaves 0 and a second keeps 0, yet both go on to the
  // relay.
  if (Objectives >= 1) --Objectives;
  if (ILevelController* controller = LevelControllerFor("TaskComplete")) controller->OnLevelCheck(0);
}

void GameManager::GameLoose(int reasonIndex) {
  if (GameStatus == kLoose) {
    engine::Log::Warning("Game loose being called multiple times !");
    return;
  }
  // Set before the relay, so a GameLoose call made from inside OnLevelCheck stops at the test
  // above; it stays set even when no controller is found.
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
