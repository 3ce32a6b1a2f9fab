// The cab's announcement microphone: a panel of buttons, each playing one recorded announcement;
// one announcement at a time, for the length of its clip.
#pragma once

#include <vector>

#include "engine/audio/audio_source.h"
#include "engine/core/reflection.h"
#include "engine/ui/widgets.h"

namespace game {

class MicUIHandler : public engine::Component {
 public:
  engine::Ref<engine::Button> Mic_Btn;
  engine::Ref<engine::Button> Close_Btn;
  std::vector<engine::Ref<engine::Button>> AnoucmentSounds_Btns;
  engine::Ref<engine::GameObject> AnoucmentSoundsPanel;
  engine::Ref<engine::AudioSource> MicAudioSource;
  bool panelShown_ = false;  // as last seen: the button's tint follows the panel however it closes
  std::vector<engine::AssetPath> AnoucmentAudioClips;  // entry i is played by button i
  bool isCompleteAnoucment = false;  // true while an announcement plays

  void Start() override;
  void LateUpdate() override;
  // A routine dies with its object's deactivation: the microphone must not stay busy for good.
  void OnDisable() override { isCompleteAnoucment = false; }
  // Plays announcement `index` unless one is playing; presses meanwhile are ignored.
  void AnoucmentButtonsClick(int index);

  static void Describe(engine::TypeBuilder<MicUIHandler>& t) {
    t.Field("Mic_Btn", &MicUIHandler::Mic_Btn)
        .Field("Close_Btn", &MicUIHandler::Close_Btn)
        .Field("AnoucmentSounds_Btns", &MicUIHandler::AnoucmentSounds_Btns)
        .Field("AnoucmentSoundsPanel", &MicUIHandler::AnoucmentSoundsPanel)
        .Field("MicAudioSource", &MicUIHandler::MicAudioSource)
        .Field("AnoucmentAudioClips", &MicUIHandler::AnoucmentAudioClips)
        .Field("isCompleteAnoucment", &MicUIHandler::isCompleteAnoucment)
        .Method("AnoucmentButtonsClick", &MicUIHandler::AnoucmentButtonsClick);
  }

 private:
  engine::Routine WaitForCompleteAnoucment();
};

}  // namespace game
