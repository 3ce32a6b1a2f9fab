// Script commands for the front end: preferences, opened addresses and the daily reward's clock.
#pragma once

#include "app/script.h"

namespace busway {

void RegisterMenusCommands(ScriptCommands& commands);

}  // namespace busway
