// Stand-in controller for front-end scenes that are not built yet: it runs the start-of-scene
// duties every scene controller has (bootstrap, time scale 1, sound on) and moves on by name.
#pragma once

#include <string>

#include "engine/core/reflection.h"

namespace game {

class PlaceholderMenu : public engine::Component {
 public:
  std::string NextScene;  // loaded after AutoAdvanceSeconds when set
  float AutoAdvanceSeconds = -1;  // below 0: wait for a button
  bool RunBootstrap = true;

  void Start() override;

  void LoadScene(const std::string& name);
  // Level-selection stand-in: mode 0..2 and level 1..20 within it.
  void PlayCityLevel(int level);
  void SetGameMode(int mode);
  void PlayLevel(int levelInMode);
  void Quit();

  static void Describe(engine::TypeBuilder<PlaceholderMenu>& t) {
    t.Field("NextScene", &PlaceholderMenu::NextScene)
        .Field("AutoAdvanceSeconds", &PlaceholderMenu::AutoAdvanceSeconds)
        .Field("RunBootstrap", &PlaceholderMenu::RunBootstrap)
        .Method("LoadScene", &PlaceholderMenu::LoadScene)
        .Method("PlayCityLevel", &PlaceholderMenu::PlayCityLevel)
        .Method("SetGameMode", &PlaceholderMenu::SetGameMode)
        .Method("PlayLevel", &PlaceholderMenu::PlayLevel)
        .Method("Quit", &PlaceholderMenu::Quit);
  }

 private:
  int mode_ = 0;
};

void RegisterMenusTypes();

}  // namespace game
