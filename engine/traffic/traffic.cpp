// TrafficSystem: spawning in the ring, removing beyond it, and driving the lanes.
#include "engine/traffic/traffic.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "engine/core/log.h"
#include "engine/core/world.h"

namespace engine {

namespace {

// Keeps a changing set of cars around a reference object. Lanes register themselves as components,
// and Start takes a snapshot of their geometry together with the settings and templates. Each
// update, Run removes cars that are too far away or at their lane's end, tries to spawn new ones,
// finds which lanes the reference stands in, advances the cars and then moves their objects. A car
// is simulated as a lane index, a distance along it and a speed. Those indexes point into the
// snapshot, so Start must clear the old cars before it takes the lanes again.
constexpr int kSpawnTriesPerFrame = 3;
constexpr float kLaneClearance = 0.3f;  // sideways room between a car and the reference

}  // namespace

// ---- components ----

std::vector<glm::vec3> TrafficLane::WorldPoints() const {
  const glm::mat4 m = transform().LocalToWorldMatrix();
  std::vector<glm::vec3> out;
  out.reserve(points.size());
  for (const glm::vec3& p : points) out.push_back(glm::vec3(m * glm::vec4(p, 1)));
  return out;
}

void TrafficLane::OnEnable() { TrafficSystem::Of(world()).AddLane(*this); }
void TrafficLane::OnDisable() {
  // Uses GetSystem and accepts null, so disabling a lane does not create a traffic system.
  if (auto* t = world().GetSystem<TrafficSystem>()) t->RemoveLane(*this);
}

void TrafficManager::StartTraffic(GameObject& reference) { TrafficSystem::Of(world()).Start(settings, vehicles, reference); }

void TrafficManager::StopTraffic() {
  if (auto* t = world().GetSystem<TrafficSystem>()) t->Stop();
}

void TrafficManager::OnDisable() { StopTraffic(); }

// ---- the system ----

TrafficSystem& TrafficSystem::Of(World& world) { return world.AddSystem<TrafficSystem>(); }

void TrafficSystem::OnCreated() { world().RunIn(*this, Phase::Update); }

void TrafficSystem::OnSceneUnloading(Scene&) {
  // The cars belong to the scene and leave with it.
  vehicles_.clear();
  // The registered lane components stay in their list; each leaves it through its own OnDisable.
  running_ = false;
  reference_ = nullptr;
}

// Ignores a lane that is already listed, which would otherwise be picked twice as often. A new
// lane carries cars only from the next Start, when the snapshot is taken.
void TrafficSystem::AddLane(TrafficLane& lane) {
  if (std::find(laneComponents_.begin(), laneComponents_.end(), &lane) == laneComponents_.end())
    laneComponents_.push_back(&lane);
}

void TrafficSystem::RemoveLane(TrafficLane& lane) { std::erase(laneComponents_, &lane); }

// Copies world-space points, so moving or disabling a lane object later does not affect cars
// already driving.
void TrafficSystem::TakeLanes() {
  lanes_.clear();
  for (const TrafficLane* c : laneComponents_) {
    Lane lane;
    lane.points = c->WorldPoints();
    lane.speed = std::max(0.0f, c->speed);
    if (lane.points.size() < 2) continue;
    lane.at.push_back(0);
    for (size_t i = 1; i < lane.points.size(); ++i)
      lane.at.push_back(lane.at.back() + glm::distance(lane.points[i - 1], lane.points[i]));
    lane.length = lane.at.back();
    // Written as a negation so that a NaN length is refused along with lanes of a metre or less.
    if (!(lane.length > 1) || !std::isfinite(lane.length)) continue;
    lanes_.push_back(std::move(lane));
  }
}

void TrafficSystem::Start(const TrafficSettings& settings, std::vector<Ref<GameObject>> templates, GameObject& reference) {
  Stop();
  settings_ = settings;
  templates_ = std::move(templates);
  // Unset references go now, because TrySpawn picks a template by index and dereferences it
  // directly.
  std::erase_if(templates_, [](const Ref<GameObject>& t) { return !t; });
  reference_ = &reference;
  // Seeded from the world's stream, so a run with the same seed has the same traffic.
  rng_.seed(world().random().Engine()());
  TakeLanes();
  running_ = true;
  // Only a warning: the system still counts as running, but spawns nothing.
  if (lanes_.empty() || templates_.empty())
    Log::Warning("Traffic started with " + std::to_string(lanes_.size()) + " lanes and " +
                 std::to_string(templates_.size()) + " car templates: no cars will come");
}

void TrafficSystem::Stop() {
  while (!vehicles_.empty()) Remove(vehicles_.size() - 1);
  running_ = false;
}

// Erasing shifts every later car down by one, so loops that call this go from the back.
void TrafficSystem::Remove(size_t i) {
  if (GameObject* go = vehicles_[i].object.Get()) world().Destroy(go);
  vehicles_.erase(vehicles_.begin() + long(i));
}

// Straight-line distance from the reference to the nearest car, or nothing when the reference is
// gone or no car exists.
std::optional<float> TrafficSystem::NearestDistance() const {
  const GameObject* ref = reference_.Get();
  if (!ref) return std::nullopt;
  std::optional<float> best;
  for (const Vehicle& v : vehicles_)
    if (const GameObject* go = v.object.Get()) {
      const float d = glm::distance(go->transform().Position(), ref->transform().Position());
      if (!best || d < *best) best = d;
    }
  return best;
}

glm::vec3 TrafficSystem::PointAt(const Lane& lane, float along, glm::vec3* tangent) const {
  along = std::clamp(along, 0.0f, lane.length);
  const auto it = std::upper_bound(lane.at.begin(), lane.at.end(), along);
  // Picks the segment's end point, kept between 1 and the last index. With distances 0, 10, 30, a
  // position of 10 gives index 2, the segment from 10 to 30, and 30 runs past the end and is
  // brought back to 2.
  const size_t i = std::min(size_t(std::max<long>(1, it - lane.at.begin())), lane.points.size() - 1);
  const glm::vec3 a = lane.points[i - 1], b = lane.points[i];
  const float span = lane.at[i] - lane.at[i - 1];
  if (tangent) *tangent = span > 0 ? (b - a) / span : glm::vec3(0, 0, 1);
  return span > 0 ? a + (b - a) * ((along - lane.at[i - 1]) / span) : a;
}

// Finds the nearest spot on the lane seen from above, so height plays no part in `off`. The
// distance returned still follows the lane's 3D lengths: a quarter of the way along a segment from
// 10 to 30 is 15. On a tie the earlier segment wins.
float TrafficSystem::Project(const Lane& lane, const glm::vec3& p, float* off) const {
  float best = std::numeric_limits<float>::max(), along = 0;
  for (size_t i = 1; i < lane.points.size(); ++i) {
    const glm::vec2 a(lane.points[i - 1].x, lane.points[i - 1].z), b(lane.points[i].x, lane.points[i].z);
    const glm::vec2 q(p.x, p.z), ab = b - a;
    const float len2 = glm::dot(ab, ab);
    const float t = len2 > 0 ? std::clamp(glm::dot(q - a, ab) / len2, 0.0f, 1.0f) : 0.0f;
    const float d = glm::distance(q, a + ab * t);
    if (d < best) {
      best = d;
      along = lane.at[i - 1] + t * (lane.at[i] - lane.at[i - 1]);
    }
  }
  if (off) *off = best;
  return along;
}

void TrafficSystem::Place(Vehicle& v) const {
  GameObject* go = v.object.Get();
  if (!go) return;
  glm::vec3 tangent;
  const glm::vec3 p = PointAt(lanes_[size_t(v.lane)], v.along, &tangent);
  go->transform().SetPosition(p);
  // A vertical tangent has no heading, so the object keeps its rotation. Otherwise the yaw is zero
  // facing +Z, and a tangent along +X turns the car 90 degrees about Y.
  if (glm::length(glm::vec2(tangent.x, tangent.z)) > 1e-4f)
    go->transform().SetRotation(glm::angleAxis(std::atan2(tangent.x, tangent.z), glm::vec3(0, 1, 0)));
}

void TrafficSystem::TrySpawn(const glm::vec3& ref) {
  const TrafficSettings& s = settings_;
  std::uniform_real_distribution<float> unit(0.0f, 1.0f);
  // A try that fails is simply given up, so the ring fills over several frames at a bounded cost
  // for each.
  for (int attempt = 0; attempt < kSpawnTriesPerFrame; ++attempt) {
    if (int(vehicles_.size()) >= s.maxVehicles) return;
    // The remainder keeps the index valid even if the random number rounds up to 1.
    const int laneIndex = int(unit(rng_) * float(lanes_.size())) % int(lanes_.size());
    const Lane& lane = lanes_[size_t(laneIndex)];
    // A place along the lane that lies in the ring, ahead of the reference's spot or behind it.
    const float refAlong = Project(lane, ref, nullptr);
    const float reach = s.spawnMinDistance + unit(rng_) * (s.spawnMaxDistance - s.spawnMinDistance);
    const float along = refAlong + (unit(rng_) < 0.5f ? reach : -reach);
    // Leaves at least a vehicle's length of lane ahead, so a car does not appear right at the end
    // where it would be removed.
    if (along < 0 || along > lane.length - s.vehicleLength) continue;
    const glm::vec3 at = PointAt(lane, along);
    const float d = glm::distance(at, ref);
    // The reach was measured along the lane. A bend, or a lane well to the side, makes the
    // straight distance differ, so the ring is checked again.
    if (d < s.spawnMinDistance || d > s.spawnMaxDistance) continue;
    bool room = true;
    for (const Vehicle& v : vehicles_) {
      const GameObject* go = v.object.Get();
      // Cars on the same lane need the longer spacing; the straight-line test also covers lanes
      // that cross or run close by. With 4 m vehicles and a 2 m gap these are 16 m and 8 m.
      if ((v.lane == laneIndex && std::abs(v.along - along) < s.vehicleLength * 3 + s.gap * 2) ||
          (go && glm::distance(go->transform().Position(), at) < s.vehicleLength * 2))
        room = false;
    }
    if (!room) continue;
    const GameObject& tmpl = *templates_[size_t(unit(rng_) * float(templates_.size())) % templates_.size()];
    GameObject* go = world().Instantiate(tmpl, at, glm::quat(1, 0, 0, 0));
    if (!go) continue;
    go->SetActive(true);  // a template kept switched off in the scene gives live cars
    Vehicle v;
    v.object = go;
    v.lane = laneIndex;
    v.along = along;
    // Between 85 and 110 percent of the lane's speed, so 8.5 to 11 m/s on a 10 m/s lane, which
    // keeps cars from moving in step.
    v.cruise = lane.speed * (0.85f + 0.25f * unit(rng_));
    v.speed = v.cruise;
    // Turns the new car along its lane before it is stored, replacing the neutral rotation it was
    // created with.
    Place(v);
    vehicles_.push_back(v);
  }
}

// Needs one blocker for each lane, in lane order. Cars are advanced one after another, so a later
// one sees the new positions of those before it.
void TrafficSystem::Drive(float dt, const std::vector<Blocker>& blockers) {
  const TrafficSettings& s = settings_;
  for (size_t i = 0; i < vehicles_.size(); ++i) {
    Vehicle& v = vehicles_[i];
    // The room ahead: the nearest car on the same lane, or the reference across it.
    float room = std::numeric_limits<float>::max();
    for (size_t j = 0; j < vehicles_.size(); ++j)
      if (j != i && vehicles_[j].lane == v.lane && vehicles_[j].along > v.along)
        room = std::min(room, vehicles_[j].along - v.along - s.vehicleLength);
    const Blocker& b = blockers[size_t(v.lane)];
    // Only a reference ahead is in the way; one coming up behind has to mind the car.
    if (b.blocks && b.along > v.along)
      room = std::min(room, b.along - v.along - (s.referenceLength + s.vehicleLength) * 0.5f);
    const float headway = std::max(0.0f, room - s.gap);
    // Aims to stay `timeGap` seconds behind: with 12 m of room, a 2 m gap and 2 seconds, the
    // headway of 10 m allows 5 m/s. The lower bound avoids a division by zero.
    float wanted = std::min(v.cruise, headway / std::max(0.1f, s.timeGap));
    if (wanted < 0.3f) wanted = 0;  // a crawl the last few centimetres would never end: stand
    // Inside the gap the speed drops to zero at once, so the car gets no closer by its own motion.
    // Otherwise it changes by at most the braking or acceleration of this step and stops at the
    // wanted speed: from 10 towards 4 m/s, braking at 5 for 0.1 s gives 9.5.
    if (headway <= 0) v.speed = 0;  // at the gap: stand
    else if (wanted < v.speed) v.speed = std::max(wanted, v.speed - s.braking * dt);
    else v.speed = std::min(wanted, v.speed + s.acceleration * dt);
    v.along += v.speed * dt;
  }
}

void TrafficSystem::Run(Phase, double dtSeconds) {
  if (!running_) return;
  const float dt = float(dtSeconds);
  std::erase_if(vehicles_, [](const Vehicle& v) { return !v.object; });  // destroyed by something else
  GameObject* ref = reference_.Get();
  if (!ref) {
    Log::Warning("The traffic's reference object is gone; the traffic stops");
    // Stopping also clears the running flag, so the warning appears once and not every frame.
    Stop();
    return;
  }
  // Also turns away a NaN time step, which would otherwise spread into every car's position.
  if (!(dt > 0) || lanes_.empty()) return;
  const glm::vec3 at = ref->transform().Position();
  const TrafficSettings& s = settings_;

  // Goes backwards because Remove shifts the cars after the one erased. Removing before spawning
  // frees places under the vehicle limit within the same frame.
  for (size_t i = vehicles_.size(); i-- > 0;) {
    const GameObject* go = vehicles_[i].object.Get();
    if (!go || glm::distance(go->transform().Position(), at) > s.removeDistance ||
        vehicles_[i].along >= lanes_[size_t(vehicles_[i].lane)].length - 0.01f)
      Remove(i);
  }
  if (!templates_.empty()) TrySpawn(at);

  std::vector<Blocker> blockers(lanes_.size());
  for (size_t l = 0; l < lanes_.size(); ++l) {
    float off = 0;
    blockers[l].along = Project(lanes_[l], at, &off);
    // The reference blocks a lane when its centre is within half of both widths plus the
    // clearance: widths of 2.5 m and 1.9 m give 2.2 + 0.3 = 2.5 m.
    blockers[l].blocks = off < (s.referenceWidth + s.vehicleWidth) * 0.5f + kLaneClearance;
  }
  Drive(dt, blockers);
  for (Vehicle& v : vehicles_) Place(v);
}

// These strings are the "type" values in scene files, so changing one breaks the scenes that use
// it.
void RegisterTrafficTypes() {
  RegisterComponent<TrafficLane>("TrafficLane");
  RegisterComponent<TrafficManager>("TrafficManager");
}

}  // namespace engine
