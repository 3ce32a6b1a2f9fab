// VehicleSceneManager: the world's one record of the player's vehicle.
#include "engine/vehicle/vehicle_scene_manager.h"

#include "engine/core/world.h"
#include "engine/vehicle/vehicle_controller.h"

namespace engine {

VehicleSceneManager& VehicleSceneManager::Of(World& world) {
  return world.context().Get<VehicleSceneManager>();
}

}  // namespace engine
