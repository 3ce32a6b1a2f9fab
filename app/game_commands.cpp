// Script commands that belong to the game's subsystems; each subsystem adds its own here.
#include "app/level_commands.h"
#include "app/menus_commands.h"
#include "app/monkey_commands.h"
#include "app/scale_commands.h"
#include "app/script.h"
#include "app/services_commands.h"
#include "app/vehicle_commands.h"

namespace busway {

void RegisterGameCommands(ScriptCommands& commands) {
  RegisterServicesCommands(commands);
  RegisterLevelCommands(commands);
  RegisterMenusCommands(commands);
  RegisterVehicleCommands(commands);
  RegisterMonkeyCommands(commands);
  RegisterScaleCommands(commands);
}

}  // namespace busway
