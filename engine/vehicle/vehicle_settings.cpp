// VehicleSettings: one per world, made when first asked for.
#include "engine/vehicle/vehicle_settings.h"

#include "engine/core/world.h"

namespace engine {

VehicleSettings& VehicleSettings::Of(World& world) {
  if (auto* s = world.GetSystem<VehicleSettings>()) return *s;
  return world.AddSystem<VehicleSettings>();
}

}  // namespace engine
