// Script commands that belong to the game's subsystems; each subsystem adds its own here.
#include "app/script.h"

namespace busway {

void RegisterGameCommands(ScriptCommands&) {}

}  // namespace busway
