// The traffic system: lanes, the ring of vehicles round the reference, following and gaps.
#include "engine/traffic/traffic_system.h"

#include "engine/physics/physics_world.h"

#include "engine/core/world_bounds.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>

#include "engine/core/game_object.h"
#include "engine/core/log.h"
#include "engine/core/world.h"
#include "engine/physics/collider.h"
#include "engine/physics/rigidbody.h"
#include "engine/traffic/junction.h"
#include "engine/traffic/traffic.h"

namespace engine {

namespace {

constexpr float kInf = std::numeric_limits<float>::infinity();
constexpr float kSideMargin = 0.3f;   // a vehicle's path is this much wider than it, each side
constexpr float kSpawnStep = 4;       // spacing of the places a new vehicle may appear at
constexpr float kProbeStep = 2;       // spacing of the look ahead for the reference
// A vehicle that cannot stop in time comes this far into the reference: the bodies touch, and
// the bus feels it.
constexpr float kContact = 0.04f;
// Closer than this to the reference, a standing vehicle counts as held there by it.
constexpr float kPinned = 0.5f;
constexpr const char* kWheelTags[] = {"FL", "FR", "RL", "RR"};
constexpr float kBehindReach = 30;     // how far behind the reference a standing vehicle counts as waiting
constexpr float kWaitingMps = 1 / 3.6f;  // under 1 km/h
constexpr float kOffsetRate = 2.5f;    // m/s sideways, pulling out and back in
constexpr float kBackingMps = 4;       // the fastest a vehicle backs off from a reversing reference
constexpr float kOwnLaneClear = 60;    // no new vehicle this near in the reference's own lane
constexpr float kViewRange = 110;      // near enough to be seen appearing from the driving camera, and
constexpr float kViewHalfAngle = 50;   // this wide each side (degrees; a 16:9 view is about 46)
constexpr float kDrivingCameraReach = 60;  // a camera this near the reference is the one driving with it
constexpr float kStopShort = 1.0f;     // a vehicle stops with its nose this far short of a stop line
constexpr float kLightBraking = 2.0f;  // m/s^2: a light is seen from afar, so a vehicle brakes for it gently
constexpr float kLightQueue = 45;      // the reference this near short of a red line ahead is queued there, not in the way

glm::vec2 Flat(const glm::vec3& v) { return {v.x, v.z}; }

// A vector pointing almost straight up or down has no heading on the ground, and dividing by its
// near-zero length would give garbage axes, so the caller supplies the direction to use then.
glm::vec2 FlatUnit(const glm::vec3& v, glm::vec2 fallback) {
  const glm::vec2 f = Flat(v);
  const float l = glm::length(f);
  return l > 1e-5f ? f / l : fallback;
}

// The solid box a body is made of: the first non-trigger BoxCollider on the object itself.
BoxCollider* SolidBox(const GameObject& go) {
  for (BoxCollider* b : go.GetComponents<BoxCollider>())
    if (!b->isTrigger) return b;
  return nullptr;
}

bool HasWheelTag(const GameObject& go) {
  for (const char* tag : kWheelTags)
    if (go.CompareTag(tag)) return true;
  for (const auto& c : go.children())
    if (HasWheelTag(*c)) return true;
  return false;
}

}  // namespace

// The size takes the absolute scale, so a mirrored object still has positive extents: a size of 2
// at scale -1.5 gives a width of 3 and a half width of 1.5. The height range is taken straight up
// and down from the centre, as for a box that stands upright.
Footprint BoxFootprint(const BoxCollider& box) {
  const Transform& t = box.transform();
  const glm::vec3 scale = glm::abs(t.LossyScale());
  const glm::vec3 size = glm::abs(box.size) * scale;
  const glm::vec3 centre = t.TransformPoint(box.center);
  Footprint f;
  f.centre = Flat(centre);
  f.axisX = FlatUnit(t.Right(), {1, 0});
  f.axisZ = FlatUnit(t.Forward(), {0, 1});
  f.half = {size.x * 0.5f, size.z * 0.5f};
  f.yMin = centre.y - size.y * 0.5f;
  f.yMax = centre.y + size.y * 0.5f;
  return f;
}

// Creates the system on first use, so lanes and managers can call it in whatever order the scene
// enables them.
TrafficSystem& TrafficSystem::Of(World& world) {
  if (TrafficSystem* t = world.GetSystem<TrafficSystem>()) return *t;
  return world.AddSystem<TrafficSystem>();
}

void TrafficSystem::OnCreated() { world().RunIn(*this, Phase::Update); }

void TrafficSystem::Settle(TrafficSettings c) {
  c.maxVehicles = std::max(0, c.maxVehicles);
  c.spawnMinDistance = std::max(0.0f, c.spawnMinDistance);
  if (!(c.spawnMinDistance <= c.spawnMaxDistance && c.spawnMaxDistance < c.removeDistance)) {
    Log::Warning("Traffic: the ring must grow from spawnMinDistance to spawnMaxDistance to removeDistance; " +
                 std::to_string(c.spawnMinDistance) + ", " + std::to_string(c.spawnMaxDistance) + " and " +
                 std::to_string(c.removeDistance) + " are put in order");
    c.spawnMaxDistance = std::max(c.spawnMaxDistance, c.spawnMinDistance);
    c.removeDistance = std::max(c.removeDistance, c.spawnMaxDistance + 10);
  }
  c.spawnGap = std::max(c.spawnGap, 0.0f);
  c.gap = std::max(c.gap, 0.2f);
  c.referenceGap = std::max(c.referenceGap, 0.2f);
  c.acceleration = std::max(c.acceleration, 0.1f);
  c.braking = std::max(c.braking, 0.1f);
  c.maxBraking = std::max(c.maxBraking, c.braking);
  c.lateralAcceleration = std::max(c.lateralAcceleration, 0.1f);
  c.pinnedSeconds = std::max(c.pinnedSeconds, 0.5f);
  c.reversingGap = std::max(c.reversingGap, c.referenceGap);
  c.passAfterSeconds = std::max(c.passAfterSeconds, 0.5f);
  c.turnOffSeconds = std::max(c.turnOffSeconds, c.passAfterSeconds);
  c.passOffset = std::max(c.passOffset, 0.0f);
  settings_ = c;
}

void TrafficSystem::Start(const TrafficSettings& settings, std::vector<Ref<GameObject>> templates, GameObject& ref) {
  Stop();
  Settle(settings);
  reference_ = &ref;
  referenceBox_ = SolidBox(ref);
  referenceSeen_ = false;
  longestWait_ = 0;
  camera_.Reset();
  cameraSeen_ = false;
  running_ = true;
  firstFill_ = true;
  spawnWait_ = 0;
  LoadModels(templates);
  lanesDirty_ = true;
  Rebuild();
  FillPool();
  if (lanes_.empty() || models_.empty())
    Log::Warning("Traffic started with " + std::to_string(lanes_.size()) + " lanes and " +
                 std::to_string(models_.size()) + " vehicle models: no vehicles will come");
  else
    Log::Info("Traffic: started around " + ref.Path() + " on " + std::to_string(lanes_.size()) + " lane(s), up to " +
              std::to_string(settings_.maxVehicles) + " vehicles");
}

void TrafficSystem::Stop() {
  for (Vehicle& v : vehicles_)
    if (GameObject* go = v.object.Get()) world().Destroy(go);
  vehicles_.clear();
  // Spares are no longer in `vehicles_`, so they need a pass of their own or they would stay in
  // the scene switched off.
  for (auto& models : pool_)
    for (Ref<GameObject>& r : models)
      if (GameObject* go = r.Get()) world().Destroy(go);
  pool_.clear();
  running_ = firstFill_ = false;
}

void TrafficSystem::OnSceneUnloading(Scene&) {
  // The vehicles belong to the scene and leave with it.
  vehicles_.clear();
  pool_.clear();
  // `models_` still holds raw prefab pointers after this. They are followed only in Create, which
  // is reached only while traffic runs, and the next Start loads the models afresh.
  running_ = firstFill_ = false;
  reference_.Reset();
  referenceBox_.Reset();
  lanesDirty_ = true;
}

// Adding a lane twice has no effect. The lane list is only marked stale here, so a scene enabling
// many lanes pays for one rebuild at the next use rather than one for each lane.
void TrafficSystem::AddLane(TrafficLane& lane) {
  for (const auto& l : laneComponents_)
    if (l.Get() == &lane) return;
  laneComponents_.emplace_back(&lane);
  lanesDirty_ = true;
}

void TrafficSystem::RemoveLane(TrafficLane& lane) {
  std::erase_if(laneComponents_, [&](const Ref<TrafficLane>& l) { return l.Get() == &lane || !l; });
  lanesDirty_ = true;
}

void TrafficSystem::AddJunction(Junction& junction) {
  for (const auto& j : junctions_)
    if (j.Get() == &junction) return;
  junctions_.emplace_back(&junction);
  std::sort(junctions_.begin(), junctions_.end(), [](const Ref<Junction>& a, const Ref<Junction>& b) {
    return a.Get() && b.Get() ? a->CreationOrder() < b->CreationOrder() : bool(a.Get());
  });
  lanesDirty_ = true;
}

void TrafficSystem::RemoveJunction(Junction& junction) {
  std::erase_if(junctions_, [&](const Ref<Junction>& j) { return j.Get() == &junction || !j; });
  lanesDirty_ = true;
}

const std::vector<TrafficSystem::LaneStop>* TrafficSystem::LaneStops(int lane) {
  if (lanesDirty_) Rebuild();
  return lane >= 0 && size_t(lane) < lanes_.size() ? &lanes_[size_t(lane)].stops : nullptr;
}

// Where each lane crosses a stop line going its way.
void TrafficSystem::MapStopLines() {
  std::erase_if(junctions_, [](const Ref<Junction>& j) { return !j; });
  for (LaneEntry& lane : lanes_) {
    lane.stops.clear();
    const std::vector<glm::vec3>& pts = lane.path.points();
    const std::vector<float>& along = lane.path.along();
    for (size_t j = 0; j < junctions_.size(); ++j) {
      const Junction& junction = *junctions_[j];
      for (size_t l = 0; l < junction.stopLines.size(); ++l)
        for (size_t i = 0; i + 1 < pts.size(); ++i) {
          const float f = junction.Crossing(l, pts[i], pts[i + 1]);
          if (f >= 0) lane.stops.push_back({along[i] + (along[i + 1] - along[i]) * f, int(j), int(l)});
        }
    }
    std::sort(lane.stops.begin(), lane.stops.end(), [](const LaneStop& a, const LaneStop& b) { return a.s < b.s; });
  }
}

float TrafficSystem::ToStopLine(Vehicle& v, float nose, float horizon) const {
  const LaneEntry& lane = lanes_[size_t(v.lane)];
  float best = kInf;
  bool stillGoing = false;
  for (size_t k = 0; k < lane.stops.size(); ++k) {
    const LaneStop& stop = lane.stops[k];
    const Junction* j = junctions_[size_t(stop.junction)].Get();
    if (!j) continue;
    // From the nose: a line the nose is already over is behind it.
    float d = lane.path.Ahead(v.along, stop.s) - nose;
    if (lane.path.loop() && d > lane.path.length() - nose - 0.5f) d -= lane.path.length();
    if (d < -0.3f || d > horizon || d >= best) continue;
    const SignalPhase phase = j->phase();
    if (phase == SignalPhase::Green) continue;
    if (v.goThrough == int(k)) {
      stillGoing = true;
      continue;
    }
    // Amber: stop where it can brake to a stand gently; nearer, on over it. The choice is kept,
    // so the braking it starts never turns it over.
    if (phase == SignalPhase::Amber && d - kStopShort < v.speed * v.speed / (2 * 1.25f * kLightBraking)) {
      v.goThrough = int(k);
      stillGoing = true;
      continue;
    }
    best = d;
  }
  if (!stillGoing) v.goThrough = -1;
  return best;
}

int TrafficSystem::LaneCount() {
  if (lanesDirty_) Rebuild();
  return int(lanes_.size());
}

// The pointer leads into `lanes_`, so it holds only until the next rebuild; fetch it again rather
// than keep it. An index out of range gives null.
const LanePath* TrafficSystem::Lane(int index) {
  if (lanesDirty_) Rebuild();
  return index >= 0 && size_t(index) < lanes_.size() ? &lanes_[size_t(index)].path : nullptr;
}

// ---------------------------------------------------------------------------------------------
// Models and lanes

void TrafficSystem::LoadModels(const std::vector<Ref<GameObject>>& templates) {
  models_.clear();
  // A template with a body of its own is one model; else each of its children is one.
  std::vector<GameObject*> candidates;
  for (const Ref<GameObject>& t : templates) {
    GameObject* root = t.Get();
    if (!root) continue;
    if (root->GetComponent<Rigidbody>()) candidates.push_back(root);
    else
      for (const auto& c : root->children()) candidates.push_back(c.get());
  }
  for (GameObject* m : candidates) {
    BoxCollider* box = SolidBox(*m);
    if (!m->GetComponent<Rigidbody>() || !box) {
      Log::Error("Traffic: vehicle model " + m->Path() + " needs a Rigidbody and a solid BoxCollider; it is left out");
      continue;
    }
    if (HasWheelTag(*m) || !m->GetComponentsInChildren<WheelCollider>(true).empty()) {
      Log::Error("Traffic: vehicle model " + m->Path() + " carries a wheel tag or collider a stop would count; it is left out");
      continue;
    }
    Model model;
    model.prefab = m;
    const glm::vec3 size = glm::abs(box->size) * glm::abs(m->transform().LocalScale());
    model.half = {size.x * 0.5f, size.z * 0.5f};
    model.centreZ = box->center.z;
    model.yMin = box->center.y - size.y * 0.5f;
    model.yMax = box->center.y + size.y * 0.5f;
    model.name = m->name();
    models_.push_back(model);
  }
  pool_.assign(models_.size(), {});
}

int TrafficSystem::PooledCount() const {
  int n = 0;
  for (const auto& models : pool_) n += int(models.size());
  return n;
}

void TrafficSystem::FillPool() {
  if (models_.empty()) return;
  const int models = int(models_.size());
  // A fair share of the cap for each model, and one more, so the random pick seldom finds its
  // model out; when it does, Create takes the next model that has one.
  const int share = (settings_.maxVehicles + models - 1) / models + 1;
  std::vector<int> have(size_t(models), 0);
  for (const Vehicle& v : vehicles_)
    if (v.object) ++have[size_t(v.model)];
  vehicles_.reserve(size_t(settings_.maxVehicles) + 1);
  // Made switched on, all at once, then switched off: the world's lists of enabled parts grow to
  // hold every pooled car now, not a car at a time in play.
  std::vector<GameObject*> made;
  for (int m = 0; m < models; ++m) {
    auto& spare = pool_[size_t(m)];
    std::erase_if(spare, [](const Ref<GameObject>& r) { return !r; });
    spare.reserve(size_t(share) + size_t(settings_.maxVehicles));
    for (int n = have[size_t(m)] + int(spare.size()); n < share; ++n) {
      const GameObject& prefab = *models_[size_t(m)].prefab;
      GameObject* go = world().Instantiate(prefab, prefab.transform().Position(), prefab.transform().Rotation());
      if (!go) break;
      if (Rigidbody* rb = go->GetComponent<Rigidbody>()) {
        // Built now and kept in the physics world while pooled: its first trip costs nothing.
        if (!rb->isKinematic) rb->SetKinematic(true);
        rb->SetTrafficGroup(true);
        rb->SetKeptWhenOff(true);
      }
      made.push_back(go);
      std::string name = go->name();
      name.reserve(name.size() + 12);  // room for any number Create gives it, so renaming allocates nothing
      go->SetName(std::move(name));
      spare.emplace_back(go);
    }
  }
  if (!made.empty()) PhysicsWorld::Of(world()).Flush();
  for (GameObject* go : made) go->SetActive(false);
  order_.resize(lanes_.size());
  for (auto& list : order_) list.reserve(size_t(settings_.maxVehicles));
  size_t places = 0;  // every place a vehicle could appear at, so the search never grows its list
  for (const LaneEntry& lane : lanes_) places += size_t(lane.path.length() / kSpawnStep) + 1;
  spots_.reserve(places);
  moves_.reserve(size_t(settings_.maxVehicles) + 1);
  nameScratch_.reserve(64);  // any model's name and a number
}

void TrafficSystem::SetMaxVehicles(int maxVehicles) {
  settings_.maxVehicles = std::max(0, maxVehicles);
  if (!running_) return;
  Prune();
  while (int(vehicles_.size()) > settings_.maxVehicles) {  // the newest go first
    Retire(vehicles_.back());
    vehicles_.pop_back();
  }
  FillPool();
}

void TrafficSystem::Rebuild() {
  lanesDirty_ = false;
  std::erase_if(laneComponents_, [](const Ref<TrafficLane>& l) { return !l; });
  // Lanes in creation order, so a scene builds the same lane numbers whatever enabled them when.
  std::vector<TrafficLane*> comps;
  for (const auto& l : laneComponents_) comps.push_back(l.Get());
  std::sort(comps.begin(), comps.end(),
            [](const TrafficLane* a, const TrafficLane* b) { return a->CreationOrder() < b->CreationOrder(); });
  std::vector<LaneEntry> old = std::move(lanes_);
  lanes_.clear();
  for (TrafficLane* c : comps) {
    LanePath path(c->WorldPoints(), c->loop, c->speed, settings_.lateralAcceleration, settings_.braking);
    if (!path.valid()) {
      Log::Warning("Traffic: lane " + c->gameObject().Path() + " needs at least two points apart; it is left out");
      continue;
    }
    const std::vector<glm::vec3> points = c->WorldPoints();
    if (!std::all_of(points.begin(), points.end(), InWorldBounds) || !(path.length() <= kMaxPathLength)) {
      Log::Error("Traffic: lane " + c->gameObject().Path() + " reaches past the world's bounds (" +
                 std::to_string(int(kMaxWorldCoordinate / 1000)) + " km from the origin, " +
                 std::to_string(int(kMaxPathLength / 1000)) + " km long); it is left out");
      continue;
    }
    lanes_.push_back({Ref<TrafficLane>(c), std::move(path), {}});
  }
  // Vehicles keep their lane by component; those whose lane went are removed.
  for (Vehicle& v : vehicles_) {
    const TrafficLane* was = v.lane >= 0 && size_t(v.lane) < old.size() ? old[size_t(v.lane)].component.Get() : nullptr;
    v.lane = -1;
    for (size_t i = 0; i < lanes_.size(); ++i)
      if (was && lanes_[i].component.Get() == was) v.lane = int(i);
    if (v.lane < 0) Retire(v);
  }
  std::erase_if(vehicles_, [](const Vehicle& v) { return v.lane < 0; });
  MapStopLines();

  // Keep-outs: every static trigger box, switched on or not (a stop's bay is off until its turn).
  std::vector<std::pair<Footprint, const BoxCollider*>> keepOut;
  for (BoxCollider* box : world().FindObjectsOfType<BoxCollider>(true))
    if (box->isTrigger && !box->gameObject().GetComponentInParent<Rigidbody>()) keepOut.emplace_back(BoxFootprint(*box), box);
  if (keepOut.empty() || lanes_.empty()) return;
  // The widest and longest model stands for all of them.
  glm::vec2 half{1.1f, 2.8f};
  float yMin = 0, yMax = 2.5f;
  for (const Model& m : models_) {
    half = glm::max(half, m.half + glm::vec2(0, std::abs(m.centreZ)));
    yMin = std::min(yMin, m.yMin);
    yMax = std::max(yMax, m.yMax);
  }
  for (LaneEntry& lane : lanes_) {
    const LanePath& p = lane.path;
    int hint = 0;
    for (const auto& [zone, box] : keepOut) {
      float from = -1, to = -1, inside = 0;
      auto close = [&] {
        if (from < 0) return;
        lane.path.Block(from, to);
        inside += to - from;
        from = -1;
      };
      const float reach = zone.Radius() + glm::length(half) + kSideMargin + 1;
      // Whole steps: a float sum stops advancing once the half metre is below its precision.
      const long steps = long(p.length() / 0.5f);
      for (long step = 0; step <= steps; ++step) {
        const float s = float(step) * 0.5f;
        const glm::vec3 at = p.Point(s, hint);
        bool hit = false;
        if (glm::distance(Flat(at), zone.centre) <= reach) {
          Footprint f;
          f.centre = Flat(at);
          f.axisZ = FlatUnit(p.Direction(s, hint), {0, 1});
          f.axisX = {f.axisZ.y, -f.axisZ.x};
          f.half = half + glm::vec2(kSideMargin, 0.5f);
          f.yMin = at.y + yMin;
          f.yMax = at.y + yMax;
          hit = f.Overlaps(zone);
        }
        if (hit) {
          if (from < 0) from = s;
          to = s;
        } else {
          close();
        }
      }
      close();
      if (inside > 0)
        Log::Warning("Traffic: lane " + lane.component->gameObject().Path() + " runs through the keep-out box of " +
                     box->gameObject().Path() + "; its vehicles stop short of it");
    }
  }
}

// ---------------------------------------------------------------------------------------------
// The frame

void TrafficSystem::Run(Phase phase, double dt) {
  if (phase != Phase::Update || !running_) return;
  if (lanesDirty_) Rebuild();
  Prune();
  GameObject* ref = reference_.Get();
  if (!ref) {
    Log::Warning("The traffic's reference object is gone; the traffic stops");
    Stop();
    return;
  }
  const Footprint f = ReferenceFootprint(*ref);
  if (dt > 0) {
    referenceVelocity_ = referenceSeen_ ? (f.centre - referenceAt_) / float(dt) : glm::vec2(0);
    referenceAt_ = f.centre;
    referenceSeen_ = true;
  }
  LookForCamera();
  RemoveFar(f);
  if (dt > 0) Drive(dt, f);
  SpawnUpTo(f, dt);
}

// Drops entries whose object is gone, whether it was destroyed elsewhere or its reference was
// reset by Retire.
void TrafficSystem::Prune() {
  std::erase_if(vehicles_, [](const Vehicle& v) { return !v.object; });
}

Footprint TrafficSystem::ReferenceFootprint(const GameObject& ref) const {
  if (const BoxCollider* box = referenceBox_.Get(); box && &box->gameObject() == &ref) return BoxFootprint(*box);
  // No box: a bus-sized footprint at the object.
  const Transform& t = ref.transform();
  Footprint f;
  const glm::vec3 p = t.Position();
  f.centre = Flat(p);
  f.axisX = FlatUnit(t.Right(), {1, 0});
  f.axisZ = FlatUnit(t.Forward(), {0, 1});
  f.half = {1.25f, 6};
  f.yMin = p.y;
  f.yMax = p.y + 3.2f;
  return f;
}

Footprint TrafficSystem::VehicleFootprint(const LaneEntry& lane, int model, float s, int& hint, float sideMargin) const {
  const Model& m = models_[size_t(model)];
  const glm::vec3 at = lane.path.Point(s, hint);
  Footprint f;
  f.axisZ = FlatUnit(lane.path.Direction(s, hint), {0, 1});
  f.axisX = {f.axisZ.y, -f.axisZ.x};
  // The lane point is where the model's origin goes, so the footprint is shifted along the heading
  // to where the box really lies.
  f.centre = Flat(at) + f.axisZ * m.centreZ;
  f.half = m.half + glm::vec2(sideMargin, 0);
  f.yMin = at.y + m.yMin;
  f.yMax = at.y + m.yMax;
  return f;
}

float TrafficSystem::Clearance(const Vehicle& v, const Footprint& ref, float horizon) const {
  const LaneEntry& lane = lanes_[size_t(v.lane)];
  const Model& m = models_[size_t(v.model)];
  const float reach = horizon + ref.Radius() + glm::length(m.half) + kSideMargin + std::abs(m.centreZ);
  // A lane is never shorter than the straight line between two of its points, so a reference
  // beyond this distance cannot be touched within the horizon. Returning `horizon` means nothing
  // was met.
  if (glm::distance(Flat(v.position), ref.centre) > reach) return horizon;
  // First the lane's segments ahead, each swept by the vehicle: most of the time none meets the
  // reference and the close look below is not needed.
  {
    const LanePath& path = lane.path;
    const std::vector<glm::vec3>& pts = path.points();
    const std::vector<float>& along = path.along();
    const int segments = int(pts.size()) - 1;
    int hint = v.hint;
    int i = path.SegmentOf(v.along, hint);
    float from = v.along, left = horizon;
    bool meets = false;
    // Runs one time more than there are segments: on a loop a vehicle starting in mid-segment may
    // have to come round to the first part of that same segment.
    for (int n = 0; n <= segments && left > 0 && !meets; ++n) {
      const float a = along[size_t(i)], b = along[size_t(i) + 1];
      const float to = std::min(b, from + left);
      const glm::vec3 d = pts[size_t(i) + 1] - pts[size_t(i)];
      const float span = b - a;
      if (span > 1e-4f) {
        Footprint swept;
        swept.axisZ = FlatUnit(d, {0, 1});
        swept.axisX = {swept.axisZ.y, -swept.axisZ.x};
        // The middle of the stretch driven on this segment, as a fraction of it. With the segment
        // from 10 to 20 m and the vehicle covering 12 to 16, the middle is 14, or 0.4 of the way.
        // The swept box then reaches 2 m plus half the vehicle's length each way.
        const glm::vec3 mid = pts[size_t(i)] + d * ((0.5f * (from + to) - a) / span);
        swept.centre = Flat(mid) + swept.axisZ * m.centreZ;
        swept.half = {m.half.x + kSideMargin, 0.5f * (to - from) + m.half.y};
        swept.yMin = mid.y + m.yMin;
        swept.yMax = mid.y + m.yMax;
        meets = swept.Overlaps(ref);
      }
      left -= to - from;
      if (++i >= segments) {
        if (!path.loop()) break;
        i = 0;
      }
      from = along[size_t(i)];
    }
    if (!meets) return horizon;
  }
  int hint = v.hint;
  const Footprint now = VehicleFootprint(lane, v.model, v.along, hint, kSideMargin);
  if (now.Overlaps(ref)) {
    // Touching already: wait if it stands in front; drive on if it is beside or behind.
    return glm::dot(ref.centre - now.centre, now.axisZ) > 0 ? 0.0f : horizon;
  }
  float free = 0;
  // On an open lane the look ahead ends with the lane, since the vehicle leaves there.
  const float maxS = lane.path.loop() ? horizon : std::min(horizon, lane.path.length() - v.along);
  for (float d = kProbeStep; d <= maxS + kProbeStep * 0.5f; d += kProbeStep) {
    const float probe = std::min(d, maxS);
    if (!VehicleFootprint(lane, v.model, v.along + probe, hint, kSideMargin).Overlaps(ref)) {
      free = probe;
      continue;
    }
    // Narrow the touch down between the last free probe and this one.
    float lo = free, hi = probe;
    // Six halvings cut the 2 m between probes to about 0.03 m. `lo` is only ever moved to a place
    // found free, so the result errs on the short side and does not itself touch.
    for (int k = 0; k < 6; ++k) {
      const float mid = 0.5f * (lo + hi);
      // Each try starts from the vehicle's own hint, because the midpoint can lie behind the probe
      // that last moved the shared one.
      int h = v.hint;
      if (VehicleFootprint(lane, v.model, v.along + mid, h, kSideMargin).Overlaps(ref)) hi = mid;
      else lo = mid;
    }
    return lo;
  }
  return horizon;
}

void TrafficSystem::Drive(double dtSeconds, const Footprint& ref) {
  const float dt = float(dtSeconds);
  const TrafficSettings& c = settings_;
  // Who is ahead of whom, lane by lane.
  order_.resize(lanes_.size());
  for (auto& list : order_) list.clear();
  for (size_t i = 0; i < vehicles_.size(); ++i) order_[size_t(vehicles_[i].lane)].push_back(int(i));
  for (auto& list : order_)
    std::sort(list.begin(), list.end(), [&](int a, int b) { return vehicles_[size_t(a)].along < vehicles_[size_t(b)].along; });

  std::vector<float>& moves = moves_;
  moves.assign(vehicles_.size(), 0);
  for (size_t li = 0; li < lanes_.size(); ++li) {
    const LanePath& path = lanes_[li].path;
    const std::vector<int>& list = order_[li];
    for (size_t k = 0; k < list.size(); ++k) {
      Vehicle& v = vehicles_[size_t(list[k])];
      const Model& m = models_[size_t(v.model)];
      // Bumper to bumper to the vehicle ahead.
      float bumper = kInf;
      const bool hasLeader = k + 1 < list.size() || (path.loop() && list.size() > 1);
      if (hasLeader) {
        const Vehicle& u = vehicles_[size_t(list[(k + 1) % list.size()])];
        const Model& um = models_[size_t(u.model)];
        bumper = path.Ahead(v.along, u.along) + (um.centreZ - um.half.y) - (m.centreZ + m.half.y);
      }
      const glm::vec2 heading = FlatUnit(path.Direction(v.along, v.hint), {0, 1});
      const glm::vec2 right{heading.y, -heading.x};
      if (v.passing && hasLeader && !vehicles_[size_t(list[(k + 1) % list.size()])].passing)
        bumper = kInf;  // pulled out beside the queue: the one ahead in the lane is not in its way
      // The reference backing towards it: it stops farther back (one coming head on is met as ever).
      const float closing = -glm::dot(referenceVelocity_, heading);
      const bool approaching = closing > 0.3f && glm::dot(referenceVelocity_, ref.axisZ) < -0.3f;
      const float refGap = approaching ? c.reversingGap : c.referenceGap;
      // The reference as seen from where it drives: pulled out to the left, the reference sits
      // that much further right of its lane.
      Footprint seen = ref;
      seen.centre += right * v.offset;
      const float horizon = std::min(60.0f, v.speed * v.speed / (2 * c.braking) + refGap + 15);
      const float toRef = Clearance(v, seen, horizon);
      const float toBlock = path.blocked().empty() ? kInf : path.DistanceToBlocked(v.along, horizon);
      const float nose = m.centreZ + m.half.y;
      const float toLine = lanes_[li].stops.empty() ? kInf : ToStopLine(v, nose, std::max(horizon, kLightQueue + 15));
      // The reference standing in the queue for a red light ahead holds nobody up: the light does.
      const bool refAtLight = toLine < kInf && toRef < toLine && toLine - toRef < kLightQueue;

      // The speed that stops in time for whatever is ahead, and the lane's own.
      const float others = std::min(bumper - c.gap, toBlock - 0.5f);
      const float room = std::min(others, toRef - refGap);
      float target = std::min(path.SpeedAt(v.along, v.hint), std::sqrt(2 * c.braking * std::max(0.0f, room)));
      const float lineRoom = toLine - kStopShort;
      if (toLine < kInf) target = std::min(target, lineRoom > 0 ? std::sqrt(2 * kLightBraking * lineRoom) : 0.0f);
      if (room <= 0) target = 0;
      if (target > v.speed) v.speed = std::min(target, v.speed + c.acceleration * dt);
      else v.speed = std::max(target, v.speed - c.maxBraking * dt);
      // Never into what is ahead: a move that would touch it ends short, and the vehicle stands.
      const float hard = std::min({bumper - 0.3f, toRef + kContact, toBlock});
      float ds = v.speed * dt;
      if (ds > hard) {
        ds = std::max(0.0f, hard);
        v.speed = 0;
      }
      // The reference keeps coming closer than the gap: back off, as far as the one behind allows.
      if (approaching && toRef < refGap - 0.5f && v.speed < 0.5f && !v.passing) {
        float behind = path.loop() ? kInf : v.along;
        if (k > 0 || (path.loop() && list.size() > 1)) {
          const Vehicle& u = vehicles_[size_t(list[(k + list.size() - 1) % list.size()])];
          const Model& um = models_[size_t(u.model)];
          behind = std::min(behind, path.Ahead(u.along, v.along) + (m.centreZ - m.half.y) - (um.centreZ + um.half.y));
        }
        const float back = std::min({std::min(closing + 0.5f, kBackingMps) * dt, behind - c.gap, refGap - toRef});
        if (back > 0) {
          ds = -back;
          v.speed = 0;
        }
      }
      moves[size_t(list[k])] = ds;

      // Held up behind the standing (or reversing) reference: after a while it pulls round it
      // through the lane to its left, when that is clear.
      // Standing in the queue behind it counts as held up by it too.
      // So does standing close behind one held up by it, whichever way the queue faces: the cars
      // queued at the reference's nose on a narrow track count from when they stood, not from
      // when the one ahead got out of the way.
      bool queuedOnHeld = false;
      if (hasLeader && bumper - c.gap < 2) {
        const Vehicle& u = vehicles_[size_t(list[(k + 1) % list.size()])];
        queuedOnHeld = u.held > 0 && !u.passing;
      }
      const bool heldByRef = !refAtLight && v.speed < 0.5f &&
                             ((toRef < horizon && toRef - refGap <= std::min(others, toLine - kStopShort) + 0.5f) || BehindReference(v, ref) || queuedOnHeld);
      // Standing, backing towards it, or creeping at it head on: all hold it up.
      const bool refStands = glm::length(referenceVelocity_) < 1.0f || approaching || closing > 0.3f;
      if (!v.passing) v.held = heldByRef && refStands ? v.held + dt : 0;
      else if (ds <= kWaitingMps * dt) v.held += dt;  // a pass that gets nowhere ends in turning off
      if (!v.passing && v.held > c.passAfterSeconds) {
        // Out far enough to clear the reference where it stands in the road, within reason.
        const glm::vec2 left{-heading.y, heading.x};
        const float busLeft = glm::dot(ref.centre - Flat(v.position), left);
        v.passTo = std::clamp(busLeft + ref.half.x + m.half.x + 0.7f, c.passOffset, c.passOffset + 2);
      }
      if (!v.passing && v.held > c.passAfterSeconds && PassingRoomClear(v, ref)) {
        v.passing = true;
        if (GameObject* go = v.object.Get())
          Log::Info("Traffic: " + go->name() + " pulls round " + (reference_ ? reference_->name() : std::string("the reference")));
      }
      if (v.passing) {
        // Out until it is well past the reference, then back into its lane.
        const glm::vec2 at = Flat(v.position);
        const bool past = glm::dot(ref.centre - at, heading) < -(ref.Radius() + m.half.y + 4);
        const float want = past ? 0.0f : v.passTo;
        const float step = kOffsetRate * dt;
        v.offset += std::clamp(want - v.offset, -step, step);
        if (past && v.offset <= 0) {
          v.offset = 0;
          v.passing = false;
          v.held = 0;
        }
        moves[size_t(list[k])] = std::max(ds, 1e-4f);  // placed every frame while it moves sideways
      }
      // What the scripts read: how long it has stood held up by the reference, behind it or at its nose.
      v.waited = !refAtLight && (BehindReference(v, ref) || heldByRef) && v.speed < kWaitingMps && ds <= kWaitingMps * dt ? v.waited + dt : 0;
      longestWait_ = std::max(longestWait_, v.waited);
      // The reference came up against its nose and stays (standing, or pushing on): it gives way
      // by leaving. One pulling away or passing across frees it.
      const bool holding = glm::length(referenceVelocity_) < 0.5f || glm::dot(referenceVelocity_, heading) < -0.3f;
      v.pinned = ds <= 0 && toRef < kPinned && holding ? v.pinned + dt : 0;
    }
  }
  for (size_t i = 0; i < vehicles_.size(); ++i) {
    Vehicle& v = vehicles_[i];
    const LanePath& path = lanes_[size_t(v.lane)].path;
    if (v.pinned > c.pinnedSeconds) {
      if (GameObject* go = v.object.Get()) {
        Log::Info("Traffic: " + go->name() + " was held by " + (reference_ ? reference_->name() : std::string("the reference")) +
                  " at its nose for " + std::to_string(int(c.pinnedSeconds)) + " s and leaves");
      }
      Retire(v);
      continue;
    }
    if (v.held > c.turnOffSeconds) {
      if (GameObject* go = v.object.Get())
        Log::Info("Traffic: " + go->name() + " was held up behind " +
                  (reference_ ? reference_->name() : std::string("the reference")) + " with no room to pass and turns off");
      Retire(v);
      continue;
    }
    v.along += moves[i];
    if (!path.loop() && v.along >= path.length()) {
      Retire(v);  // the end of an open lane: the vehicle leaves
      continue;
    }
    if (!path.loop()) v.along = std::max(v.along, 0.0f);
    v.along = path.Wrap(v.along);
    if (moves[i] != 0) Place(v);  // one standing in a queue stays where it was put
  }
  Prune();
}

void TrafficSystem::Place(Vehicle& v) {
  const LanePath& path = lanes_[size_t(v.lane)].path;
  v.position = path.Point(v.along, v.hint);
  const glm::vec3 dir = path.SmoothDirection(v.along, 1.5f, v.hint);
  if (v.offset != 0) {
    const glm::vec2 h = FlatUnit(dir, {0, 1});
    v.position -= glm::vec3(h.y, 0, -h.x) * v.offset;  // to the left of the lane
  }
  const glm::quat rot = LookRotation(dir);
  if (Rigidbody* rb = v.body.Get()) rb->MoveTo(v.position, rot);
  else if (GameObject* go = v.object.Get()) {
    go->transform().SetPosition(v.position);
    go->transform().SetRotation(rot);
  }
}

void TrafficSystem::RemoveFar(const Footprint& ref) {
  // Compares squared distances to save the square roots: 170 m becomes 28900.
  const float r2 = settings_.removeDistance * settings_.removeDistance;
  for (Vehicle& v : vehicles_) {
    const glm::vec2 d = Flat(v.position) - ref.centre;
    if (glm::dot(d, d) <= r2) continue;
    Retire(v);
  }
  Prune();
}

void TrafficSystem::SpawnUpTo(const Footprint& ref, double dt) {
  // At the cap this returns before the wait is counted down, so a pending wait resumes only once
  // there is room again.
  if (int(vehicles_.size()) >= settings_.maxVehicles || models_.empty() || lanes_.empty()) return;
  if (spawnWait_ > 0) {
    spawnWait_ -= dt;
    return;
  }
  const bool first = firstFill_;
  firstFill_ = false;
  // The first call after a start may fill the whole ring at once; after that at most one vehicle
  // comes per frame. The first fill is spent even if it runs out of places early.
  const int attempts = first ? settings_.maxVehicles : 1;
  for (int a = 0; a < attempts && int(vehicles_.size()) < settings_.maxVehicles; ++a) {
    if (!SpawnOne(ref)) {
      spawnWait_ = 0.5;  // nowhere free in the ring now: look again in a while, not every frame
      return;
    }
  }
}

bool TrafficSystem::SpawnOne(const Footprint& ref) {
  const TrafficSettings& c = settings_;
  const float lo2 = c.spawnMinDistance * c.spawnMinDistance, hi2 = c.spawnMaxDistance * c.spawnMaxDistance;
  std::vector<Spot>& spots = spots_;
  spots.clear();
  for (size_t li = 0; li < lanes_.size(); ++li) {
    const LanePath& path = lanes_[li].path;
    int hint = 0;
    const long steps = long(std::ceil(path.length() / kSpawnStep));
    for (long step = 0; step < steps; ++step) {
      const float s = float(step) * kSpawnStep;
      const glm::vec3 at = path.Point(s, hint);
      const glm::vec2 d = Flat(at) - ref.centre;
      const float d2 = glm::dot(d, d);
      if (d2 < lo2 || d2 > hi2) continue;
      if (d2 < kOwnLaneClear * kOwnLaneClear && std::abs(glm::dot(d, ref.axisX)) < 3) continue;
      if (path.IsBlocked(s, 6)) continue;
      if (InView(at)) continue;
      bool crowded = false;
      for (const Vehicle& v : vehicles_) {
        if (v.lane == int(li) &&
            std::min(std::abs(path.Ahead(s, v.along)), std::abs(path.Ahead(v.along, s))) < c.spawnGap) crowded = true;
        if (glm::distance(Flat(v.position), Flat(at)) < 8) crowded = true;
        if (crowded) break;
      }
      if (!crowded) spots.push_back({int(li), s});
    }
  }
  // Not where the reference stands right in front of it.
  while (!spots.empty()) {
    const size_t pick = size_t(world().random().Range(0, int(spots.size())));
    const Spot spot = spots[pick];
    Vehicle probe;
    probe.lane = spot.lane;
    probe.along = spot.s;
    probe.model = 0;
    int hint = 0;
    probe.position = lanes_[size_t(spot.lane)].path.Point(spot.s, hint);
    if (Clearance(probe, ref, 25) >= 25) {
      const int model = world().random().Range(0, int(models_.size()));
      int h = 0;
      const float speed = 0.7f * lanes_[size_t(spot.lane)].path.SpeedAt(spot.s, h);
      return Create(spot.lane, spot.s, speed, model) != nullptr;
    }
    spots.erase(spots.begin() + long(pick));
  }
  return false;
}

// Goes past the density cap and the spacing and distance checks that SpawnOne keeps. A distance is
// wrapped by the lane, and a negative speed becomes zero.
GameObject* TrafficSystem::SpawnAt(int lane, float distance, float speed, int model) {
  if (!running_) return nullptr;
  if (lanesDirty_) Rebuild();
  if (lane < 0 || size_t(lane) >= lanes_.size() || models_.empty()) return nullptr;
  if (model < 0) model = world().random().Range(0, int(models_.size()));
  if (size_t(model) >= models_.size()) return nullptr;
  return Create(lane, lanes_[size_t(lane)].path.Wrap(distance), std::max(0.0f, speed), model);
}

void TrafficSystem::Retire(Vehicle& v) {
  // Kept switched off for the next vehicle of its model: a vehicle that comes and goes costs no
  // copying of a template.
  if (GameObject* go = v.object.Get()) {
    // Every vehicle made goes back to the pool; only a pool far over the cap (the cap lowered)
    // lets some go.
    const int most = 2 * settings_.maxVehicles + 2 * int(models_.size());
    if (size_t(v.model) < pool_.size() && PooledCount() < most) {
      go->SetActive(false);
      pool_[size_t(v.model)].emplace_back(go);
    } else {
      world().Destroy(go);
    }
  }
  v.object.Reset();
}

GameObject* TrafficSystem::Create(int lane, float s, float speed, int model) {
  const LanePath& path = lanes_[size_t(lane)].path;
  int hint = 0;
  const glm::vec3 at = path.Point(s, hint);
  const glm::quat rot = LookRotation(path.SmoothDirection(s, 1.5f, hint));
  GameObject* go = nullptr;
  // From the pool: the model picked, or the next one that has a vehicle spare.
  for (int k = 0; !go && k < int(pool_.size()); ++k) {
    const int m = (model + k) % int(pool_.size());
    auto& spare = pool_[size_t(m)];
    while (!go && !spare.empty()) {
      go = spare.back().Get();
      spare.pop_back();
    }
    if (go) model = m;
  }
  if (go) {
    go->transform().SetPosition(at);
    go->transform().SetRotation(rot);
    // A new vehicle to whoever watches: a new number, written over the old name in place.
    char number[16];
    const auto end = std::to_chars(number, number + sizeof number, ++spawned_).ptr;
    nameScratch_.assign(models_[size_t(model)].name).append("_").append(number, end);
    go->AssignName(nameScratch_);
  } else {
    go = world().Instantiate(*models_[size_t(model)].prefab, at, rot);
    if (!go) return nullptr;
    go->SetName(go->name() + "_" + std::to_string(++spawned_));
  }
  go->SetActive(true);  // a template kept switched off in the scene gives live vehicles
  Vehicle v;
  v.object = go;
  v.body = go->GetComponent<Rigidbody>();
  if (Rigidbody* rb = v.body.Get()) {
    if (!rb->isKinematic) rb->SetKinematic(true);  // lanes move it, not forces
    rb->SetTrafficGroup(true);  // cars on their lanes never meet one another nor the road
    rb->SetKeptWhenOff(true);   // back in the pool it stays in the physics world, meeting nothing
  }
  v.lane = lane;
  v.hint = hint;
  v.model = model;
  v.along = s;
  v.speed = speed;
  v.position = at;
  vehicles_.push_back(v);
  return go;
}

bool TrafficSystem::BehindReference(const Vehicle& v, const Footprint& ref) const {
  const glm::vec2 rel = Flat(v.position) - ref.centre;
  const float along = glm::dot(rel, ref.axisZ), side = glm::dot(rel, ref.axisX);
  return along < -ref.half.y && along > -(ref.half.y + kBehindReach) && std::abs(side) < ref.half.x + 3;
}

bool TrafficSystem::PassingRoomClear(const Vehicle& v, const Footprint& ref) const {
  const LanePath& path = lanes_[size_t(v.lane)].path;
  int hint = v.hint;
  const glm::vec2 heading = FlatUnit(path.Direction(v.along, hint), {0, 1});
  const glm::vec2 left{-heading.y, heading.x};
  const glm::vec2 at = Flat(v.position);
  // From just behind it to past the far end of the reference, and then what comes towards it in
  // the time it takes to get by.
  const float reach = glm::dot(ref.centre - at, heading) + ref.Radius() + 70;
  for (const Vehicle& u : vehicles_) {
    if (&u == &v || !u.object) continue;
    const glm::vec2 rel = Flat(u.position) - at;
    const float ahead = glm::dot(rel, heading), side = glm::dot(rel, left);
    if (side < v.passTo - 3.2f || side > v.passTo + 3.2f) continue;
    // One going its way (another passing) is only in the way close by; one coming, all the way.
    int h = u.hint;
    const bool sameWay = glm::dot(FlatUnit(lanes_[size_t(u.lane)].path.Direction(u.along, h), {0, 1}), heading) > 0;
    if (ahead > -10 && ahead < (sameWay ? 14.0f : reach)) return false;
  }
  return true;
}

void TrafficSystem::LookForCamera() {
  // The driving camera, looked up by its tag once it is gone (a scene change, a swap).
  if (!camera_) {
    GameObject* cam = world().FindWithTag("MainCamera");
    camera_ = cam;
  }
  GameObject* cam = camera_.Get();
  cameraSeen_ = cam && cam->activeInHierarchy();
  if (cameraSeen_) {
    cameraAt_ = cam->transform().Position();
    cameraForward_ = cam->transform().Forward();
  }
}

bool TrafficSystem::InView(const glm::vec3& p) const {
  if (!cameraSeen_) return false;
  // The driving camera rides with the reference; one far from it (the intro's flight) is not it.
  if (GameObject* ref = reference_.Get(); !ref || glm::distance(Flat(ref->transform().Position()), Flat(cameraAt_)) > kDrivingCameraReach)
    return false;
  const glm::vec2 d = Flat(p) - Flat(cameraAt_);
  const float dist = glm::length(d);
  if (dist > kViewRange) return false;
  if (dist < 1) return true;
  const glm::vec2 fwd = FlatUnit(cameraForward_, {0, 1});
  return glm::dot(d / dist, fwd) > std::cos(glm::radians(kViewHalfAngle));
}

// ---------------------------------------------------------------------------------------------
// What the scripts and tests read

int TrafficSystem::WaitingBehindReference() const {
  const GameObject* ref = reference_.Get();
  if (!ref) return 0;
  const Footprint f = ReferenceFootprint(*ref);
  int n = 0;
  for (const Vehicle& v : vehicles_) n += v.object && v.speed < kWaitingMps && BehindReference(v, f);
  return n;
}

int TrafficSystem::VehicleCount() const {
  int n = 0;
  // Counts living objects rather than entries, since one destroyed elsewhere stays in the list
  // until the next Prune.
  for (const Vehicle& v : vehicles_) n += bool(v.object);
  return n;
}

std::optional<float> TrafficSystem::NearestDistance() const {
  const GameObject* ref = reference_.Get();
  if (!ref) return std::nullopt;
  const glm::vec3 p = ref->transform().Position();
  std::optional<float> best;
  for (const Vehicle& v : vehicles_) {
    const GameObject* go = v.object.Get();
    if (!go) continue;
    // Measured between the two objects' origins in three dimensions, so it is larger than the gap
    // between their bodies.
    const float d = glm::distance(go->transform().Position(), p);
    if (!best || d < *best) best = d;
  }
  return best;
}

void RegisterTrafficTypes() {
  RegisterComponent<TrafficLane>("TrafficLane");
  RegisterComponent<Junction>("Junction");
  RegisterComponent<TrafficManager>("TrafficManager");
}

}  // namespace engine
