// RadioUIHandler: switching, searching, tuning, volume and the bus display.
#include "game/cab/radio_ui_handler.h"

#include <cmath>
#include <string>

#include "engine/core/world.h"
#include "engine/ui/contrast.h"
#include "game/bus/bus_handler.h"
#include "game/gameplay/gameplay_manager.h"

namespace game {
namespace {

// Green marks the radio as on, red as off.
constexpr engine::Color kGreen{0, 1, 0, 1};
constexpr engine::Color kRed{1, 0, 0, 1};

engine::Image* OwnImage(const engine::Ref<engine::Button>& b) {
  return b ? b->GetComponent<engine::Image>() : nullptr;
}

// The on/off button carries its lamp as a separate image on its first child; this finds it, or
// gives null when the button, the child or the image is absent.
engine::Image* FirstChildImage(const engine::Ref<engine::Button>& b) {
  engine::GameObject* child = b ? b->gameObject().GetChild(0) : nullptr;
  return child ? child->GetComponent<engine::Image>() : nullptr;
}

void Colour(engine::Image* image, const engine::Color& c) {
  if (!image) return;
  image->color = c;
  engine::MakeTextsReadable(image->gameObject());  // the writing on a lit button stays readable
}

// Both the search display and the channel buttons keep their writing on their first child, so this
// one lookup serves the label and the channel names.
engine::Text* FirstChildText(const engine::GameObject* go) {
  engine::GameObject* child = go ? go->GetChild(0) : nullptr;
  return child ? child->GetComponent<engine::Text>() : nullptr;
}

}  // namespace

void RadioUIHandler::Describe(engine::TypeBuilder<RadioUIHandler>& t) {
  using R = RadioUIHandler;
  // Each string is the name a member is registered under, separate from its C++ identifier:
  // renaming the member alone leaves the registered name as it was.
  t.Field("Radio_Objects", &R::Radio_Objects)
      .Field("RadioChanelSearchImage", &R::RadioChanelSearchImage)
      .Field("RadioChanelsPanel", &R::RadioChanelsPanel)
      .Field("ShowRadio_Btn", &R::ShowRadio_Btn)
      .Field("RadioOnOff_Btn", &R::RadioOnOff_Btn)
      .Field("RadioChanel_Btn", &R::RadioChanel_Btn)
      .Field("Listen_Btns", &R::Listen_Btns)
      .Field("RadioMusic_Slider", &R::RadioMusic_Slider)
      .Field("RadioVolume_Fill", &R::RadioVolume_Fill)
      .Field("RadioVolume_Text", &R::RadioVolume_Text)
      .Field("RadioSearchAudioClip", &R::RadioSearchAudioClip)
      .Field("RadioMusicAudioClips", &R::RadioMusicAudioClips)
      .Field("RadioAudioSource", &R::RadioAudioSource)
      .Field("isShowRadio_Btns", &R::isShowRadio_Btns)
      .Field("isRadioOff", &R::isRadioOff)
      .Field("gameplaymanager", &R::gameplaymanager)
      .Method("ShowRadioButtons", &R::ShowRadioButtons)
      .Method("RadioOnOffButtonClick", &R::RadioOnOffButtonClick)
      .Method("ListenButtonClick", &R::ListenButtonClick)
      .Method("SetRadioVolume", &R::SetRadioVolume);
}

void RadioUIHandler::Start() {
  gameplaymanager = GamePlayManager::gameplaymanager;
  if (engine::Button* b = ShowRadio_Btn.Get()) b->onClick.AddListener([this] { ShowRadioButtons(); });
  if (engine::Button* b = RadioOnOff_Btn.Get()) b->onClick.AddListener([this] { RadioOnOffButtonClick(); });
  if (engine::Button* b = RadioChanel_Btn.Get())
    b->onClick.AddListener([this] {
      if (engine::GameObject* list = RadioChanelsPanel.Get()) list->SetActive(true);
    });
  if (engine::Slider* s = RadioMusic_Slider.Get()) {
    s->onValueChanged.AddValueListener([this](float v) { RadioMusicSliderValue(v); });
    // The listener answers changes of the slider, so the starting volume is written out here once.
    ShowVolume(s->normalizedValue());
  }
  for (size_t i = 0; i < Listen_Btns.size(); ++i)
    if (engine::Button* b = Listen_Btns[i].Get()) b->onClick.AddListener([this, i] { ListenButtonClick(int(i)); });
}

// The label on the dashboard is the one place where the radio's text is kept; the bus's own
// display is a copy of it, brought up to date here. Without a manager or a player bus there is
// nothing to copy to.
void RadioUIHandler::LateUpdate() {
  GamePlayManager* manager = gameplaymanager.Get();
  BusHandler* rig = manager ? manager->PlayerBusRig() : nullptr;
  if (!rig) return;
  engine::TextMesh* display = rig->RadioChannel_Text.Get();
  const engine::Text* label = FirstChildText(RadioChanelSearchImage.Get());
  // Copied only when it changed: no string is made in a frame where nothing did.
  if (display && label && display->text != label->text) display->text = label->text;
}

std::string RadioUIHandler::Label() const {
  engine::Text* text = FirstChildText(RadioChanelSearchImage.Get());
  return text ? text->text : std::string();
}

void RadioUIHandler::SetLabel(const std::string& text) {
  if (engine::Text* label = FirstChildText(RadioChanelSearchImage.Get())) label->text = text;
}

void RadioUIHandler::ShowRadioButtons() {
  // From the panel itself: another cab panel opening may have closed it.
  engine::GameObject* group = Radio_Objects.Get();
  // If another panel closed this one while the flag was still true, activeSelf() gives false and
  // one press opens it again; toggling the flag alone would waste that press. The flag decides
  // only when there is no panel object.
  isShowRadio_Btns = !(group ? group->activeSelf() : isShowRadio_Btns);
  if (group) group->SetActive(isShowRadio_Btns);
}

void RadioUIHandler::RadioOnOffButtonClick() {
  // Despite its name, the flag is true while the radio is on or searching, so this branch switches
  // it off.
  if (isRadioOff) {
    isRadioOff = false;
    // A search left running would wake after its wait, overwrite the "Radio" label and start a
    // channel on a radio that is off.
    if (search_) StopCoroutine(search_);  // switched off means silent, also mid-search
    search_ = 0;
    Colour(FirstChildImage(RadioOnOff_Btn), kRed);
    Colour(OwnImage(ShowRadio_Btn), kRed);
    SetLabel("Radio");
    if (engine::AudioSource* source = RadioAudioSource.Get()) {
      source->Stop();
      source->SetClip({});
    }
    return;
  }
  isRadioOff = true;
  Colour(FirstChildImage(RadioOnOff_Btn), kGreen);
  Colour(OwnImage(ShowRadio_Btn), kGreen);
  // Switching on always tunes to the first channel; the last one heard is not remembered.
  StartSearch(0);
}

// Choosing a channel also switches the radio on, so it works from either state, and the next press
// of the on/off button switches it off.
void RadioUIHandler::ListenButtonClick(int index) {
  isRadioOff = true;
  Colour(OwnImage(RadioOnOff_Btn), kGreen);
  // Its lamp too, so the on/off button never shows the radio off while it plays.
  Colour(FirstChildImage(RadioOnOff_Btn), kGreen);
  Colour(OwnImage(ShowRadio_Btn), kGreen);
  StartSearch(index);
}

void RadioUIHandler::StartSearch(int index) {
  // Only one search may be pending: pressing channel 1 and then channel 2 before the wait ends
  // drops the first, so only channel 2 comes on.
  if (search_) StopCoroutine(search_);
  search_ = StartCoroutine(SearchChanelImage_TextChange(index));
}

engine::Routine RadioUIHandler::SearchChanelImage_TextChange(int index) {
  SetLabel("Searching...");
  PlayRadioSearchChanelSound();
  co_await engine::WaitForSeconds{kSearchSeconds};
  // The wait is over, so the handle is cleared; a later switch-off or new search then has no
  // finished routine to stop.
  search_ = 0;
  // The cast makes a negative index huge, so it fails the size test like one past the end, and the
  // null channel leads to the report below.
  const engine::Button* channel = size_t(index) < Listen_Btns.size() ? Listen_Btns[size_t(index)].Get() : nullptr;
  engine::Text* name = channel ? FirstChildText(&channel->gameObject()) : nullptr;
  // Names and clips come from separate lists that must match by position: with 5 buttons and 4
  // clips, index 4 has a name but is still reported.
  if (!name || size_t(index) >= RadioMusicAudioClips.size()) {
    world().ReportAuthoringError(gameObject().Path() + ": radio channel " + std::to_string(index) +
                                 " needs a button with a name and a clip");
    co_return;
  }
  SetLabel(name->text);
  PlayRadioChanelMusics(index);
}

void RadioUIHandler::RadioMusicSliderValue(float value) {
  // The source gets the slider's raw value, the display its share of the range. On a slider from 0
  // to 0.5, the value 0.25 sets volume 0.25 and shows 50%.
  SetRadioVolume(value);
  if (engine::Slider* s = RadioMusic_Slider.Get()) ShowVolume(s->normalizedValue());
}

void RadioUIHandler::ShowVolume(float share) {
  if (engine::Image* fill = RadioVolume_Fill.Get()) fill->SetFillAmount(share);
  // Rounded to the nearest whole percent: a share of 0.456 gives 45.6 and reads "VOLUME 46%".
  if (engine::Text* t = RadioVolume_Text.Get()) t->text = "VOLUME " + std::to_string(int(std::lround(share * 100))) + "%";
}

void RadioUIHandler::SetRadioVolume(float RadioVolume) {
  if (engine::AudioSource* source = RadioAudioSource.Get()) source->SetVolume(RadioVolume);
}

void RadioUIHandler::PlayRadioChanelMusics(int index) {
  engine::AudioSource* source = RadioAudioSource.Get();
  if (!source || index < 0 || size_t(index) >= RadioMusicAudioClips.size()) return;
  // Replaces the search sound, which plays through the same source.
  source->SetClip(RadioMusicAudioClips[size_t(index)]);
  source->Play();
}

void RadioUIHandler::PlayRadioSearchChanelSound() {
  if (engine::AudioSource* source = RadioAudioSource.Get()) {
    source->SetClip(RadioSearchAudioClip);
    source->Play();
  }
}

}  // namespace game
