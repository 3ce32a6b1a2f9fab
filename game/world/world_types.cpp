// Registration of the ambient world's components.
#include "game/world/world_types.h"

#include "engine/core/reflection.h"
#include "game/world/camera_mover.h"
#include "game/world/minimap_roads.h"
#include "game/world/object_rotator.h"
#include "game/world/pedistrian_controller.h"
#include "game/world/rain_manager.h"
#include "game/world/start_cam_follow.h"

namespace game {

// Makes the world's component classes known to the engine, each under a string equal to its class
// name. The strings are separate from the classes, so renaming a class does not change the name it
// is registered under.
void RegisterWorldTypes() {
  engine::RegisterComponent<StartCamFollow>("StartCamFollow");
  engine::RegisterComponent<CameraMover>("CameraMover");
  engine::RegisterComponent<PedistrianController>("PedistrianController");
  engine::RegisterComponent<RainManager>("RainManager");
  engine::RegisterComponent<ObjectRotator>("ObjectRotator");
  engine::RegisterComponent<CopyTireRotation>("CopyTireRotation");
  engine::RegisterComponent<MiniMapRoads>("MiniMapRoads");
}

}  // namespace game
