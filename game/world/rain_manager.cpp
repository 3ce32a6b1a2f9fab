// RainManager: the weather of the level, decided once per scene start.
#include "game/world/rain_manager.h"

#include <algorithm>

#include "game/core/session.h"

namespace game {

bool RainManager::IsRainy(int level) const {
  return std::find(rainyLevels.begin(), rainyLevels.end(), level) != rainyLevels.end();
}

void RainManager::Start() {
  const bool rainy = IsRainy(SessionOf(world()).level);
  rainParticles->SetActive(rainy);
  cloudySky->SetActive(rainy);
  deactiveLight->SetActive(!rainy);
}

}  // namespace game
