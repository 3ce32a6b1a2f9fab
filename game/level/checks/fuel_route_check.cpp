// CheckFuelRoutes: route lengths against tanks and burn rates, level by level.
#include "game/level/checks/fuel_route_check.h"

#include <cctype>
#include <cstdio>

#include "engine/core/game_object.h"
#include "game/bus/fuel_handler.h"
#include "game/level/zrk_game_controller.h"

namespace game {
namespace {

// Measures each played level's route on the ground and compares the fuel it burns with the level's
// tank. RouteLength adds up the legs from SpawnPoint through the children of Route that pass
// IsRoutePoint, a P followed by digits only, such as P12. CheckFuelRoutes turns that length into
// fuel and reports levels over the allowed share.
bool IsRoutePoint(const std::string& name) {
  if (name.size() < 2 || name[0] != 'P') return false;
  for (size_t i = 1; i < name.size(); ++i)
    if (!std::isdigit(static_cast<unsigned char>(name[i]))) return false;
  return true;
}

// Height is left out: points 3 m apart in x, 4 m in z and 10 m in y are 5 m apart here.
float Flat(const glm::vec3& a, const glm::vec3& b) { return glm::length(glm::vec2(a.x - b.x, a.z - b.z)); }

}  // namespace

// Points are joined in the order of Route's children, not by their numbers, so the scene must list
// P0 before P1.
float RouteLength(const engine::GameObject& levelObject) {
  const engine::GameObject* spawn = levelObject.FindChild("SpawnPoint");
  const engine::GameObject* route = levelObject.FindChild("Route");
  if (!spawn || !route) return -1;
  float length = 0;
  bool any = false;
  glm::vec3 at = spawn->transform().Position();
  for (const auto& point : route->children()) {
    if (!IsRoutePoint(point->name())) continue;
    const glm::vec3 p = point->transform().Position();
    length += Flat(at, p);
    at = p;
    any = true;
  }
  return any ? length : -1;
}

int CheckFuelRoutes(const ZRK_GameController& controller, const FuelHandler& fuel,
                    const std::function<void(const std::string&)>& report) {
  int faults = 0;
  for (int level = 1; level <= int(controller.Levels.size()); ++level) {
    if (!controller.HasLevel(level)) continue;
    const engine::GameObject* object = controller.Levels[size_t(level - 1)].LevelObject.Get();
    // A level without an object gets the same -1 as one without route points, so both end in the
    // report below.
    const float length = object ? RouteLength(*object) : -1;
    if (length < 0) {
      report("level " + std::to_string(level) + ": no SpawnPoint and Route points to measure the fuel against");
      ++faults;
      continue;
    }
    const float tank = FuelHandler::TankFor(level);
    const float rate = fuel.RateFor(level);
    const float burnt = FuelHandler::kFuelPerMetrePerRate * rate * length;
    // With a tank of 100 units, a route burning 39 passes and one burning 41 is reported.
    if (burnt > tank * kMaxRouteShareOfTank) {
      char line[256];
      std::snprintf(line, sizeof line,
                    "level %d (%s): its %.0f m route burns %.1f of its %.0f fuel units at rate %g; at most %.1f may "
                    "go (author a lower fuelConsumptionRate for it)",
                    level, object->name().c_str(), length, burnt, tank, rate, tank * kMaxRouteShareOfTank);
      report(line);
      ++faults;
    }
  }
  return faults;
}

}  // namespace game
