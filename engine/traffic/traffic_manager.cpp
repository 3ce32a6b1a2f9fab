// TrafficManager: the scene's settings and models, handed to the world's traffic.
#include "engine/core/world.h"
#include "engine/traffic/traffic.h"

namespace engine {

void TrafficManager::StartTraffic(GameObject& reference) { TrafficSystem::Of(world()).Start(settings, vehicles, reference); }

void TrafficManager::StopTraffic() {
  if (auto* t = world().GetSystem<TrafficSystem>()) t->Stop();
}

void TrafficManager::OnDisable() { StopTraffic(); }

}  // namespace engine
