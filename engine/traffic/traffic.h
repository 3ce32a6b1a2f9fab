// The traffic package in one include: lanes, the TrafficManager a scene authors, the system.
//
// In a scene file:
//   {"name": "Lane", "components": [{"type": "TrafficLane", "loop": true, "speed": 9, "points": [[3, 0, 0], ...]}]}
//   {"name": "Traffic", "components": [{"type": "TrafficManager", "vehicles": [{"prefab": "prefabs/traffic/car_red.json"}],
//                                        "settings": {"maxVehicles": 10}}]}
#pragma once

#include <vector>

#include "engine/core/reflection.h"
#include "engine/traffic/traffic_lane.h"
#include "engine/traffic/traffic_system.h"

namespace engine {

// The scene's traffic: the vehicle models and the settings; StartTraffic hands them to the world's
// TrafficSystem with the reference to drive round.
class TrafficManager : public Component {
 public:
  std::vector<Ref<GameObject>> vehicles;  // vehicle templates, picked at random
  TrafficSettings settings;

  // Starts (or restarts) the traffic around `reference`.
  void StartTraffic(GameObject& reference);
  void StopTraffic();
  void OnDisable() override;

  static void Describe(TypeBuilder<TrafficManager>& t) {
    t.Field("vehicles", &TrafficManager::vehicles).Field("settings", &TrafficManager::settings);
  }
};

}  // namespace engine
