// GamePlayManager: installation through the class-wide reference, and the traffic's start.
#include "game/gameplay/gameplay_manager.h"

#include "engine/core/log.h"
#include "engine/core/world.h"
#include "engine/traffic/traffic.h"

namespace game {

void GamePlayManager::Awake() {
  // A manager freed with an earlier scene reads as null here, so a new scene installs its own.
  if (GamePlayManager* live = gameplaymanager.Get(); live && live != this) {
    world().Destroy(&gameObject());
    return;
  }
  gameplaymanager = this;
}

void GamePlayManager::Start() { Invoke("StartTraffic", [this] { StartTraffic(); }, 5); }

void GamePlayManager::StartTraffic() {
  engine::TrafficManager* traffic = world().FindObjectOfType<engine::TrafficManager>();
  if (!traffic) return;  // a scene without traffic
  engine::VehicleController* bus = CurrentPlayerBus.Get();
  if (!bus) {
    engine::Log::Warning("There is no bus to start the traffic around; the level has no traffic");
    return;
  }
  traffic->StartTraffic(bus->gameObject());
}

void RegisterGameplayTypes() { engine::RegisterComponent<GamePlayManager>("GamePlayManager"); }

}  // namespace game
