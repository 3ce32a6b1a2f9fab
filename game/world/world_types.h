// The ambient world's components: pedestrians, rain, rotators and tyre copies.
#pragma once

namespace game {

void RegisterWorldTypes();

}  // namespace game
