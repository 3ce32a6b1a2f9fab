// Script commands that play like a careless player: a click at a point of the canvas, and a
// seeded stream of random clicks, drags and keys that checks no state is left behind.
#pragma once

#include "app/script.h"

namespace busway {

// click-at X Y, monkey N [SEED].
void RegisterMonkeyCommands(ScriptCommands& commands);

}  // namespace busway
