// Rain, the overcast sky and the dry-weather light, switched once when the scene starts by
// whether the current level is listed as rainy.
#pragma once

#include <vector>

#include "engine/core/reflection.h"

namespace game {

class RainManager : public engine::Component {
 public:
  engine::Ref<engine::GameObject> rainParticles;
  engine::Ref<engine::GameObject> cloudySky;  // carries the sky that overrides the scene's
  std::vector<int> rainyLevels;               // global level numbers (city 1-20, highway 21-40, ...)
  engine::Ref<engine::GameObject> deactiveLight;

  void Start() override;
  // Whether `level` is one of rainyLevels.
  bool IsRainy(int level) const;

  static void Describe(engine::TypeBuilder<RainManager>& t) {
    t.Field("rainParticles", &RainManager::rainParticles)
        .Field("cloudySky", &RainManager::cloudySky)
        .Field("rainyLevels", &RainManager::rainyLevels)
        .Field("deactiveLight", &RainManager::deactiveLight);
  }
};

}  // namespace game
