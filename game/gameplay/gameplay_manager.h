// The gameplay scene's hub: the one manager per scene, reached through its class-wide reference.
#pragma once

#include "engine/core/reflection.h"
#include "engine/vehicle/vehicle_controller.h"

namespace game {

class GamePlayManager : public engine::Component {
 public:
  // The bus spawned for this level; the level controller sets it when it spawns the bus.
  engine::Ref<engine::VehicleController> CurrentPlayerBus;

  // The manager of the gameplay scene in play; each gameplay scene installs its own.
  static inline engine::Ref<GamePlayManager> gameplaymanager;

  void Awake() override;
  // Schedules the traffic's start, 5 s in.
  void Start() override;

  static void Describe(engine::TypeBuilder<GamePlayManager>& t) {
    t.Field("CurrentPlayerBus", &GamePlayManager::CurrentPlayerBus);
  }

 private:
  // The scene's traffic around the spawned bus; without a bus there is none, and the log says so.
  void StartTraffic();
};

// Registers the gameplay components the scene files name.
void RegisterGameplayTypes();

}  // namespace game
