// MicUIHandler: the panel's buttons and one announcement at a time.
#include "game/cab/mic_ui_handler.h"

#include "engine/core/log.h"
#include "engine/core/world.h"
#include "engine/ui/contrast.h"

namespace game {
namespace {

// The microphone button is yellow while the announcement panel is open and white while it is
// closed.
constexpr engine::Color kYellow{1, 0.92156863f, 0.015686275f, 1};
constexpr engine::Color kWhite{1, 1, 1, 1};

// Does nothing for an unset button or one without an Image, so callers need no checks of their
// own.
void Tint(const engine::Ref<engine::Button>& b, const engine::Color& color) {
  if (engine::Button* button = b.Get())
    if (auto* image = button->GetComponent<engine::Image>()) {
      image->color = color;
      engine::MakeTextsReadable(button->gameObject());
    }
}

}  // namespace

void MicUIHandler::LateUpdate() {
  const engine::GameObject* panel = AnoucmentSoundsPanel.Get();
  const bool shown = panel && panel->activeSelf();
  // Only a change since the last look gets past here, so the button is not recoloured every frame.
  if (shown == panelShown_) return;
  panelShown_ = shown;
  Tint(Mic_Btn, shown ? kYellow : kWhite);
}

void MicUIHandler::Start() {
  if (engine::Button* mic = Mic_Btn.Get())
    mic->onClick.AddListener([this] {
      if (engine::GameObject* panel = AnoucmentSoundsPanel.Get()) panel->SetActive(true);
      Tint(Mic_Btn, kYellow);
    });
  if (engine::Button* close = Close_Btn.Get())
    close->onClick.AddListener([this] {
      if (engine::GameObject* panel = AnoucmentSoundsPanel.Get()) panel->SetActive(false);
      Tint(Mic_Btn, kWhite);
    });
  for (size_t i = 0; i < AnoucmentSounds_Btns.size(); ++i)
    if (engine::Button* b = AnoucmentSounds_Btns[i].Get())
      b->onClick.AddListener([this, i] { AnoucmentButtonsClick(int(i)); });
}

void MicUIHandler::AnoucmentButtonsClick(int index) {
  if (isCompleteAnoucment) return;
  // The negative test comes first because the cast would turn -1 into a huge number. With 3 clips,
  // 0 to 2 pass; 3 is reported and leaves the busy flag clear.
  if (index < 0 || size_t(index) >= AnoucmentAudioClips.size()) {
    world().ReportAuthoringError(gameObject().Path() + ": no announcement clip for button " + std::to_string(index));
    return;
  }
  // From here until the routine below clears it, further presses are dropped.
  isCompleteAnoucment = true;
  if (engine::AudioSource* source = MicAudioSource.Get()) {
    source->SetClip(AnoucmentAudioClips[size_t(index)]);
    source->Play();
  }
  StartCoroutine(WaitForCompleteAnoucment());
}

engine::Routine MicUIHandler::WaitForCompleteAnoucment() {
  engine::AudioSource* source = MicAudioSource.Get();
  // The clip was set before the routine started, so this is the new announcement's length. Without
  // a source the wait is 0 seconds, and the flag is still cleared.
  co_await engine::WaitForSeconds{source ? source->ClipLength() : 0.0};
  isCompleteAnoucment = false;
  engine::Log::Error("Anoucment Complete");
}

}  // namespace game
