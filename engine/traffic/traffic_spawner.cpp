// TrafficSpawner: the authored settings and the timed start.
#include "engine/traffic/traffic_spawner.h"

#include "engine/core/world.h"
#include "engine/vehicle/vehicle_controller.h"
#include "engine/vehicle/vehicle_scene_manager.h"

namespace engine {

TrafficSettings TrafficSpawner::Settings() const {
  TrafficSettings s;
  s.vehiclePrefab = vehiclePrefab;
  s.maxVehicles = maxVehicles;
  s.startRadius = startRadius;
  s.innerRadius = innerRadius;
  s.spawnRadius = spawnRadius;
  s.removeRadius = removeRadius;
  s.spawnGap = spawnGap;
  return s;
}

void TrafficSpawner::Start() {
  TrafficSystem::Of(world()).Configure(Settings());
  if (startDelay >= 0) Invoke("StartTraffic", [this] { StartTraffic(); }, startDelay);
}

void TrafficSpawner::StartTraffic() {
  GameObject* ref = reference.Get();
  // The fallback is looked up when this method runs, not when the timer is set, so with a
  // `startDelay` of 5 the bus that counts is the one active five seconds in. If there is neither a
  // reference nor an active bus, `ref` is passed on as null.
  if (!ref)
    if (VehicleController* bus = VehicleSceneManager::Of(world()).activePlayerVehicle()) ref = &bus->gameObject();
  TrafficSystem::Of(world()).Start(ref);
}

}  // namespace engine
