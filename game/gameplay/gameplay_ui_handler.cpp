// GamePlayUIHandler: registration with the gameplay manager.
#include "game/gameplay/gameplay_ui_handler.h"

#include "engine/core/log.h"
#include "game/gameplay/gameplay_manager.h"

namespace game {

// Stores this dashboard in the installed manager's gameplayUIHandler, so the manager's Awake must
// run first; otherwise an error is logged and nothing is linked.
void GamePlayUIHandler::Awake() {
  if (GamePlayManager* manager = GamePlayManager::gameplaymanager.Get()) manager->gameplayUIHandler = this;
  else engine::Log::Error(gameObject().Path() + ": the dashboard was created with no gameplay manager in the scene");
}

}  // namespace game
