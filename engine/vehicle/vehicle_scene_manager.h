// Which vehicle the player drives: set when the level spawns the bus, read by the controls, the
// camera rig, the dashboard and the scripts.
#pragma once

#include <string_view>

#include "engine/core/object.h"

namespace engine {

class VehicleController;
class World;

// Data only: an entry of the world's context (context.h), not a system.
class VehicleSceneManager {
 public:
  // The world's manager, made on first use.
  static VehicleSceneManager& Of(World& world);

  // The active player vehicle; null before a spawn and once that vehicle is gone.
  VehicleController* activePlayerVehicle() const { return player_.Get(); }
  void RegisterPlayerVehicle(VehicleController* vehicle) { player_ = vehicle; }

 private:
  Ref<VehicleController> player_;
};

}  // namespace engine
