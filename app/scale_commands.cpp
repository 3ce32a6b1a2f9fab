// Scale commands: traffic N, crowd N.
#include "app/scale_commands.h"

#include <algorithm>
#include <vector>

#include "engine/core/game_object.h"
#include "engine/core/log.h"
#include "engine/core/world.h"
#include "engine/nav/nav_world.h"
#include "engine/traffic/traffic.h"
#include "game/world/pedistrian_controller.h"

namespace busway {

namespace {

// Both limits are applied when the command's argument is parsed; the functions that do the work
// take the number as given.
constexpr int kMostVehicles = 2000;
constexpr int kMostPeople = 10000;
constexpr int kPlaceTries = 8;
// Lane a vehicle needs at the closest spacing traffic is run at (the benchmarks'): its length and
// the gaps either side.
constexpr double kLanePerVehicle = 15;

// std::stoi stops at the first character it can't use, so the length check is what refuses
// "12abc". Text without a number, or one too large for an int, throws and ends in the same error.
// On failure out may already have been changed.
bool ParseCount(const std::string& s, int most, int& out, std::string& error) {
  try {
    size_t used = 0;
    out = std::stoi(s, &used);
    if (used == s.size() && out >= 0 && out <= most) return true;
  } catch (...) {
  }
  error = "expected a whole number from 0 to " + std::to_string(most) + ", got " + s;
  return false;
}

}  // namespace

bool SetTrafficCap(engine::World& world, int vehicles, std::string& error) {
  std::vector<engine::TrafficManager*> managers = world.FindObjectsOfType<engine::TrafficManager>(true);
  engine::TrafficSystem* system = world.GetSystem<engine::TrafficSystem>();
  // A running traffic system is enough, even when no manager is found.
  if (managers.empty() && !(system && system->Running())) return (error = "the scene has no traffic", false);
  // More cars than the lanes in play hold: the level's spare lanes (switched off as shipped, off
  // the bus's route) come on, and stay on for the rest of the scene.
  std::vector<engine::TrafficLane*> lanes = world.FindObjectsOfType<engine::TrafficLane>(true);
  double length = 0;
  for (const engine::TrafficLane* lane : lanes) {
    if (!lane->isActiveAndEnabled()) continue;
    const std::vector<glm::vec3> points = lane->WorldPoints();
    // Starts at the second point, so a lane with no points or a single one adds nothing. A loop's
    // closing stretch is added separately below.
    for (size_t i = 1; i < points.size(); ++i) length += glm::distance(points[i - 1], points[i]);
    if (lane->loop && points.size() > 2) length += glm::distance(points.back(), points.front());
  }
  // 100 vehicles need 1500 units of active lane. If there is less, the loop wakes the spare lanes
  // together, not just as many as would cover the shortfall.
  if (double(vehicles) * kLanePerVehicle > length) {
    int woken = 0;
    for (engine::TrafficLane* lane : lanes) {
      engine::GameObject* off = nullptr;  // the outermost switched-off object above the lane
      for (engine::GameObject* go = &lane->gameObject(); go; go = go->parent())
        if (!go->activeSelf()) off = go;
      // A lane disabled in its own right is left alone, since switching on its object would not
      // enable it. Lanes under one switched-off parent wake together, so the count is of objects
      // and not of lanes.
      if (off && lane->enabled()) {
        off->SetActive(true);
        ++woken;
      }
    }
    if (woken > 0) engine::Log::Info("Traffic: spare lanes on for a cap of " + std::to_string(vehicles) + " vehicles");
  }
  // The managers' settings and the running system each take the cap, so both are written.
  for (engine::TrafficManager* m : managers) m->settings.maxVehicles = vehicles;
  if (system) system->SetMaxVehicles(vehicles);
  return true;
}

bool SetCrowdSize(engine::World& world, int people, std::string& error) {
  std::vector<game::PedistrianController*> alive;
  for (game::PedistrianController* p : world.FindObjectsOfType<game::PedistrianController>())
    if (p->isActiveAndEnabled()) alive.push_back(p);
  // The last ones go first, the copies before the level's own.
  while (int(alive.size()) > people) {
    world.Destroy(&alive.back()->gameObject());
    // Shortening the list is what ends the loop; it does not wait for the world to drop the
    // object.
    alive.pop_back();
  }
  if (int(alive.size()) == people) return true;
  // Only reached when more people are wanted than are active, so asking for 0 in an empty level
  // has already succeeded. The navigation mesh is needed only from here on, for adding.
  if (alive.empty()) return (error = "no pedestrian to copy", false);
  engine::NavWorld& nav = engine::NavWorld::Of(world);
  if (!nav.EnsureBuilt()) return (error = "the pavements have no navigation mesh", false);
  const int area = nav.AreaFromName(game::PedistrianController::kSearchArea);
  // Area 3 gives the mask 8; an unknown area name falls back to every area.
  const int mask = area >= 0 ? 1 << area : engine::kAllNavAreas;
  const size_t originals = alive.size();
  // Copies are not added to the list, so the sources stay the people found at the start and are
  // used in turn. With 3 present and 8 wanted, n runs from 3 to 7 and the sources are 0, 1, 2, 0,
  // 1.
  for (int n = int(alive.size()), k = 0; n < people; ++n, ++k) {
    const game::PedistrianController& source = *alive[size_t(k) % originals];
    const glm::vec3 from = source.transform().Position();
    glm::vec3 at = from;
    for (int t = 0; t < kPlaceTries; ++t) {  // somewhere on the pavements round the one copied
      // Up to 40 units away on the level, then the nearest mesh within 10. If all tries miss, the
      // copy starts where its source stands. The draws come from the world's own random generator
      // and so advance it.
      glm::vec3 offset = world.random().InsideUnitSphere() * 40.0f;
      offset.y = 0;
      engine::NavMeshHit hit;
      if (nav.SamplePosition(from + offset, hit, 10, mask)) {
        at = hit.position;
        break;
      }
    }
    engine::GameObject* copy =
        world.Instantiate(source.gameObject(), at, source.transform().Rotation(), source.gameObject().parent());
    // Stops at the first failure; copies already made stay in the level.
    if (!copy) return (error = "could not copy " + source.gameObject().Path(), false);
    copy->SetName(source.gameObject().name() + "_" + std::to_string(n));
  }
  return true;
}

void RegisterScaleCommands(ScriptCommands& c) {
  c.Register("traffic", {"traffic N", "set the level's traffic cap to N vehicles (dump-state shows it)", false,
                         [](ScriptContext& ctx, const std::vector<std::string>& a, std::string& e) {
                           int n = 0;
                           if (a.size() != 1) return (e = "usage: traffic N", false);
                           // The count is parsed first, and a bad one ends here with the scene
                           // untouched.
                           return ParseCount(a[0], kMostVehicles, n, e) && SetTrafficCap(ctx.world, n, e);
                         }});
  c.Register("crowd", {"crowd N", "bring the pedestrians on the level's pavements to N, adding or removing",
                       false, [](ScriptContext& ctx, const std::vector<std::string>& a, std::string& e) {
                         int n = 0;
                         if (a.size() != 1) return (e = "usage: crowd N", false);
                         // Success means the crowd reached N exactly; otherwise e holds the reason
                         // from whichever step failed.
                         return ParseCount(a[0], kMostPeople, n, e) && SetCrowdSize(ctx.world, n, e);
                       }});
}

}  // namespace busway
