// The running game's state that outlives scenes, and the relays from gameplay to the level controller.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "game/core/level_controller_link.h"

namespace game {

// Each mode owns a block of 20 global level numbers: city 1-20, highway 21-40, off-road 41-60.
inline constexpr int kLevelsPerModeBlock = 20;
inline constexpr int GlobalLevelNumber(int gameMode, int levelInMode) {
  return levelInMode + kLevelsPerModeBlock * gameMode;
}
inline constexpr int LevelNumberInMode(int globalLevel, int gameMode) {
  return globalLevel - kLevelsPerModeBlock * gameMode;
}

class GameManager {
 public:
  // The lose flag, spelled as every loss test compares it.
  static constexpr const char* kLoose = "Loose";

  bool Initialized = false;
  int CurrentLevel = 1;
  int CurrentPlayer = 1;
  std::optional<std::string> GameStatus;  // "Loose" once the level is lost; null otherwise
  int Objectives = 0;
  int GameMode = 0;
  bool SessionAd = false;

  static inline int totalLevelsCount = 20;

  // Created on first use; the same instance for the rest of the process.
  static GameManager& Instance();

  void TaskComplete();
  void GameLoose(int reasonIndex);
  void PauseTimer();
  void ResumeTimer();

  // How the relays reach the level controller. Unset, they look up the object tagged
  // "GameController" in the running world; tests may point them elsewhere.
  static void SetLevelControllerLocator(std::function<ILevelController*()> locator);

  // Forgets the instance, the locator and totalLevelsCount, as at process start.
  static void ResetForTests();

 private:
  static ILevelController* FindLevelController();
  static ILevelController* LevelControllerFor(const char* relay);

  static inline std::unique_ptr<GameManager> instance;
  static inline std::function<ILevelController*()> levelControllerLocator;
};

}  // namespace game
