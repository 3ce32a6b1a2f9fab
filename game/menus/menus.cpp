// Registers the front-end components.
#include "game/menus/menus.h"

#include "game/menus/consent_script.h"
#include "game/menus/daily_reward_panel.h"
#include "game/menus/zrk_level_selection.h"
#include "game/menus/zrk_main_menu.h"
#include "game/menus/zrk_player_selection.h"
#include "game/menus/zrk_splash_screen.h"

namespace game {

// Registers the six front-end components with the engine, each under a string equal to its class
// name. The string is separate from the type, so renaming a class alone leaves its registered name
// as it was.
void RegisterMenusTypes() {
  engine::RegisterComponent<ConsentScript>("ConsentScript");
  engine::RegisterComponent<ZRK_SplashScreen>("ZRK_SplashScreen");
  engine::RegisterComponent<ZRK_MainMenu>("ZRK_MainMenu");
  engine::RegisterComponent<ZRK_LevelSelection>("ZRK_LevelSelection");
  engine::RegisterComponent<ZRK_PlayerSelection>("ZRK_PlayerSelection");
  engine::RegisterComponent<DailyRewardPanel>("DailyRewardPanel");
}

}  // namespace game
