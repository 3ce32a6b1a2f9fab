// Script commands for driving: the autopilot, putting the bus somewhere, tilt, a parked check, and
// the bus's state for dump-state.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

#include "app/script.h"
#include "engine/replay/replay_stream.h"

namespace engine {
class World;
}

namespace busway {

void RegisterVehicleCommands(ScriptCommands& commands);
// Hands the player's bus to its autopilot for the level in play: the level's waypoints, its
// finish points in objective order, cruising at `kmh`; with a seed, the sloppy driver. False with
// `error` when it cannot.
bool StartAutopilot(engine::World& world, float kmh, std::string& error,
                    std::optional<uint64_t> sloppySeed = std::nullopt);
// A game action a replay carries (the autopilot switched on or off), taken again; false: not one.
bool TakeReplayAction(engine::World& world, const engine::replay::Action& action);
// The player's bus as dump-state shows it; null before a bus is spawned.
nlohmann::ordered_json BusJson(engine::World& world);

}  // namespace busway
