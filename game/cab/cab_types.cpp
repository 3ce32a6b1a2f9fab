// The cab's component types, registered with the gameplay types.
#include "game/cab/cab_types.h"

#include "engine/core/reflection.h"
#include "game/cab/cab_sounds.h"
#include "game/cab/custom_camera_change.h"
#include "game/bus/fuel_handler.h"
#include "game/cab/gameplay_ui_handler.h"
#include "game/cab/mic_ui_handler.h"
#include "game/cab/radio_ui_handler.h"
#include "game/cab/rear_view_mirror.h"
#include "game/cab/settings_ui_handler.h"
#include "game/cab/steering_wheel_look.h"

namespace game {

// Hands the engine's component registry each of these cab classes under a string that matches its
// class name. The strings are separate from the C++ names, so renaming a class leaves its string
// as it was and nothing at compile time notices. FuelHandler and TrafficData are registered here
// too, although their header sits under game/bus.
void RegisterCabTypes() {
  engine::RegisterComponent<GamePlayUIHandler>("GamePlayUIHandler");
  engine::RegisterComponent<CustomCameraChange>("CustomCameraChange");
  engine::RegisterComponent<RadioUIHandler>("RadioUIHandler");
  engine::RegisterComponent<FuelHandler>("FuelHandler");
  engine::RegisterComponent<TrafficData>("TrafficData");
  engine::RegisterComponent<CabSounds>("CabSounds");
  engine::RegisterComponent<SteeringWheelLook>("SteeringWheelLook");
  engine::RegisterComponent<MicUIHandler>("MicUIHandler");
  engine::RegisterComponent<SettingsUIHandler>("SettingsUIHandler");
  engine::RegisterComponent<RearViewMirror>("RearViewMirror");
}

}  // namespace game
