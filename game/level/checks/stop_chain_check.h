// A content check for --validate: each level's stops, in objective order, can be played through by
// their walkers (who boards where, who takes a break, who gets off), within the bus's six seats.
#pragma once

#include <functional>
#include <string>

namespace game {

class ZRK_GameController;

// Reports each fault found in the controller's levels; returns how many.
int CheckStopChains(const ZRK_GameController& controller, const std::function<void(const std::string&)>& report);

}  // namespace game
