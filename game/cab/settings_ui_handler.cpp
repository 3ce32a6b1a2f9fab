// SettingsUIHandler: the four selectors, their texts and arrows, saved and applied at once.
#include "game/cab/settings_ui_handler.h"

#include <algorithm>
#include <array>
#include <filesystem>

#include "engine/core/log.h"
#include "engine/core/world.h"
#include "engine/render_components/scene_components.h"
#include "engine/vehicle/vehicle_settings.h"
#include "game/core/initialize_game.h"
#include "game/core/save_data.h"
#include "game/core/zrk_save_load.h"
#include "engine/platform/player_prefs.h"

namespace game {
namespace {

constexpr engine::Color kRed{1, 0, 0, 1};
constexpr engine::Color kGreen{0, 1, 0, 1};

// Controls 0, 1, 2 (buttons, steering wheel, tilt) in the vehicle package's values.
constexpr std::array kMobileControllerOf{engine::MobileController::TouchScreen,
                                         engine::MobileController::SteeringWheel,
                                         engine::MobileController::Gyro};
constexpr std::array kQualityNames{"LOW", "MEDIUM", "HIGH"};
constexpr std::array kControlsNames{"BUTTONS", "STEERING WHEEL", "TILT"};

int ClampStep(int value) { return std::clamp(value, 0, 2); }

void SetInteractable(const engine::Ref<engine::Button>& b, bool on) {
  if (engine::Button* button = b.Get()) button->interactable = on;
}

void SetState(const engine::Ref<engine::Text>& t, const char* text, const engine::Color& color) {
  if (engine::Text* label = t.Get()) {
    label->text = text;
    label->color = color;
  }
}

// The on/off pair: right switches off, left switches on; the button of the current state is greyed.
void ShowOnOff(const engine::Ref<engine::Button>& right, const engine::Ref<engine::Button>& left,
               const engine::Ref<engine::Text>& text, bool off) {
  SetInteractable(right, !off);
  SetInteractable(left, off);
  if (off) SetState(text, "TURN OFF", kRed);
  else SetState(text, "TURN ON", kGreen);
}

// The three-step selectors: the arrow at each end is greyed there; other values change nothing.
void ShowStep(int index, const std::array<const char*, 3>& names, const engine::Ref<engine::Button>& right,
              const engine::Ref<engine::Button>& left, const engine::Ref<engine::Text>& text) {
  if (index < 0 || index > 2) return;
  if (engine::Text* label = text.Get()) label->text = names[size_t(index)];
  SetInteractable(left, index != 0);
  SetInteractable(right, index != 2);
}

SaveData& Record() {
  if (!SaveData::Instance()) InitializeGame();
  return *SaveData::Instance();
}

}  // namespace

void SettingsUIHandler::Describe(engine::TypeBuilder<SettingsUIHandler>& t) {
  t.Field("SoundsRight_Btn", &SettingsUIHandler::SoundsRight_Btn)
      .Field("SoundsLeft_Btn", &SettingsUIHandler::SoundsLeft_Btn)
      .Field("SoundsState_Text", &SettingsUIHandler::SoundsState_Text)
      .Field("MusicsRight_Btn", &SettingsUIHandler::MusicsRight_Btn)
      .Field("MusicsLeft_Btn", &SettingsUIHandler::MusicsLeft_Btn)
      .Field("MusicsState_Text", &SettingsUIHandler::MusicsState_Text)
      .Field("QualityRight_Btn", &SettingsUIHandler::QualityRight_Btn)
      .Field("QualityLeft_Btn", &SettingsUIHandler::QualityLeft_Btn)
      .Field("QualityState_Text", &SettingsUIHandler::QualityState_Text)
      .Field("ControlsRight_Btn", &SettingsUIHandler::ControlsRight_Btn)
      .Field("ControlsLeft_Btn", &SettingsUIHandler::ControlsLeft_Btn)
      .Field("ControlsState_Text", &SettingsUIHandler::ControlsState_Text)
      .Field("GhostRight_Btn", &SettingsUIHandler::GhostRight_Btn)
      .Field("GhostLeft_Btn", &SettingsUIHandler::GhostLeft_Btn)
      .Field("GhostState_Text", &SettingsUIHandler::GhostState_Text)
      .Field("EffectSources", &SettingsUIHandler::EffectSources)
      .Method("SoundsButtonClick", &SettingsUIHandler::SoundsButtonClick)
      .Method("MusicsButtonClick", &SettingsUIHandler::MusicsButtonClick)
      .Method("QualityStateHandler", &SettingsUIHandler::QualityStateHandler)
      .Method("QualityScrollState", &SettingsUIHandler::QualityScrollState)
      .Method("ControlsStateHandler", &SettingsUIHandler::ControlsStateHandler)
      .Method("ControlsScrollState", &SettingsUIHandler::ControlsScrollState)
      .Method("GhostButtonClick", &SettingsUIHandler::GhostButtonClick);
}

void SettingsUIHandler::Start() {
  auto listen = [](const engine::Ref<engine::Button>& b, std::function<void()> fn) {
    if (engine::Button* button = b.Get()) button->onClick.AddListener(std::move(fn));
  };
  listen(SoundsRight_Btn, [this] { SoundsButtonClick(true); });
  listen(SoundsLeft_Btn, [this] { SoundsButtonClick(false); });
  listen(MusicsRight_Btn, [this] { MusicsButtonClick(true); });
  listen(MusicsLeft_Btn, [this] { MusicsButtonClick(false); });
  listen(QualityRight_Btn, [this] { QualityStateHandler(true); });
  listen(QualityLeft_Btn, [this] { QualityStateHandler(false); });
  listen(ControlsRight_Btn, [this] { ControlsStateHandler(true); });
  listen(ControlsLeft_Btn, [this] { ControlsStateHandler(false); });
  listen(GhostRight_Btn, [this] { GhostButtonClick(true); });
  listen(GhostLeft_Btn, [this] { GhostButtonClick(false); });

  SaveData& save = Record();
  // A value outside the three steps (an edited file) would leave the panel with no usable arrow.
  const bool clamped = ClampStep(save.Quality) != save.Quality || ClampStep(save.Controls) != save.Controls;
  if (clamped) {
    engine::Log::Warning("Settings out of range (Quality " + std::to_string(save.Quality) + ", Controls " +
                         std::to_string(save.Controls) + "), clamped to 0..2");
    save.Quality = ClampStep(save.Quality);
    save.Controls = ClampStep(save.Controls);
  }
  // Showing and applying the stored values changes nothing worth a write: saved once, only when
  // the clamp above changed the record or there is no file yet.
  starting_ = true;
  SoundsButtonClick(save.Sounds);
  MusicsButtonClick(save.Musics);
  QualityScrollState(save.Quality);
  ControlsScrollState(save.Controls);
  // Shown only: the ghost reads the stored switch itself (and "Race your best" may override it).
  ShowOnOff(GhostRight_Btn, GhostLeft_Btn, GhostState_Text, !GhostSettingOn());
  starting_ = false;
  std::error_code ec;
  if (clamped || !std::filesystem::exists(ZRK_SaveLoad::GetSavePath(), ec)) ZRK_SaveLoad::SaveProgress();
}

void SettingsUIHandler::Save() {
  if (!starting_) ZRK_SaveLoad::SaveProgress();
}

void SettingsUIHandler::SoundsButtonClick(bool temp) {
  ShowOnOff(SoundsRight_Btn, SoundsLeft_Btn, SoundsState_Text, temp);
  Record().Sounds = temp;
  for (const auto& source : EffectSources)
    if (engine::AudioSource* s = source.Get()) s->SetMute(temp);
  Save();
}

void SettingsUIHandler::MusicsButtonClick(bool temp) {
  ShowOnOff(MusicsRight_Btn, MusicsLeft_Btn, MusicsState_Text, temp);
  Record().Musics = temp;
  engine::AudioListener::SetPause(temp);
  Save();
}

void SettingsUIHandler::QualityStateHandler(bool temp) {
  SaveData& save = Record();
  save.Quality = ClampStep(save.Quality + (temp ? 1 : -1));
  QualityScrollState(save.Quality);
  Save();
}

void SettingsUIHandler::QualityScrollState(int index) {
  ShowStep(index, kQualityNames, QualityRight_Btn, QualityLeft_Btn, QualityState_Text);
  engine::QualitySettings::SetQualityLevel(Record().Quality);
  Save();
}

void SettingsUIHandler::ControlsStateHandler(bool temp) {
  SaveData& save = Record();
  save.Controls = ClampStep(save.Controls + (temp ? 1 : -1));
  ControlsScrollState(save.Controls);
  Save();
}

void SettingsUIHandler::ControlsScrollState(int index) {
  ShowStep(index, kControlsNames, ControlsRight_Btn, ControlsLeft_Btn, ControlsState_Text);
  const int stored = Record().Controls;
  if (stored >= 0 && stored <= 2)
    engine::VehicleSettings::Of(world()).SetMobileController(kMobileControllerOf[size_t(stored)]);
  Save();
}

void SettingsUIHandler::GhostButtonClick(bool temp) {
  ShowOnOff(GhostRight_Btn, GhostLeft_Btn, GhostState_Text, temp);
  // A preference, not the save record: the save's layout is the file format. The ghost is a
  // picture only, so the switch changes nothing a run computes (a replay carries it unread).
  engine::PlayerPrefs::SetInt(kGhostPref, temp ? 0 : 1);
  engine::PlayerPrefs::Save();
  GhostSwitch& s = world().context().Get<GhostSwitch>();
  s.on = !temp;
  ++s.changes;
}

bool GhostSettingOn() { return engine::PlayerPrefs::GetInt(kGhostPref, 1) != 0; }

void ApplyStoredMusic() {
  const SaveData* save = SaveData::Instance();
  engine::AudioListener::SetPause(save && save->Musics);
}

}  // namespace game
