// The traffic package: cars on authored lanes in a ring around a reference object (the player's
// bus). Started with that object, it spawns cars from templates on lanes between the ring's inner
// and outer distance, seeded and capped, removes those beyond the outer distance or at a lane's
// end, and drives each along its lane keeping a gap to the car ahead and to the reference (which
// it stops for, moving or frozen). Cars are plain objects moved by their transform; a kinematic
// body in the template makes them something the bus can hit.
//
// In a scene file:
//   {"name": "Lane_R", "components": [{"type": "TrafficLane", "speed": 10, "points": [[3, 0, -40], [3, 0, 300]]}]}
//   {"name": "Traffic", "components": [{"type": "TrafficManager", "vehicles": [{"prefab": "prefabs/traffic/car.json"}],
//                                        "settings": {"maxVehicles": 10}}]}
#pragma once

#include <optional>
#include <random>
#include <vector>

#include "engine/core/reflection.h"
#include "engine/core/system.h"

namespace engine {

// A one-way lane: cars drive its points from first to last (in the object's local space).
class TrafficLane : public Component {
 public:
  std::vector<glm::vec3> points;
  float speed = 10;  // cruising, units per second

  std::vector<glm::vec3> WorldPoints() const;

  void OnEnable() override;
  void OnDisable() override;

  static void Describe(TypeBuilder<TrafficLane>& t) {
    t.Field("points", &TrafficLane::points).Field("speed", &TrafficLane::speed);
  }
};

struct TrafficSettings {
  int maxVehicles = 10;
  float spawnMinDistance = 60;   // the ring cars appear in, from the reference
  float spawnMaxDistance = 140;
  float removeDistance = 170;    // cars further away go
  float gap = 5;                 // bumper to bumper when stopped behind something
  float timeGap = 1.2f;          // seconds of headway kept while moving
  float acceleration = 2.5f;
  float braking = 7;
  float vehicleLength = 4.6f, vehicleWidth = 1.9f;
  float referenceLength = 12.5f, referenceWidth = 2.6f;  // the reference's footprint

  static void Describe(RecordBuilder<TrafficSettings>& r) {
    using S = TrafficSettings;
    r.Field("maxVehicles", &S::maxVehicles).Field("spawnMinDistance", &S::spawnMinDistance)
        .Field("spawnMaxDistance", &S::spawnMaxDistance).Field("removeDistance", &S::removeDistance)
        .Field("gap", &S::gap).Field("timeGap", &S::timeGap).Field("acceleration", &S::acceleration)
        .Field("braking", &S::braking).Field("vehicleLength", &S::vehicleLength)
        .Field("vehicleWidth", &S::vehicleWidth).Field("referenceLength", &S::referenceLength)
        .Field("referenceWidth", &S::referenceWidth);
  }
};

// The scene's traffic settings; StartTraffic hands them to the world's TrafficSystem.
class TrafficManager : public Component {
 public:
  std::vector<Ref<GameObject>> vehicles;  // car templates, picked at random
  TrafficSettings settings;

  // Starts (or restarts) the traffic around `reference`.
  void StartTraffic(GameObject& reference);
  void StopTraffic();
  void OnDisable() override;

  static void Describe(TypeBuilder<TrafficManager>& t) {
    t.Field("vehicles", &TrafficManager::vehicles).Field("settings", &TrafficManager::settings);
  }
};

class TrafficSystem final : public System {
 public:
  struct Vehicle {
    Ref<GameObject> object;
    int lane = 0;
    float along = 0;   // distance along its lane
    float speed = 0;
    float cruise = 0;
  };

  static TrafficSystem& Of(World& world);
  std::string_view Name() const override { return "Traffic"; }
  void OnCreated() override;
  void Run(Phase phase, double dt) override;
  void OnSceneUnloading(Scene& scene) override;

  void Start(const TrafficSettings& settings, std::vector<Ref<GameObject>> templates, GameObject& reference);
  void Stop();  // the cars go too
  bool Running() const { return running_; }

  const std::vector<Vehicle>& Vehicles() const { return vehicles_; }
  int VehicleCount() const { return int(vehicles_.size()); }
  // From the reference to the nearest car; none without cars or a reference.
  std::optional<float> NearestDistance() const;

  void AddLane(TrafficLane& lane);
  void RemoveLane(TrafficLane& lane);

 private:
  struct Lane {
    std::vector<glm::vec3> points;
    std::vector<float> at;  // distance along the lane at each point
    float length = 0;
    float speed = 10;
  };
  struct Blocker {  // the reference seen from one lane
    bool blocks = false;
    float along = 0;
  };

  void TakeLanes();
  void Remove(size_t i);
  void TrySpawn(const glm::vec3& ref);
  void Drive(float dt, const std::vector<Blocker>& blockers);
  void Place(Vehicle& v) const;
  glm::vec3 PointAt(const Lane& lane, float along, glm::vec3* tangent = nullptr) const;
  // Distance along `lane` of the lane point nearest `p`, and how far off the lane `p` is.
  float Project(const Lane& lane, const glm::vec3& p, float* off) const;

  TrafficSettings settings_;
  std::vector<Ref<GameObject>> templates_;
  Ref<GameObject> reference_;
  std::vector<TrafficLane*> laneComponents_;
  std::vector<Lane> lanes_;
  std::vector<Vehicle> vehicles_;
  std::mt19937_64 rng_;
  bool running_ = false;
};

void RegisterTrafficTypes();

}  // namespace engine
