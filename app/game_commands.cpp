// Script commands that belong to the game's subsystems; each subsystem adds its own here.
#include "app/script.h"
#include "app/services_commands.h"

namespace busway {

void RegisterGameCommands(ScriptCommands& commands) { RegisterServicesCommands(commands); }

}  // namespace busway
