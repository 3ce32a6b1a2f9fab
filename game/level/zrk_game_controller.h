// The level controller of the gameplay scene: builds the chosen level, runs its clock and
// objectives, decides the outcome, pays the rewards and serves the level's panel buttons.
#pragma once

#include <string>
#include <vector>

#include "engine/core/reflection.h"
#include "game/core/level_controller_link.h"
#include "game/core/scenes.h"
#include "game/level/level_records.h"

namespace game {

class ZRK_GameController : public engine::Component, public ILevelController {
 public:
  // The clock's last seconds: a light red that reads on the clock's dark box.
  static constexpr engine::Color kClockWarning{1, 0.35f, 0.3f, 1};
  // ---- authored ----
  Scenes PreviousScene = Scenes::MainMenu;
  Scenes NextScene = Scenes::GamePlay;
  Game_Dialogues Game_Elements;
  SFX_Objects SFX_Elements;
  std::vector<engine::Ref<engine::GameObject>> allPlayers;  // bus templates, in the garage's order
  int PlayableLevels = 6;
  std::vector<Level_Data> Levels;  // entry n - 1 defines level n
  bool ReasonBased = false;
  std::vector<GameOver> States;
  // Reason 0 is reported by both the clock and the fuel tank: the one that ran out adds its text
  // after reason 0's and, when set, replaces its icon.
  GameOver ClockOutReason;
  GameOver FuelOutReason;
  float GameWinDelay = 0;
  float GameLooseDelay = 0;
  engine::Ref<engine::GameObject> FadeImage;
  engine::Ref<engine::GameObject> MiniMap;

  // ---- run-time, public ----
  float LevelTime = 0;  // seconds left on the clock
  bool TimerPaused = false;

  // Creation step: the level is built here, before any Start of the scene.
  void Awake() override;
  // Scene start: the bus is spawned once every component of the scene exists.
  void Start() override;
  // The session's reports stop reaching this controller.
  void OnDestroy() override;

  void SpawnPlayer();
  void PreloadSounds();
  void ShowInstruction();

  // ILevelController: the session's reports (Session::ObjectiveDone, Lose) arrive here.
  void OnLevelCheck(int reasonIndex) override;
  void SetTimerPaused(bool paused) override { TimerPaused = paused; }

  // Buttons.
  void PauseGame();
  void ResumeGame();
  void RetryLevel();
  void NextLevel();
  void MainMenu();
  void ShowUnlockEverythingPopup();
  void UnlockEverything();
  bool CheckEverythingUnlocked() const;

  // Whether level number `level` has a definition to play.
  bool HasLevel(int level) const;
  // Whether the completion panel's Next can load a level after this one: not on the last
  // playable level, not past the mode's block, and only to a level that is defined.
  bool HasNextLevel() const;

  // ---- read-only views of the run-time state ----
  int currentLevelNumber() const { return currentLevel; }
  int finishCount() const { return FinishCount; }
  bool timerEnabled() const { return isTimerEnabled; }
  // The win or the loss has been decided: its sequence (sounds, saves, panel) is under way.
  bool outcomeDecided() const { return outcomeDecided_; }
  int levelReward() const { return Level_Reward; }
  int lastReward() const { return reward; }
  float timePercent() const { return TimePerct; }
  engine::GameObject* audioSourceParent() const { return AudioSource_Parent.Get(); }
  engine::GameObject* fxAudioSource() const { return FX_AudioSource.Get(); }

  static void Describe(engine::TypeBuilder<ZRK_GameController>& t);

 private:
  void Init();
  void InitializeAudio(const std::string& name);
  void InitializeLevel();
  void ActivateLevel();
  void LevelSpecificDecisions();
  void SetItemPosition(const ItemSpawner& item);
  void ActivateFinishPoint();
  void AdvanceObjective();  // the next finish point, or a warning when the level has no objectives
  void GameTimer();
  engine::Routine OnLevelStatus();
  void GiveRewards();
  void CalculateRewardAmount(int index);
  void SetGameOverReason(int reasonIndex);
  void DisableAudio();
  void NameTheLimit(int reasonIndex);
  std::string ClockText() const;
  // Unlocks the next level of the mode when the frontier level was won; true when it changed the
  // record (not saved here: the win saves once, coins and unlock together).
  bool UpdateLevel();
  void HideWaysToANextLevel();
  Level_Data& L() { return Levels[size_t(currentLevel - 1)]; }

  int currentLevel = 0;
  int FinishCount = 0;
  bool isTimerEnabled = false;
  engine::Ref<engine::GameObject> AudioSource_Parent;
  engine::Ref<engine::GameObject> FX_AudioSource;
  int minutes = 0;
  int seconds = 0;
  int Level_Reward = 0;
  int reward = 0;
  float TimePerct = 0;

  bool levelMissing_ = false;    // CurrentLevel had no definition: the scene goes back to the menu
  bool outcomeDecided_ = false;  // the win or loss sequence has started; later reports are ignored
  bool clockRanOut_ = false;     // the loss came from this controller's own clock
};

// Registers the level components (an unwired controller is found by its tag).
void RegisterLevelTypes();

}  // namespace game
