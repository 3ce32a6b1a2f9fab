// The bootstrap: default record, load, mark initialised.
#include "game/core/initialize_game.h"

#include <memory>

#include "game/core/session.h"
#include "game/core/save_data.h"
#include "game/core/zrk_save_load.h"

namespace game {

void InitializeGame() {
  Session& session = CurrentSession();
  if (session.initialized) return;
  SaveData::SetInstance(std::make_unique<SaveData>());
  ZRK_SaveLoad::LoadProgress();
  session.initialized = true;
}

}  // namespace game
