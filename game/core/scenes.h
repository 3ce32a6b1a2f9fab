// The scene catalogue and the reward kinds, with the member names scenes and log lines use.
#pragma once

namespace game {

// Scenes are loaded by member name ("GamePlay"), never by number.
enum class Scenes {
  SplashScreen = 0,
  MainMenu = 1,
  LevelSelection = 2,
  PlayerSelection = 3,
  GamePlay = 4,
};

enum class RewardTypes {
  Coins = 0,
  Other = 1,
};

// The member's name, e.g. NameOf(Scenes::GamePlay) is "GamePlay"; "" for a value outside the enum.
const char* NameOf(Scenes scene);
const char* NameOf(RewardTypes type);

}  // namespace game
