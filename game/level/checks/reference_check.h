// The references the level controller follows, checked for --validate and again as the level
// starts: a panel, label, sound player, minimap, bus template or spawn point left unset (or set to
// an object without what it needs) is an authoring error, and so is a clock past a day; the level
// plays on without that part.
#pragma once

#include <functional>
#include <string>

namespace game {

class ZRK_GameController;

// Reports each reference of the controller that is unset or lacks its component, and those of
// level `level`'s definition (every defined level when `level` is 0); returns how many.
int CheckControllerReferences(const ZRK_GameController& controller, int level,
                              const std::function<void(const std::string&)>& report);

}  // namespace game
