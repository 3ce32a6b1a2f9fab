// The traffic as the script runner's dump-state shows it.
#pragma once

#include <nlohmann/json.hpp>

namespace engine {
class World;
}

namespace busway {

// {"running", "vehicles" (alive now), "nearestDistance" (metres from the bus to the nearest one, or
// null with none)}.
nlohmann::ordered_json TrafficStateJson(engine::World& world);

}  // namespace busway
