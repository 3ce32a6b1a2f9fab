// A content check for --validate: each level's route, driven from the spawn point through its route
// points, burns at most 40 per cent of the level's tank at the level's burn rate, at any speed.
#pragma once

#include <functional>
#include <string>

namespace engine {
class GameObject;
}

namespace game {

class FuelHandler;
class ZRK_GameController;

// The share of the tank a level's route may burn: the rest is the driver's margin for detours.
inline constexpr float kMaxRouteShareOfTank = 0.4f;

// Reports each level whose route does not fit; returns how many.
int CheckFuelRoutes(const ZRK_GameController& controller, const FuelHandler& fuel,
                    const std::function<void(const std::string&)>& report);

// Metres from the level's SpawnPoint through its Route's points P0, P1, ... in order, on the ground
// plane; -1 when the level object has no spawn point or no route points.
float RouteLength(const engine::GameObject& levelObject);

}  // namespace game
