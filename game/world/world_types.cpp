// Registration of the cameras-and-ambient-world components.
#include "game/world/start_cam_follow.h"

namespace game {

void RegisterWorldTypes() { engine::RegisterComponent<StartCamFollow>("StartCamFollow"); }

}  // namespace game
