// Script commands for trying and testing levels: the menu choices, save fields, objective and
// loss reports, and checks of the save file and the analytics store.
#pragma once

#include "app/script.h"

namespace busway {

void RegisterLevelCommands(ScriptCommands& commands);

}  // namespace busway
