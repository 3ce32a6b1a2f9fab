// The names the content, the scripts and older callers use for the game in play: a thin view of
// the session in the world's context (session.h). New code reads the session itself.
#pragma once

#include <functional>
#include <optional>
#include <string>

#include "game/core/level_controller_link.h"
#include "game/core/modes.h"
#include "game/core/session.h"

namespace game {

class GameManager {
 public:
  // The lose flag, spelled as every loss test compares it.
  static constexpr const char* kLoose = Session::kLost;

  // The fields, each the session's: written here, read there, and the other way round.
  bool& Initialized;
  int& CurrentLevel;   // Session::level
  int& CurrentPlayer;  // Session::bus
  std::optional<std::string>& GameStatus;
  int& Objectives;     // Session::objectivesLeft
  int& GameMode;       // Session::mode
  bool& SessionAd;

  // The session's playable levels per mode, under its old name.
  struct TotalLevelsView {
    operator int() const { return CurrentSession().playableLevels; }
    TotalLevelsView& operator=(int n) {
      CurrentSession().playableLevels = n;
      return *this;
    }
  };
  static inline TotalLevelsView totalLevelsCount;

  // The view of the current world's session (the process's while no world lives).
  static GameManager& Instance();

  void TaskComplete() { session_.ObjectiveDone(); }
  void GameLoose(int reasonIndex) { session_.Lose(LossReason{reasonIndex}); }
  void PauseTimer() { session_.PauseClock(); }
  void ResumeTimer() { session_.ResumeClock(); }

  // Where the reports go instead of the level controller (Session::SetControllerLocator).
  static void SetLevelControllerLocator(std::function<ILevelController*()> locator);

  // The current session back to a new run's values, the locator forgotten.
  static void ResetForTests();

  // Made by the context store, bound to the session of the same store.
  GameManager();
  GameManager(const GameManager&) = delete;
  GameManager& operator=(const GameManager&) = delete;

 private:
  explicit GameManager(Session& session);
  Session& session_;
};

}  // namespace game
