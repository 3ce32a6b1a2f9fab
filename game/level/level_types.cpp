// Registration of the level components the scene files name.
#include "game/level/game_tutorial.h"
#include "game/level/level_definition.h"
#include "game/level/zrk_game_controller.h"

namespace game {

void RegisterLevelTypes() {
  engine::RegisterComponent<ZRK_GameController>("ZRK_GameController");
  engine::RegisterComponent<GameTutorial>("GameTutorial");
  engine::RegisterComponent<LevelDefinition>("LevelDefinition");
}

}  // namespace game
