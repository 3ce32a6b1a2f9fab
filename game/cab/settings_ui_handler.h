// The in-level settings panel: sound effects, music, graphics quality, control scheme and the
// ghost of the best win, each a pair of arrows and a state text. The save record is the only store: every change is saved at
// once and applied to the engine and the vehicle package.
#pragma once

#include <cstdint>
#include <vector>

#include "engine/audio/audio_source.h"
#include "engine/core/reflection.h"
#include "engine/ui/widgets.h"

namespace game {

class SettingsUIHandler : public engine::Component {
 public:
  engine::Ref<engine::Button> SoundsRight_Btn, SoundsLeft_Btn;
  engine::Ref<engine::Text> SoundsState_Text;
  engine::Ref<engine::Button> MusicsRight_Btn, MusicsLeft_Btn;
  engine::Ref<engine::Text> MusicsState_Text;
  engine::Ref<engine::Button> QualityRight_Btn, QualityLeft_Btn;
  engine::Ref<engine::Text> QualityState_Text;
  engine::Ref<engine::Button> ControlsRight_Btn, ControlsLeft_Btn;
  engine::Ref<engine::Text> ControlsState_Text;
  // The ghost of the level's best win; kept in the preferences (game/replay/ghost_race.h).
  engine::Ref<engine::Button> GhostRight_Btn, GhostLeft_Btn;
  engine::Ref<engine::Text> GhostState_Text;
  // The cab's effect sounds (horn, doors, indicators): muted while sound effects are off.
  std::vector<engine::Ref<engine::AudioSource>> EffectSources;

  // Listeners, then the stored settings applied. The component sits on an object that is active
  // when the level starts, so the stored music pause, quality and controls hold from the start.
  void Start() override;

  void SoundsButtonClick(bool temp);   // true: sound effects off
  void MusicsButtonClick(bool temp);   // true: music off (the listener's global pause)
  void QualityStateHandler(bool temp);  // true: one step up
  void QualityScrollState(int index);
  void ControlsStateHandler(bool temp);  // true: one step right
  void ControlsScrollState(int index);
  void GhostButtonClick(bool temp);    // true: the ghost off

  static void Describe(engine::TypeBuilder<SettingsUIHandler>& t);

 private:
  void Save();           // a player's change: written at once; while starting, nothing
  bool starting_ = false;
};

// The ghost switch: a preference, 0 off, absent or anything else on.
inline constexpr const char* kGhostPref = "Ghost";
bool GhostSettingOn();
// A player's flip of the switch in this world, for the ghost to follow at once.
struct GhostSwitch {
  bool on = true;
  uint32_t changes = 0;
};

// The listener's pause as the stored music setting says: resuming a paused level calls this
// instead of un-pausing, so music switched off stays off.
void ApplyStoredMusic();

}  // namespace game
