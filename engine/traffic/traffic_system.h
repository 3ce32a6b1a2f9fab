// The traffic package: vehicles on the enabled TrafficLanes around a reference object (the player
// bus). Started with that reference (TrafficManager::StartTraffic), it keeps up to `maxVehicles`
// vehicles in a ring round it: new ones appear on a lane between spawnMinDistance and
// spawnMaxDistance, those beyond removeDistance go, and all go if the reference does. Each follows
// its lane at the lane's speed (slower in curves), keeps a gap to the vehicle ahead on its lane and
// to the reference, frozen or not (farther back from a reference reversing towards it, and backing
// off when it keeps coming), and stops short of any stretch of lane that would take it into a
// keep-out box (a static trigger box: a stop's bay), and short of a junction's stop line on its
// lane while the light shows red, or amber when it can still stop there in comfort. One held up behind the standing reference for
// `passAfterSeconds` pulls round it through the lane to its left when that is clear, or turns off
// after `turnOffSeconds`. A vehicle the reference has driven up against and holds there (standing
// or pushing on) for `pinnedSeconds` leaves, so neither waits for the other for ever. New vehicles
// never appear in view of the driving camera, nor in the reference's lane within 60 m of it.
//
// Vehicles are kinematic Rigidbodies moved along their lanes once a frame: the bus hits them as
// solid bodies, but they never leave their lanes, so none is ever knocked into a stop's bay, and
// resting on the road costs no contacts. They carry no wheel colliders and none of the wheel
// tags a stop counts.
//
// Runs in the Update phase in scaled time: at time scale 0 traffic stands still. Random choices
// (where, which model) come from World::random(), so a seed replays the same traffic.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/object.h"
#include "engine/core/reflection.h"
#include "engine/core/system.h"
#include "engine/traffic/lane_path.h"

namespace engine {

class BoxCollider;
class GameObject;
class Junction;
class Rigidbody;
class TrafficLane;

struct TrafficSettings {
  int maxVehicles = 10;           // the density cap: vehicles alive at once
  float spawnMinDistance = 60;    // the ring new vehicles appear in, from the reference (m)
  float spawnMaxDistance = 140;
  float removeDistance = 170;     // vehicles further away go
  float spawnGap = 25;            // a new vehicle is this far along its lane from any other
  float gap = 2.5f;               // standstill gap to the vehicle ahead, bumper to bumper
  float referenceGap = 6;         // and to the reference (the bus), standing or not
  float reversingGap = 10;        // to the reference backing towards the vehicle: it stops farther back
  float acceleration = 2.5f;      // m/s^2
  float braking = 4;              // the braking planned with, m/s^2
  float maxBraking = 8;           // the hardest, when something comes into the way
  float lateralAcceleration = 2.5f;  // in curves, m/s^2
  float pinnedSeconds = 4;        // a vehicle held this long with the reference at its nose leaves
  float passAfterSeconds = 5;     // held up this long behind the standing reference, it pulls round it
  float turnOffSeconds = 15;      // and held this long (the other lane never clear), it turns off
  float passOffset = 3.4f;        // how far to the left it pulls out to pass, m

  static void Describe(RecordBuilder<TrafficSettings>& r) {
    using S = TrafficSettings;
    r.Field("maxVehicles", &S::maxVehicles).Field("spawnMinDistance", &S::spawnMinDistance)
        .Field("spawnMaxDistance", &S::spawnMaxDistance).Field("removeDistance", &S::removeDistance)
        .Field("spawnGap", &S::spawnGap).Field("gap", &S::gap).Field("referenceGap", &S::referenceGap)
        .Field("acceleration", &S::acceleration).Field("braking", &S::braking).Field("maxBraking", &S::maxBraking)
        .Field("lateralAcceleration", &S::lateralAcceleration).Field("pinnedSeconds", &S::pinnedSeconds)
        .Field("reversingGap", &S::reversingGap).Field("passAfterSeconds", &S::passAfterSeconds)
        .Field("turnOffSeconds", &S::turnOffSeconds).Field("passOffset", &S::passOffset);
  }
};

class TrafficSystem final : public System {
 public:
  struct Vehicle {
    Ref<GameObject> object;
    int lane = -1;
    float along = 0;  // distance along its lane, m
    float speed = 0;  // m/s

   private:
    friend class TrafficSystem;
    Ref<Rigidbody> body;
    int hint = 0;
    int model = 0;
    glm::vec3 position{0};
    float pinned = 0;  // seconds stood with the reference against its nose
    float held = 0;    // seconds held up behind the reference, standing (or backing towards it)
    float waited = 0;  // seconds stood behind the reference (what the scripts read)
    float offset = 0;  // metres to the left of its lane, pulling round the reference
    float passTo = 0;  // how far out it pulls for that
    bool passing = false;
    int goThrough = -1;  // the lane's stop line it goes on over through amber (too near to stop in comfort)
  };

  static TrafficSystem& Of(World& world);

  std::string_view Name() const override { return "Traffic"; }
  void OnCreated() override;
  void Run(Phase phase, double dt) override;
  void OnSceneUnloading(Scene& scene) override;

  // Starts traffic around `reference` (the player bus) with these settings and vehicle models (a
  // template with a Rigidbody is a model; one without, its children are), or starts it afresh.
  void Start(const TrafficSettings& settings, std::vector<Ref<GameObject>> templates, GameObject& reference);
  // Removes every vehicle; traffic stays off until the next Start.
  void Stop();
  // Changes the density cap while running (or for the next Start): vehicles over it leave, and the
  // pool grows to the new cap at once, so a busier road costs no copying in play.
  void SetMaxVehicles(int maxVehicles);
  // Vehicles kept switched off for reuse, all models together.
  int PooledCount() const;
  bool Running() const { return running_; }
  const TrafficSettings& settings() const { return settings_; }
  GameObject* reference() const { return reference_.Get(); }

