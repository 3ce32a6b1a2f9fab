// Script commands for driving: the autopilot, putting the bus somewhere, tilt, a parked check, and
// the bus's state for dump-state.
#pragma once

#include <nlohmann/json.hpp>

#include "app/script.h"

namespace engine {
class World;
}

namespace busway {

void RegisterVehicleCommands(ScriptCommands& commands);
// The player's bus as dump-state shows it; null before a bus is spawned.
nlohmann::ordered_json BusJson(engine::World& world);

}  // namespace busway
