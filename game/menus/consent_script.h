// The first-run consent dialog: privacy and terms links, yes or no, and a default graphics
// quality chosen from the device's memory. Once accepted, later starts pass straight through.
#pragma once

#include <string>

#include "engine/core/reflection.h"

namespace game {

class ConsentScript : public engine::Component {
 public:
  static constexpr const char* kFirstTimeKey = "IsFirsttime";

  std::string PrivacyPolicyLink;
  std::string TermConditionsLink;
  std::string SplashScreen = "SplashScreen";

  void Start() override;

  void Yes();
  void No();
  void openPrivacyPolicy();
  void openTermPolicy();

  // The quality level for a device with `memoryMB` MiB: below 4096 -> 0, below 6144 -> 1, else 2.
  static int QualityForMemory(int memoryMB);
  static void SetQualitySettingByDefault();

  engine::GameObject* dialogObject() const { return dialog.Get(); }

  static void Describe(engine::TypeBuilder<ConsentScript>& t) {
    t.Field("PrivacyPolicyLink", &ConsentScript::PrivacyPolicyLink)
        .Field("TermConditionsLink", &ConsentScript::TermConditionsLink)
        .Field("SplashScreen", &ConsentScript::SplashScreen)
        .Method("Yes", &ConsentScript::Yes)
        .Method("No", &ConsentScript::No)
        .Method("openPrivacyPolicy", &ConsentScript::openPrivacyPolicy)
        .Method("openTermPolicy", &ConsentScript::openTermPolicy);
  }

 private:
  engine::Routine SetQualityOfGame();
  void LoadSplash();

  engine::Ref<engine::GameObject> dialog;
  bool leaving_ = false;  // the splash is on its way; a second press does nothing
};

}  // namespace game
