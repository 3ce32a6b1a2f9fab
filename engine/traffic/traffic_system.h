// The traffic package: vehicles on the enabled TrafficLanes around a reference object (the player
// bus). Started with that reference, it keeps up to `maxVehicles` vehicles in a ring around it:
// new ones appear on a lane between an inner and an outer radius, those beyond the remove radius
// go. Each follows its lane at the lane's speed (slower in curves), keeps a gap to the vehicle
// ahead on its lane and to the reference, frozen or not, and stops short of any stretch of lane
// that would take it into a keep-out box (a static trigger box: a stop's bay).
//
// Vehicles are kinematic Rigidbodies moved along their lanes once a frame: the bus hits them as
// solid bodies, but they never leave their lanes, so none is ever knocked into a stop's bay, and
// resting on the road costs no contacts. They carry no wheel colliders and none of the wheel
// tags a stop counts.
//
// Runs in the Update phase in scaled time: at time scale 0 traffic stands still. Random choices
// (where, which model) come from World::random(), so a seed replays the same traffic.
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/object.h"
#include "engine/core/system.h"
#include "engine/traffic/lane_path.h"

namespace engine {

class BoxCollider;
class Component;
class GameObject;
class Rigidbody;
class TrafficLane;

struct TrafficSettings {
  std::string vehiclePrefab = "prefabs/traffic/traffic.json";  // its children are the vehicle models
  int maxVehicles = 10;       // the density cap: vehicles alive at once
  float startRadius = 25;     // the first vehicles, at the start, appear no nearer than this (m)
  float innerRadius = 80;     // later ones no nearer than this, out of the close view
  float spawnRadius = 150;    // and no further than this
  float removeRadius = 180;   // vehicles further than this are removed
  float spawnGap = 25;        // a new vehicle is this far along its lane from any other
  float gap = 2.5f;           // standstill gap to the vehicle ahead, bumper to bumper
  float referenceGap = 3;     // and to the reference
  float acceleration = 2.5f;  // m/s^2
  float brake = 4;            // the braking planned with, m/s^2
  float maxBrake = 8;         // the hardest braking, m/s^2
  float lateralAccel = 2.5f;  // in curves, m/s^2
};

class TrafficSystem : public System {
 public:
  struct VehicleState {
    GameObject* object = nullptr;
    int lane = -1;
    float distance = 0;  // along the lane, m
    float speed = 0;     // m/s
  };

  static TrafficSystem& Of(World& world);

  std::string_view Name() const override { return "Traffic"; }
  void OnCreated() override;
  void Run(Phase phase, double dt) override;
  void OnSceneUnloading(Scene& scene) override;

  const TrafficSettings& settings() const { return settings_; }
  // Takes settings for the next start (radii put in order, with a warning, when they are not).
  void Configure(const TrafficSettings& settings);

  // Starts traffic around `reference`, or moves a running traffic to a new reference. With no
  // reference nothing starts and a warning is logged, once.
  bool Start(GameObject* reference);
  bool Start(GameObject& reference) { return Start(&reference); }
  // The start `delay` seconds of scaled time from now, as a scheduled call on `owner`, around the
  // object `reference` gives then (the gameplay manager passes its bus).
  static void StartAfter(Component& owner, double delay, std::function<GameObject*()> reference);
  // Removes every vehicle; traffic stays off until the next Start.
  void Stop();
  bool running() const { return running_; }
  GameObject* reference() const { return reference_.Get(); }

  int VehicleCount() const;
  std::vector<VehicleState> Vehicles() const;
  // From the reference to the nearest vehicle, metres; negative with no vehicle or no reference.
  float NearestDistance() const;

  // Lanes as built for the running traffic (built on demand).
  int LaneCount();
  const LanePath* Lane(int index);
  // A vehicle put on a lane by hand (tests, tools): `model` -1 picks one at random. Null when
  // traffic is not running or the lane or model does not exist.
  GameObject* SpawnAt(int lane, float distance, float speed, int model = -1);

  // ---- TrafficLane registers itself while enabled ----
  void AddLane(TrafficLane& lane);
  void RemoveLane(TrafficLane& lane);

 private:
  struct Model {
    GameObject* prefab = nullptr;
    glm::vec2 half{1, 2.3f};  // footprint half width, half length
    float centreZ = 0;        // the footprint's centre along the model's forward axis
    float yMin = 0, yMax = 1.5f;
  };
  struct Vehicle {
    Ref<GameObject> object;
    Ref<Rigidbody> body;
    int lane = -1;
    int hint = 0;
    int model = 0;
    float s = 0, v = 0;
    glm::vec3 position{0};
  };
  struct LaneEntry {
    Ref<TrafficLane> component;
    LanePath path;
  };

  void Reset();
  void LoadModels();
  void Rebuild();
  Footprint ReferenceFootprint(const GameObject& ref) const;
  Footprint VehicleFootprint(const LaneEntry& lane, int model, float s, int& hint, float sideMargin) const;
  // How far the vehicle can move along its lane before it touches `ref`; `horizon` when further.
  float Clearance(const Vehicle& v, const Footprint& ref, float horizon) const;
  void Drive(double dt, const Footprint* ref);
  void Place(Vehicle& v);
  void RemoveFar(const Footprint& ref);
  void SpawnUpTo(const Footprint& ref, double dt);
  bool SpawnOne(const Footprint& ref, float minDistance);
  GameObject* Create(int lane, float s, float speed, int model);
  void Prune();

  TrafficSettings settings_;
  std::vector<Ref<TrafficLane>> laneComponents_;
  std::vector<LaneEntry> lanes_;
  std::vector<Model> models_;
  std::vector<Vehicle> vehicles_;
  std::vector<std::vector<int>> order_;  // per lane, vehicle indices by distance
  std::vector<float> moves_;             // this frame's move of each vehicle
  Ref<GameObject> reference_;
  Ref<BoxCollider> referenceBox_;
  Ref<GameObject> holder_;
  double spawnWait_ = 0;
  bool running_ = false;
  bool firstFill_ = false;
  bool lanesDirty_ = true;
  bool noReferenceLogged_ = false;
  bool lostLogged_ = false;
  int spawned_ = 0;
};

// A box collider seen from above, where its object stands now.
Footprint BoxFootprint(const BoxCollider& box);

void RegisterTrafficTypes();

}  // namespace engine
