// The scene catalogue and the reward kinds, with the member names scenes and log lines use.
#pragma once

#include <array>
#include <utility>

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

// Member names for scene-file fields of these types (found by the engine's enum reader).
constexpr auto EnumEntries(Scenes) {
  return std::array{std::pair{Scenes::SplashScreen, "SplashScreen"}, std::pair{Scenes::MainMenu, "MainMenu"},
                    std::pair{Scenes::LevelSelection, "LevelSelection"},
                    std::pair{Scenes::PlayerSelection, "PlayerSelection"}, std::pair{Scenes::GamePlay, "GamePlay"}};
}
constexpr auto EnumEntries(RewardTypes) {
  return std::array{std::pair{RewardTypes::Coins, "Coins"}, std::pair{RewardTypes::Other, "Other"}};
}

// The member's name, e.g. NameOf(Scenes::GamePlay) is "GamePlay"; "" for a value outside the enum.
const char* NameOf(Scenes scene);
const char* NameOf(RewardTypes type);

}  // namespace game
