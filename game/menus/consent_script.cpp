// ConsentScript: the dialog after 1 s on a first run, the quality default, the two links.
#include "game/menus/consent_script.h"

#include "engine/core/log.h"
#include "engine/core/world.h"
#include "engine/platform/application.h"
#include "engine/platform/player_prefs.h"
#include "engine/render_components/scene_components.h"

namespace game {

// Runs the first-run consent dialog and the move on to the splash scene. A nonzero stored flag
// skips the dialog at once; otherwise a coroutine shows it after a second and picks a default
// quality from the device's memory. Yes stores the flag before leaving, No leaves without storing
// it, and both end in LoadSplash, whose result sets leaving_ and so blocks later presses.
void ConsentScript::Start() {
  dialog = gameObject().GetChild(0);
  if (!dialog) engine::Log::Error("ConsentScript on " + gameObject().Path() + " has no dialog: its first child is missing");
  if (engine::PlayerPrefs::GetInt(kFirstTimeKey, 0) != 0) {
    No();
    return;
  }
  StartCoroutine(SetQualityOfGame());
}

engine::Routine ConsentScript::SetQualityOfGame() {
  co_await engine::WaitForSeconds{1};
  if (dialog) dialog->SetActive(true);
  SetQualitySettingByDefault();
}

// Both bounds are exclusive: 4095 gives 0, exactly 4096 gives 1 and exactly 6144 gives 2.
int ConsentScript::QualityForMemory(int memoryMB) {
  if (memoryMB < 4096) return 0;
  if (memoryMB < 6144) return 1;
  return 2;
}

void ConsentScript::SetQualitySettingByDefault() {
  const int memory = engine::Application::SystemMemorySizeMB();
  const int level = QualityForMemory(memory);
  engine::QualitySettings::SetQualityLevel(level);
  engine::Log::Info("Quality level " + std::to_string(level) + " for " + std::to_string(memory) + " MB of memory");
}

void ConsentScript::Yes() {
  if (leaving_) return;
  engine::PlayerPrefs::SetInt(kFirstTimeKey, 1);
  engine::PlayerPrefs::Save();
  LoadSplash();
}

void ConsentScript::No() {
  if (leaving_) return;
  LoadSplash();
}

void ConsentScript::LoadSplash() {
  if (dialog) dialog->SetActive(false);
  // The dialog may still be waiting for its 1 s; it must not come back over the splash.
  StopAllCoroutines();
  // Taking the result of LoadScene means that a false one leaves Yes and No able to run again.
  leaving_ = world().LoadScene(SplashScreen);
}

void ConsentScript::openPrivacyPolicy() { engine::Application::OpenURL(PrivacyPolicyLink); }
void ConsentScript::openTermPolicy() { engine::Application::OpenURL(TermConditionsLink); }

}  // namespace game
