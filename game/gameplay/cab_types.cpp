// The cab's component types, registered with the gameplay types.
#include "game/gameplay/cab_types.h"

#include "engine/core/reflection.h"
#include "game/gameplay/custom_camera_change.h"
#include "game/gameplay/fuel_handler.h"
#include "game/gameplay/gameplay_ui_handler.h"
#include "game/gameplay/mic_ui_handler.h"
#include "game/gameplay/radio_ui_handler.h"
#include "game/gameplay/settings_ui_handler.h"

namespace game {

// Each call ties a component class to the name it is registered under. The names are plain strings
// the compiler does not compare with the classes, so renaming a class leaves its registered name
// unchanged and a misspelt one still builds.
void RegisterCabTypes() {
  engine::RegisterComponent<GamePlayUIHandler>("GamePlayUIHandler");
  engine::RegisterComponent<CustomCameraChange>("CustomCameraChange");
  engine::RegisterComponent<RadioUIHandler>("RadioUIHandler");
  engine::RegisterComponent<FuelHandler>("FuelHandler");
  engine::RegisterComponent<MicUIHandler>("MicUIHandler");
  engine::RegisterComponent<SettingsUIHandler>("SettingsUIHandler");
}

}  // namespace game
