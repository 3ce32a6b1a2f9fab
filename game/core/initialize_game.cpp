// The bootstrap: default record, load, mark initialised.
#include "game/core/initialize_game.h"

#include <memory>

#include "game/core/game_manager.h"
#include "game/core/save_data.h"
#include "game/core/zrk_save_load.h"

namespace game {

void InitializeGame() {
  GameManager& manager = GameManager::Instance();
  if (manager.Initialized) return;
  SaveData::SetInstance(std::make_unique<SaveData>());
  ZRK_SaveLoad::LoadProgress();
  manager.Initialized = true;
}

}  // namespace game