  const std::vector<Vehicle>& Vehicles() const { return vehicles_; }
  int VehicleCount() const;
  // From the reference to the nearest vehicle; none without vehicles or a reference.
  std::optional<float> NearestDistance() const;
  // Vehicles within 30 m behind the reference moving under 1 km/h, and the longest any has stood
  // held up by it since traffic started (seconds): behind it, or queued at its nose.
  int WaitingBehindReference() const;
  float LongestWaitSeconds() const { return longestWait_; }
  // Whether a point is in view of the driving camera (the main camera), as spawning sees it.
  bool InView(const glm::vec3& p) const;

  // Lanes as built for the running traffic (built on demand).
  int LaneCount();
  const LanePath* Lane(int index);
  // A vehicle put on a lane by hand (tests, tools): `model` -1 picks one at random. Null when
  // traffic is not running or the lane or model does not exist.
  GameObject* SpawnAt(int lane, float distance, float speed, int model = -1);

  // ---- TrafficLane registers itself while enabled ----
  void AddLane(TrafficLane& lane);
  void RemoveLane(TrafficLane& lane);
  // ---- and so does a Junction ----
  void AddJunction(Junction& junction);
  void RemoveJunction(Junction& junction);
  // The junctions in play, in creation order.
  const std::vector<Ref<Junction>>& Junctions() const { return junctions_; }
  // A lane's stop lines as distances along it (built with the lanes).
  struct LaneStop {
    float s = 0;
    int junction = 0;  // index into Junctions()
    int line = 0;      // the junction's stop line
  };
  const std::vector<LaneStop>* LaneStops(int lane);

 private:
  struct Model {
    GameObject* prefab = nullptr;
    glm::vec2 half{1, 2.3f};  // footprint half width, half length
    float centreZ = 0;        // the footprint's centre along the model's forward axis
    float yMin = 0, yMax = 1.5f;
    std::string name;         // the prefab's name; each vehicle that comes is "<name>_<number>"
  };
  struct Spot {  // a free place on a lane where a vehicle may appear
    int lane;
    float s;
  };
  struct LaneEntry {
    Ref<TrafficLane> component;
    LanePath path;
    std::vector<LaneStop> stops;  // by distance along the lane
  };

  void Settle(TrafficSettings s);
  void LoadModels(const std::vector<Ref<GameObject>>& templates);
  void Rebuild();
  Footprint ReferenceFootprint(const GameObject& ref) const;
  Footprint VehicleFootprint(const LaneEntry& lane, int model, float s, int& hint, float sideMargin) const;
  // How far the vehicle can move along its lane before it touches `ref`; `horizon` when further.
  float Clearance(const Vehicle& v, const Footprint& ref, float horizon) const;
  void Drive(double dt, const Footprint& ref);
  void Place(Vehicle& v);
  void RemoveFar(const Footprint& ref);
  void SpawnUpTo(const Footprint& ref, double dt);
  bool SpawnOne(const Footprint& ref);
  bool BehindReference(const Vehicle& v, const Footprint& ref) const;
  // Metres from the vehicle's nose to the next stop line within `horizon` it must stop at now;
  // infinity when none. On amber it stops when it can in comfort, and otherwise goes on over.
  float ToStopLine(Vehicle& v, float nose, float horizon) const;
  void MapStopLines();
  // Whether the stretch to the left of `v`, from behind it to well past the reference, is free of
  // other vehicles.
  bool PassingRoomClear(const Vehicle& v, const Footprint& ref) const;
  void LookForCamera();
  GameObject* Create(int lane, float s, float speed, int model);
  // Takes a vehicle off the road: switched off and kept for reuse, or destroyed when enough are kept.
  void Retire(Vehicle& v);
  void Prune();
  // Makes vehicles up front, switched off, so that every model has its share of the cap spare: a
  // vehicle that comes in play is taken from here, not copied from its template.
  void FillPool();

  TrafficSettings settings_;
  std::vector<Ref<TrafficLane>> laneComponents_;
  std::vector<Ref<Junction>> junctions_;
  std::vector<LaneEntry> lanes_;
  std::vector<Model> models_;
  std::vector<Vehicle> vehicles_;
  std::vector<std::vector<Ref<GameObject>>> pool_;  // per model, vehicles switched off for reuse
  std::vector<std::vector<int>> order_;  // per lane, vehicle indices by distance
  std::vector<float> moves_;             // this frame's move of each vehicle
  std::vector<Spot> spots_;              // kept between spawns, so looking for a place allocates nothing
  std::string nameScratch_;              // a reused vehicle's new name is built here
  Ref<GameObject> reference_;
  Ref<BoxCollider> referenceBox_;
  glm::vec2 referenceAt_{0}, referenceVelocity_{0};  // where it was drawn last frame, and how it moves
  bool referenceSeen_ = false;
  float longestWait_ = 0;
  Ref<GameObject> camera_;
  bool cameraSeen_ = false;
  glm::vec3 cameraAt_{0}, cameraForward_{0, 0, 1};
  double spawnWait_ = 0;
  bool running_ = false;
  bool firstFill_ = false;
  bool lanesDirty_ = true;
  int spawned_ = 0;
};

// A box collider seen from above, where its object stands now.
Footprint BoxFootprint(const BoxCollider& box);

void RegisterTrafficTypes();

}  // namespace engine
