// Stand-in front-end controller; see placeholder_menu.h.
#include "game/menus/placeholder_menu.h"

#include "engine/audio/audio_source.h"
#include "engine/core/world.h"
#include "engine/platform/application.h"
#include "game/core/game_manager.h"
#include "game/core/initialize_game.h"

namespace game {

// Runs a simple menu scene: the bootstrap if needed, normal time and sound, then a timed move to
// NextScene or a wait for a button. The level methods put the mode and global level number into
// GameManager before loading the gameplay scene.
void PlaceholderMenu::Start() {
  if (RunBootstrap && !GameManager::Instance().Initialized) InitializeGame();
  world().time().timeScale = 1;
  engine::AudioListener::SetPause(false);
  if (!NextScene.empty() && AutoAdvanceSeconds >= 0)
    Invoke("advance", [this] { LoadScene(NextScene); }, AutoAdvanceSeconds);
}

void PlaceholderMenu::LoadScene(const std::string& name) { world().LoadScene(name); }

void PlaceholderMenu::SetGameMode(int mode) {
  // Out-of-range modes go to the nearest end: -1 becomes 0 and 5 becomes 2.
  mode_ = mode < 0 ? 0 : mode > 2 ? 2 : mode;
  GameManager::Instance().GameMode = mode_;
}

void PlaceholderMenu::PlayLevel(int levelInMode) {
  GameManager& gm = GameManager::Instance();
  gm.GameMode = mode_;
  gm.CurrentLevel = GlobalLevelNumber(mode_, levelInMode);
  world().LoadScene("GamePlay");
}

void PlaceholderMenu::PlayCityLevel(int level) {
  // The mode must be set first, because PlayLevel computes the global number from mode_.
  SetGameMode(0);
  PlayLevel(level);
}

void PlaceholderMenu::Quit() { engine::Application::Quit(); }

void RegisterMenusTypes() { engine::RegisterComponent<PlaceholderMenu>("PlaceholderMenu"); }

}  // namespace game
