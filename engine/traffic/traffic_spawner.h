// A level's traffic as authored: the vehicle models, the density cap, the ring round the player
// bus, and when traffic starts. At the scene's start it hands its settings to the world's traffic
// and, with a `startDelay` of 0 or more, starts it that many seconds later (scaled time) around
// `reference`, or the player vehicle when none is set. A negative delay leaves the start to code
// (TrafficSystem::Start or StartAfter). With no bus to start around it logs once and stays off.
#pragma once

#include <string>

#include "engine/core/reflection.h"
#include "engine/traffic/traffic_system.h"

namespace engine {

class TrafficSpawner : public Component {
 public:
  std::string vehiclePrefab = "prefabs/traffic/traffic.json";
  int maxVehicles = 10;
  float startRadius = 25;
  float innerRadius = 80;
  float spawnRadius = 150;
  float removeRadius = 180;
  float spawnGap = 25;
  float startDelay = 5;
  Ref<GameObject> reference;

  TrafficSettings Settings() const;
  void Start() override;
  // Starts traffic now, around `reference` or the player vehicle.
  void StartTraffic();

  static void Describe(TypeBuilder<TrafficSpawner>& t) {
    t.Field("vehiclePrefab", &TrafficSpawner::vehiclePrefab).Field("maxVehicles", &TrafficSpawner::maxVehicles)
        .Field("startRadius", &TrafficSpawner::startRadius).Field("innerRadius", &TrafficSpawner::innerRadius)
        .Field("spawnRadius", &TrafficSpawner::spawnRadius).Field("removeRadius", &TrafficSpawner::removeRadius)
        .Field("spawnGap", &TrafficSpawner::spawnGap).Field("startDelay", &TrafficSpawner::startDelay)
        .Field("reference", &TrafficSpawner::reference)
        .Method("StartTraffic", &TrafficSpawner::StartTraffic);
  }
};

}  // namespace engine
