// Cameras and the ambient world: the intro camera, the dolly mover, pedestrians, rain, rotators
// and tyre copies.
#pragma once

namespace game {

void RegisterWorldTypes();

}  // namespace game
