// Registers the cab's components: dashboard, camera button, fuel, radio, microphone and settings.
#pragma once

namespace game {

void RegisterCabTypes();

}  // namespace game
