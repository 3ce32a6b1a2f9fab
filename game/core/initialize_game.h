// The bootstrap every scene controller runs when its scene starts.
#pragma once

namespace game {

// Once per process: a new default record becomes current, the save file is loaded into
// it, and the session is marked initialised. Later calls do nothing.
void InitializeGame();

}  // namespace game
