// Registers the front-end components.
#include "game/menus/menus.h"

#include "engine/core/transform.h"
#include "game/menus/consent_script.h"
#include "game/menus/daily_reward_panel.h"
#include "game/menus/turntable.h"
#include "game/menus/zrk_level_selection.h"
#include "game/menus/zrk_main_menu.h"
#include "game/menus/zrk_player_selection.h"
#include "game/menus/zrk_splash_screen.h"

namespace game {

void Turntable::Update() { transform().Rotate({0, DegreesPerSecond * float(time().deltaTime), 0}); }

void RegisterMenusTypes() {
  engine::RegisterComponent<ConsentScript>("ConsentScript");
  engine::RegisterComponent<ZRK_SplashScreen>("ZRK_SplashScreen");
  engine::RegisterComponent<ZRK_MainMenu>("ZRK_MainMenu");
  engine::RegisterComponent<ZRK_LevelSelection>("ZRK_LevelSelection");
  engine::RegisterComponent<ZRK_PlayerSelection>("ZRK_PlayerSelection");
  engine::RegisterComponent<DailyRewardPanel>("DailyRewardPanel");
  engine::RegisterComponent<Turntable>("Turntable");
}

}  // namespace game
