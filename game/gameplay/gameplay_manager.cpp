// GamePlayManager: installation through the class-wide reference.
#include "game/gameplay/gameplay_manager.h"

#include "engine/core/world.h"
#include "game/gameplay/cab_types.h"

namespace game {

void GamePlayManager::Awake() {
  // A manager freed with an earlier scene reads as null here, so a new scene installs its own.
  if (GamePlayManager* live = gameplaymanager.Get(); live && live != this) {
    world().Destroy(&gameObject());
    return;
  }
  gameplaymanager = this;
}

void RegisterGameplayTypes() {
  engine::RegisterComponent<GamePlayManager>("GamePlayManager");
  RegisterCabTypes();
}

}  // namespace game
