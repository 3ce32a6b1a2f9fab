// The cab's radio: on and off, a channel list, a one-second search with its tuning noise before
// a channel plays, the volume slider, and the label mirrored on the bus's dashboard display.
#pragma once

#include <string>
#include <vector>

#include "engine/audio/audio_source.h"
#include "engine/core/reflection.h"
#include "engine/ui/widgets.h"

namespace game {

class GamePlayManager;

class RadioUIHandler : public engine::Component {
 public:
  static constexpr double kSearchSeconds = 1.0;

  engine::Ref<engine::GameObject> Radio_Objects;
  engine::Ref<engine::GameObject> RadioChanelSearchImage;  // its first child's text is the label
  engine::Ref<engine::GameObject> RadioChanelsPanel;
  engine::Ref<engine::Button> ShowRadio_Btn;
  engine::Ref<engine::Button> RadioOnOff_Btn;
  engine::Ref<engine::Button> RadioChanel_Btn;
  std::vector<engine::Ref<engine::Button>> Listen_Btns;  // the text on each first child names the channel
  engine::Ref<engine::Slider> RadioMusic_Slider;
  // The volume bar's fill and its words ("VOLUME 80%"): the level is shown, not only heard.
  engine::Ref<engine::Image> RadioVolume_Fill;
  engine::Ref<engine::Text> RadioVolume_Text;
  engine::AssetPath RadioSearchAudioClip;
  std::vector<engine::AssetPath> RadioMusicAudioClips;  // entry i belongs to Listen_Btns entry i
  engine::Ref<engine::AudioSource> RadioAudioSource;
  bool isShowRadio_Btns = false;
  bool isRadioOff = false;  // true while the radio is on, despite its name
  engine::Ref<GamePlayManager> gameplaymanager;

  void Start() override;
  // The bus's display repeats the label, once everything else has run this frame.
  void LateUpdate() override;

  void ShowRadioButtons();
  void RadioOnOffButtonClick();
  void ListenButtonClick(int index);
  void RadioMusicSliderValue(float value);
  void ShowVolume(float share);
  void SetRadioVolume(float RadioVolume);
  void PlayRadioChanelMusics(int index);
  void PlayRadioSearchChanelSound();

  // What the panel's display reads now: a channel name, "Searching..." or "Radio".
  std::string Label() const;

  static void Describe(engine::TypeBuilder<RadioUIHandler>& t);

 private:
  // Tuning to a channel; a new search or switching off ends the running one.
  void StartSearch(int index);
  engine::Routine SearchChanelImage_TextChange(int index);
  void SetLabel(const std::string& text);

  engine::RoutineId search_ = 0;
};

}  // namespace game
