// ZRK_GameController: level start, the clock, objective checks, the outcome and the buttons.
#include "game/level/zrk_game_controller.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "engine/audio/audio_source.h"
#include "engine/core/log.h"
#include "engine/core/world.h"
#include "engine/minimap/minimap.h"
#include "engine/vehicle/vehicle_camera.h"
#include "engine/vehicle/vehicle_controller.h"
#include "engine/vehicle/vehicle_scene_manager.h"
#include "game/core/coins.h"
#include "game/core/modes.h"
#include "game/core/session.h"
#include "game/core/helper.h"
#include "game/core/initialize_game.h"
#include "game/core/save_data.h"
#include "game/replay/replay_system.h"
#include "game/core/zrk_save_load.h"
#include "game/bus/bus_handler.h"
#include "game/gameplay/gameplay_manager.h"
#include "game/level/checks/reference_check.h"
#include "game/world/start_cam_follow.h"
#include "game/cab/settings_ui_handler.h"
#include "game/services/analytics_reporter.h"
#include "game/services/zrk_ads_manager.h"

namespace game {
namespace {

// Runs one level from scene start to payout. Awake resets the shared state, keeps the played
// level's scenery, arms the first objective and starts the clock; Start then spawns the bus.
// Progress arrives through OnLevelCheck, which reads GameManager's Objectives and GameStatus to
// choose between the next objective, a loss and a win. The first win or loss is final and hands
// over to the OnLevelStatus coroutine, which saves, pays and shows the panel. FinishCount tracks
// which objective is armed, and levelMissing_ keeps the rest idle when the level does not exist.
std::string TwoDigits(int n) {
  char buf[16];
  // Pads but does not cut: 7 gives "07" and 125 gives "125", so a clock of 100 minutes or more
  // simply grows wider.
  std::snprintf(buf, sizeof buf, "%02d", n);
  return buf;
}

// A limit out of bounds counts as none (reported at the start; a timed level is then untimed).
int TimeLimit(const Level_Data& level) { return int(std::max(level.TimeLimitSeconds(), 0LL)); }

// The panels, labels and players a scene may leave unset: the level start reports each one
// (CheckControllerReferences) and the level plays on without it.
void Show(const engine::Ref<engine::GameObject>& object, bool on) {
  if (engine::GameObject* go = object.Get()) go->SetActive(on);
}
void SetText(const engine::Ref<engine::Text>& label, const std::string& text) {
  if (engine::Text* t = label.Get()) t->text = text;
}

const char* ModeName(const Session& session) {
  const ModeInfo* mode = session.Mode();
  return mode ? mode->name : "unknown mode";
}

}  // namespace

// The strings are separate from the C++ identifiers, so renaming a member does not rename its
// entry here. GameTimer is absent because code starts it, through InvokeRepeating.
void ZRK_GameController::Describe(engine::TypeBuilder<ZRK_GameController>& t) {
  t.Field("PreviousScene", &ZRK_GameController::PreviousScene)
      .Field("NextScene", &ZRK_GameController::NextScene)
      .Field("Game_Elements", &ZRK_GameController::Game_Elements)
      .Field("SFX_Elements", &ZRK_GameController::SFX_Elements)
      .Field("allPlayers", &ZRK_GameController::allPlayers)
      .Field("PlayableLevels", &ZRK_GameController::PlayableLevels)
      .Field("Levels", &ZRK_GameController::Levels)
      .Field("ReasonBased", &ZRK_GameController::ReasonBased)
      .Field("States", &ZRK_GameController::States)
      .Field("ClockOutReason", &ZRK_GameController::ClockOutReason)
      .Field("FuelOutReason", &ZRK_GameController::FuelOutReason)
      .Field("GameWinDelay", &ZRK_GameController::GameWinDelay)
      .Field("GameLooseDelay", &ZRK_GameController::GameLooseDelay)
      .Field("FadeImage", &ZRK_GameController::FadeImage)
      .Field("MiniMap", &ZRK_GameController::MiniMap)
      .Method("PauseGame", &ZRK_GameController::PauseGame)
      .Method("ResumeGame", &ZRK_GameController::ResumeGame)
      .Method("RetryLevel", &ZRK_GameController::RetryLevel)
      .Method("NextLevel", &ZRK_GameController::NextLevel)
      .Method("MainMenu", &ZRK_GameController::MainMenu)
      .Method("ShowUnlockEverythingPopup", &ZRK_GameController::ShowUnlockEverythingPopup)
      .Method("UnlockEverything", &ZRK_GameController::UnlockEverything)
      .Method("ShowInstruction", &ZRK_GameController::ShowInstruction)
      .Method("OnLevelCheck", &ZRK_GameController::OnLevelCheck);
}

// ---------------------------------------------------------------------------------------------
// Level start

void ZRK_GameController::Awake() {
  Session& session = SessionOf(world());
  session.Listen(this);
  session.status.reset();
  world().time().timeScale = 1;
  engine::AudioListener::SetPause(false);
  CheckControllerReferences(*this, session.level, [this](const std::string& m) { world().ReportAuthoringError(m); });
  Init();
  if (levelMissing_) return;
  Show(FadeImage, true);
  AnalyticsReporter::SendLevelEvent(LevelEvent::StartLevel);
  engine::Log::Info("Level " + std::to_string(currentLevel) + " started: " + ModeName(session) + " " +
                    std::to_string(LevelNumberInMode(currentLevel, session.mode)) + ", bus " +
                    std::to_string(session.bus) + ", " + std::to_string(session.objectivesLeft) + " objective(s), " +
                    (isTimerEnabled ? ClockText() + " on the clock" : "no clock"));
}

void ZRK_GameController::Init() {
  Session& session = SessionOf(world());
  if (!session.initialized) InitializeGame();
  InitializeAudio("FX_AudioSource");
  currentLevel = session.level;
  if (!HasLevel(currentLevel)) {
    // Nothing to build or spawn: the player goes back to the menu instead of a broken level.
    engine::Log::Error("Level " + std::to_string(currentLevel) +
                       " has no definition in the inspector, returning to the main menu !");
    levelMissing_ = true;
    session.objectivesLeft = 0;
    world().LoadScene(NameOf(Scenes::MainMenu));
    return;
  }
  InitializeLevel();
  ActivateLevel();
  LevelSpecificDecisions();
}

bool ZRK_GameController::HasLevel(int level) const {
  // Level numbers count from 1 and the vector from 0, so level 1 is Levels[0]. Numbers below 1 are
  // refused before the cast to size_t would turn them into huge indices.
  if (level < 1 || size_t(level) > Levels.size()) return false;
  // A null entry stands for a level number that is not built yet: no scenery, no objectives.
  const Level_Data& l = Levels[size_t(level - 1)];
  return l.LevelObject || !l.Objectives.empty();
}

bool ZRK_GameController::HasNextLevel() const {
  if (levelMissing_ || currentLevel == PlayableLevels) return false;
  return LevelNumberInMode(currentLevel, SessionOf(world()).mode) < kLevelsPerModeBlock &&
         HasLevel(currentLevel + 1);
}

void ZRK_GameController::InitializeAudio(const std::string& name) {
  AudioSource_Parent = world().Find("SFXController");
  engine::GameObject* parent = AudioSource_Parent.Get();
  if (!parent)
    world().ReportAuthoringError("Scene authoring error: the gameplay scene has no object named SFXController; "
                                 "the level's sounds play from the scene's origin");
  engine::GameObject& fx = world().CreateGameObject(name, parent);
  if (parent) {
    fx.transform().SetPosition(parent->transform().Position());
    fx.transform().SetRotation(parent->transform().Rotation());
  }
  fx.AddComponent<engine::AudioSource>().priority = 128;
  FX_AudioSource = &fx;
}

void ZRK_GameController::InitializeLevel() {
  Level_Data& level = L();
  world().time().timeScale = 1;
  for (auto* panel : {&Game_Elements.LevelComplete, &Game_Elements.FinalComplete, &Game_Elements.LevelFailed,
                      &Game_Elements.GameExit, &Game_Elements.LoadingScreen, &Game_Elements.PauseMenu,
                      &Game_Elements.HelpScreen})
    Show(*panel, false);
  SetText(Game_Elements.CurrentLevel_Text, "Level " + std::to_string(currentLevel));

  if (!level.Objectives.empty()) {
    for (size_t i = 0; i < level.Objectives.size(); ++i) {
      const Objectives_Info& o = level.Objectives[i];
      if (o.FinishPoint) o.FinishPoint->SetActive(false);
      if (o.Instruction.empty())
        engine::Log::Warning("Please write insctruction for Level->" + std::to_string(SessionOf(world()).level) +
                             " Objective->" + std::to_string(i + 1) + " in the inspector !");
    }
  } else {
    world().ReportAuthoringError("No Objectives have been defined in the inspector !");
  }

  for (const ItemSpawner& item : level.Items) SetItemPosition(item);

  if (level.GiveReward && level.RewardLevels.empty())
    world().ReportAuthoringError("No Rewards have been defined in the inspector !");
}

void ZRK_GameController::SetItemPosition(const ItemSpawner& item) {
  if (!item.Item || !item.SpawnPoint) return;  // reported with the references at the start
  item.Item->transform().SetPosition(item.SpawnPoint->transform().Position());
  item.Item->transform().SetRotation(item.SpawnPoint->transform().Rotation());
}

void ZRK_GameController::ActivateLevel() {
  for (size_t i = 0; i < Levels.size(); ++i) {
    engine::GameObject* root = Levels[i].LevelObject.Get();
    if (!root) continue;  // a level made of objectives alone has no scenery of its own
    if (int(i) + 1 == currentLevel) {
      root->SetActive(true);
    } else {
      // Off at once, gone at the end of the frame: what is built from the active scenery while
      // the scene starts (the navigation mesh) sees the played level only.
      root->SetActive(false);
      world().Destroy(root);
    }
  }
  SessionOf(world()).objectivesLeft = int(L().Objectives.size());
  LevelTime = float(TimeLimit(L()));
}

void ZRK_GameController::LevelSpecificDecisions() {
  Level_Data& level = L();
  if (!level.Objectives.empty()) ActivateFinishPoint();
  isTimerEnabled = level.isTimeBased;
  if (isTimerEnabled && TimeLimit(level) <= 0) {
    // (A limit of more than a day, or with a negative part, is one the clock cannot show either.)
    // A clock that starts at zero shows "00:-1" and never runs out: play the level untimed.
    world().ReportAuthoringError("Scene authoring error: level " + std::to_string(currentLevel) +
                                 " is timed but its time limit is " + std::to_string(level.Minutes) + ":" +
                                 TwoDigits(level.Seconds) + "; it is played untimed");
    isTimerEnabled = false;
  }
  Show(Game_Elements.Timer, isTimerEnabled);
  if (isTimerEnabled) InvokeRepeating("GameTimer", [this] { GameTimer(); }, 0, 1);
}

void ZRK_GameController::ActivateFinishPoint() {
  auto& objectives = L().Objectives;
  const int count = int(objectives.size());
  // FinishCount is the number of objectives already shown, so FinishCount - 1 is the current one
  // and FinishCount the next. With two objectives, the first call arms 0 and leaves the count at
  // 1, the second swaps 0 for 1 and leaves it at 2, and the third switches 1 off and stops.
  if (FinishCount > 0 && FinishCount - 1 < count) {
    const Objectives_Info& previous = objectives[size_t(FinishCount - 1)];
    if (previous.FinishPoint) previous.FinishPoint->SetActive(false);
    if (FinishCount == count) return;  // the last one is done
  }
  if (FinishCount >= count) return;
  const Objectives_Info& next = objectives[size_t(FinishCount)];
  if (next.FinishPoint) next.FinishPoint->SetActive(true);
  ShowInstruction();
}

void ZRK_GameController::ShowInstruction() {
  if (!HasLevel(currentLevel)) return;
  auto& objectives = L().Objectives;
  if (FinishCount < 0 || size_t(FinishCount) >= objectives.size()) return;
  SetText(Game_Elements.InstructionText, objectives[size_t(FinishCount)].Instruction);
  ++FinishCount;
}

void ZRK_GameController::OnDestroy() { SessionOf(world()).StopListening(this); }

void ZRK_GameController::Start() {
  if (levelMissing_) return;
  SpawnPlayer();
  PreloadSounds();
}

void ZRK_GameController::PreloadSounds() {
  // The result's sound decoded on the result's frame was a hitch; every clip the scene holds is
  // decoded now instead.
  engine::GameObject* fx = FX_AudioSource.Get();
  if (auto* source = fx ? fx->GetComponent<engine::AudioSource>() : nullptr) {
    source->Preload(SFX_Elements.LevelCompleteSFX);
    source->Preload(SFX_Elements.LevelFailedSFX);
  }
  for (engine::AudioSource* s : world().FindObjectsOfType<engine::AudioSource>(true)) s->Preload(s->clip);
}

void ZRK_GameController::SpawnPlayer() {
  if (!HasLevel(currentLevel)) return;
  // Without a spawn point the bus starts where the level's scenery does (reported at the start).
  const engine::GameObject* spawnAt = L().playerSpawnPoint ? L().playerSpawnPoint.Get() : L().LevelObject.Get();
  const glm::vec3 position = spawnAt ? spawnAt->transform().Position() : glm::vec3(0);
  const glm::quat rotation = spawnAt ? spawnAt->transform().Rotation() : glm::quat(1, 0, 0, 0);
  const int player = SessionOf(world()).bus;
  if (player < 0 || size_t(player) >= allPlayers.size() || !allPlayers[size_t(player)]) {
    engine::Log::Error("No bus template for CurrentPlayer " + std::to_string(player) + " !");
    return;
  }
  engine::GameObject* bus = world().Instantiate(*allPlayers[size_t(player)], position, rotation);
  auto* vehicle = bus->GetComponent<engine::VehicleController>();
  if (!vehicle) {
    engine::Log::Error("The bus template for CurrentPlayer " + std::to_string(player) +
                       " has no VehicleController: no bus to drive !");
    return;
  }
  if (GamePlayManager* manager = GamePlayManager::gameplaymanager.Of(world())) manager->CurrentPlayerBus = vehicle;
  else engine::Log::Error("The gameplay scene has no GamePlayManager: the bus is not handed on !");
  engine::VehicleSceneManager::Of(world()).RegisterPlayerVehicle(vehicle);
  if (engine::GameObject* map = MiniMap.Get())
    if (auto* minimap = map->GetComponent<engine::MiniMap>()) minimap->target = bus;
  if (auto* cam = world().FindObjectOfType<engine::VehicleCamera>()) {  // the driving view
    if (const auto* rig = bus->GetComponent<BusHandler>()) rig->ApplyViews(*cam);
    cam->SetTarget(bus);
  }
}

// ---------------------------------------------------------------------------------------------
// The clock and the objective checks

void ZRK_GameController::GameTimer() {
  if (TimerPaused) return;
  // The clock starts when the player takes the bus: not while the intro flies over the level.
  if (const GamePlayManager* manager = GamePlayManager::gameplaymanager.Of(world()))
    if (const StartCamFollow* intro = manager->startCamera.Get(); intro && intro->isActiveAndEnabled() && !intro->handedOver())
      return;
  Session& session = SessionOf(world());
  const bool lost = session.Lost();
  if (LevelTime >= 0 && !lost && session.objectivesLeft > 0) LevelTime -= 1;
  const int s = int(LevelTime);
  seconds = s % 60;
  minutes = s / 60;
  SetText(Game_Elements.Timer_txt, TwoDigits(minutes) + ":" + TwoDigits(seconds));
  if (LevelTime > 0 && LevelTime <= 15) {
    if (engine::Text* clock = Game_Elements.Timer_txt.Get()) clock->color = kClockWarning;
    Show(SFX_Elements.CountDown, true);
    if (session.objectivesLeft <= 0) Show(SFX_Elements.CountDown, false);
  } else if (LevelTime == 0 && !lost && session.objectivesLeft > 0) {
    Show(SFX_Elements.CountDown, false);
    clockRanOut_ = true;
    session.Lose(LossReason::LimitReached);
  }
}

void ZRK_GameController::OnLevelCheck(int reasonIndex) {
  if (levelMissing_) return;  // the scene is on its way back to the menu
  const Session& session = SessionOf(world());
  const bool lost = session.Lost();
  Level_Data& level = L();
  if (session.objectivesLeft > 0 && !lost) {
    AdvanceObjective();
    return;
  }
  // Once won or lost, a late report (a walker after the clock ran out, a second loss) would run
  // the outcome again: pay twice, show a second panel. The first outcome stands.
  if (outcomeDecided_) {
    engine::Log::Warning("Level " + std::to_string(currentLevel) + " is already over, report ignored !");
    return;
  }
  outcomeDecided_ = true;
  engine::AssetPath clip;
  if (session.objectivesLeft > 0) {
    DisableAudio();
    if (ReasonBased) SetGameOverReason(reasonIndex);
    NameTheLimit(reasonIndex);
    clip = SFX_Elements.LevelFailedSFX;
  } else {
    AdvanceObjective();
    engine::Log::Info("Level " + std::to_string(currentLevel) + " won" +
                      (isTimerEnabled ? " with " + ClockText() + " left" : std::string()));
    if (level.GiveReward) GiveRewards();
    DisableAudio();
    clip = SFX_Elements.LevelCompleteSFX;
  }
  if (engine::GameObject* fx = FX_AudioSource.Get())
    if (auto* source = fx->GetComponent<engine::AudioSource>()) source->PlayOneShot(clip);
  StartCoroutine(OnLevelStatus());
}

void ZRK_GameController::AdvanceObjective() {
  if (!L().Objectives.empty()) ActivateFinishPoint();
  else engine::Log::Warning("No Objectives have been defined in the inspector !");
}

void ZRK_GameController::DisableAudio() {
  for (auto& music : SFX_Elements.BGMusicLoops) Show(music, false);
}

void ZRK_GameController::SetGameOverReason(int reasonIndex) {
  if (!States.empty() && reasonIndex >= 0 && size_t(reasonIndex) < States.size()) {
    Show(Game_Elements.ReasonObject, true);
    if (engine::Image* logo = Game_Elements.GameOverLogo.Get()) logo->sprite = States[size_t(reasonIndex)].Icon;
    SetText(Game_Elements.GameOverText, States[size_t(reasonIndex)].Reason);
  } else {
    engine::Log::Error("Game over reason for index " + std::to_string(reasonIndex) + " does not exist !");
  }
}

// Reason 0 is what both the clock and the tank report. The controller knows when its own clock
// ran out, so any other reason-0 loss is the tank's; the shown text names the one that did.
void ZRK_GameController::NameTheLimit(int reasonIndex) {
  std::string cause = "reason " + std::to_string(reasonIndex);
  if (reasonIndex == 0) {
    cause = clockRanOut_ ? "the clock ran out" : "the fuel ran out";
    const GameOver& limit = clockRanOut_ ? ClockOutReason : FuelOutReason;
    // The same switches that let SetGameOverReason show a reason. Without them no text was written
    // for this one to extend, and the cause goes to the log alone.
    if (ReasonBased && !States.empty()) {
      engine::Text* text = Game_Elements.GameOverText.Get();
      // An empty States text is replaced, any other is extended: "Game over" with the limit's "Out
      // of time" reads "Game over Out of time".
      if (text && !limit.Reason.empty())
        text->text = text->text.empty() ? limit.Reason : text->text + " " + limit.Reason;
      if (engine::Image* logo = Game_Elements.GameOverLogo.Get(); logo && !limit.Icon.empty()) logo->sprite = limit.Icon;
    }
  }
  engine::Log::Info("Level " + std::to_string(currentLevel) + " lost: " + cause);
}

std::string ZRK_GameController::ClockText() const {
  const int s = int(LevelTime);
  return TwoDigits(s / 60) + ":" + TwoDigits(s % 60);
}

// ---------------------------------------------------------------------------------------------
// The outcome

engine::Routine ZRK_GameController::OnLevelStatus() {
  ReplaySystem::NoteLevelEnded(world(), GameManager::Instance().GameStatus != GameManager::kLoose);
  CancelInvoke();
  Session& session = SessionOf(world());
  session.PauseClock();
  Show(SFX_Elements.CountDown, false);
  if (session.Lost()) {
    co_await engine::WaitForSeconds{GameLooseDelay};
    Show(Game_Elements.LevelFailed, true);
    AnalyticsReporter::SendLevelEvent(LevelEvent::Failed);
  } else {
    bool changed = UpdateLevel();
    // Paid and recorded before the wait: Pause stays on screen during it, and leaving through
    // its Restart or Menu must not take the reward and the completion away.
    const bool final = currentLevel == PlayableLevels;
    if (!final) {
      AnalyticsReporter::SendLevelEvent(LevelEvent::Completed);
      if (const ModeInfo* mode = session.Mode()) {
        Level_Reward = kCoinsPerLevelInMode * session.level - mode->rewardOffset();
        AddCoins(*SaveRecordOf(world()), Level_Reward);
        changed = true;
      }
    }
    // The unlock and the coins in one write: a kill can leave the win whole or not at all.
    if (changed) ZRK_SaveLoad::SaveProgressInBackground();
    co_await engine::WaitForSeconds{GameWinDelay};
    if (!final && !HasNextLevel()) HideWaysToANextLevel();
    Show(final ? Game_Elements.FinalComplete : Game_Elements.LevelComplete, true);
    SetText(Game_Elements.CurrentLevelReward_Text, std::to_string(Level_Reward));
    SetText(Game_Elements.TotalReward_Text, std::to_string(SaveRecordOf(world())->Coins));
    engine::Log::Info("Level " + std::to_string(currentLevel) + " paid " + std::to_string(Level_Reward) +
                      " coins; " + std::to_string(SaveRecordOf(world())->Coins) + " in all");
  }
  world().time().timeScale = 0.1;
  co_await engine::WaitForSecondsRealtime{2};
  ZRK_AdsManager::ShowInterstitial();
}

// The last level of a mode that is not the final one: the panel keeps Retry and Menu, as the
// final panel does, and drops what could only lead on to a level that is not there.
void ZRK_GameController::HideWaysToANextLevel() {
  if (engine::GameObject* next = Game_Elements.NextLevel_Btn.Get()) next->SetActive(false);
  // With everything unlocked the offer button is a second Next (ShowUnlockEverythingPopup).
  if (CheckEverythingUnlocked())
    if (engine::GameObject* offer = Game_Elements.UnlockEverything_Btn.Get()) offer->SetActive(false);
  engine::Log::Info("Level " + std::to_string(currentLevel) + " has no next level to play: the panel shows no Next");
}

bool ZRK_GameController::UpdateLevel() {
  SaveData& save = *SaveRecordOf(world());
  const ModeInfo* mode = SessionOf(world()).Mode();
  if (!mode) return false;
  int* level = &(save.*mode->unlocked);
  int* cleared = &(save.*mode->cleared);
  const int number = mode->LevelInMode(currentLevel);
  if (number != *level) return false;  // an earlier level replayed: nothing to unlock
  // A mode has 20 levels; past its last the counts stay where the loader would clamp them.
  *level = std::min(*level + 1, kLevelsPerModeBlock);
  *cleared = std::min(*cleared + 1, kLevelsPerModeBlock);
  return true;  // saved by the caller, with the win's coins
}

void ZRK_GameController::GiveRewards() {
  if (L().RewardLevels.empty()) {
    engine::Log::Error("No rewards have been defined in the inspector !");
    return;
  }
  // All bands are tried. Where two overlap, the later one has the last word on reward.
  for (size_t i = 0; i < L().RewardLevels.size(); ++i) CalculateRewardAmount(int(i));
}

void ZRK_GameController::CalculateRewardAmount(int index) {
  const Level_Data& level = L();
  const Reward_Data& band = level.RewardLevels[size_t(index)];
  // The share of the limit still left: 45 of 150 seconds is 30 per cent.
  TimePerct = LevelTime / float(TimeLimit(level)) * 100;
  // This has to stand before the cast, as converting NaN or infinity to int is undefined in C++.
  if (!std::isfinite(TimePerct)) return;  // a zero limit: no band can hold it
  // The fraction is dropped and both ends of a band count: 30.9 becomes 30 and fits a band from
  // 30, but 29.8 becomes 29 and misses it.
  const int p = int(TimePerct);
  if (p < band.MinTime || p > band.MaxTime) return;
  for (size_t j = 0; j < band.RewardInfo.size(); ++j) {
    // Overwritten by each entry, so after the loop reward holds the band's last amount.
    reward = band.RewardInfo[j].RewardAmount;
    engine::Log::Info("Reward # " + std::to_string(j) + "-> " + std::to_string(reward) + " " +
                      NameOf(band.RewardInfo[j].RewardType));
  }
}

// ---------------------------------------------------------------------------------------------
// Buttons

void ZRK_GameController::PauseGame() {
  ZRK_AdsManager::ShowInterstitial();
  world().time().timeScale = 0;
  engine::AudioListener::SetPause(true);
}

void ZRK_GameController::ResumeGame() {
  world().time().timeScale = 1;
  // Music the player switched off in the settings stays off.
  ApplyStoredMusic();
}

void ZRK_GameController::RetryLevel() {
  AnalyticsReporter::SendLevelEvent(LevelEvent::Replay);
  Show(Game_Elements.LoadingScreen, true);
  world().ReloadActiveScene();
}

void ZRK_GameController::NextLevel() {
  if (levelMissing_ || currentLevel == PlayableLevels) return;
  Session& session = SessionOf(world());
  // The next number would be the first of the next mode's block, played with this mode.
  if (session.LevelInMode() >= kLevelsPerModeBlock) {
    engine::Log::Warning("Level " + std::to_string(session.level) + " is the last of its mode !");
    return;
  }
  // As on the last playable level: a next number with nothing built for it keeps the player here.
  if (!HasLevel(session.level + 1)) {
    engine::Log::Warning("Level " + std::to_string(session.level + 1) + " has no definition in the inspector !");
    return;
  }
  AnalyticsReporter::SendLevelEvent(LevelEvent::NextLevel);  // the number of the level just played
  session.level += 1;
  Show(Game_Elements.LoadingScreen, true);
  world().LoadScene(NameOf(NextScene));
}

void ZRK_GameController::MainMenu() {
  AnalyticsReporter::SendLevelEvent(LevelEvent::MainMenu);
  Show(Game_Elements.LoadingScreen, true);
  world().LoadScene(NameOf(PreviousScene));
}

void ZRK_GameController::ShowUnlockEverythingPopup() {
  if (CheckEverythingUnlocked()) NextLevel();
  else Show(Game_Elements.unlockEverythingDialog, true);
}

void ZRK_GameController::UnlockEverything() {
  Helper::UnlockEverything();
  MainMenu();
}

bool ZRK_GameController::CheckEverythingUnlocked() const {
  const SaveData& save = *SaveRecordOf(world());
  if (save.CityLevel > SessionOf(world()).playableLevels) return false;
  return save.RemoveAds;
}

}  // namespace game
