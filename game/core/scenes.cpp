// Names of the scene catalogue and reward kinds.
#include "game/core/scenes.h"

namespace game {

// The strings must match those EnumEntries gives in the header; the two lists are kept by hand.
const char* NameOf(Scenes scene) {
  switch (scene) {
    case Scenes::SplashScreen: return "SplashScreen";
    case Scenes::MainMenu: return "MainMenu";
    case Scenes::LevelSelection: return "LevelSelection";
    case Scenes::PlayerSelection: return "PlayerSelection";
    case Scenes::GamePlay: return "GamePlay";
  }
  // Reached only by a number cast to the enum, such as Scenes(9).
  return "";
}

const char* NameOf(RewardTypes type) {
  switch (type) {
    case RewardTypes::Coins: return "Coins";
    case RewardTypes::Other: return "Other";
  }
  return "";
}

}  // namespace game
