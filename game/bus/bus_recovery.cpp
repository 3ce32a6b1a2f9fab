// BusRecovery and the lane helpers behind it and dump-state's offRouteMeters.
#include "game/bus/bus_recovery.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "engine/core/log.h"
#include "engine/core/transform.h"
#include "engine/core/world.h"
#include "engine/traffic/traffic_system.h"
#include "engine/vehicle/vehicle_camera.h"
#include "engine/vehicle/vehicle_controller.h"
#include "engine/vehicle/vehicle_scene_manager.h"
#include "game/bus/bus_parts.h"
#include "game/gameplay/gameplay_manager.h"
#include "game/level/zrk_game_controller.h"

namespace game {

namespace {

constexpr float kClearOfTraffic = 12.0f;  // metres from the recovered bus to the nearest vehicle
constexpr float kClearOfStop = 14.0f;     // and to the stop it waits for, so the stop does not take it at once
constexpr float kSearchStep = 5.0f, kSearchReach = 120.0f;
// A bus past the stop it waits for has overshot the bay (the stop is the next to serve, so there is
// nothing for it further on): it goes back before the stop, so the driver pulls in forwards instead
// of reversing into it, or being put facing the end of the road after the last stop.


float Flat(const glm::vec3& a, const glm::vec3& b) { return glm::length(glm::vec2(a.x - b.x, a.z - b.z)); }

const Level_Data* LevelInPlay(engine::World& world) {
  engine::GameObject* go = world.FindWithTag("GameController");
  auto* c = go ? go->GetComponent<ZRK_GameController>() : nullptr;
  if (!c) return nullptr;
  const int n = c->currentLevelNumber();
  if (n < 1 || size_t(n) > c->Levels.size()) return nullptr;
  return &c->Levels[size_t(n - 1)];
}

std::vector<glm::vec3> Points(const engine::GameObject& lane) {
  std::vector<glm::vec3> out;
  for (const auto& w : lane.children()) out.push_back(w->transform().Position());
  return out;
}

// The lane point `along` metres from its start, with the heading there.
LanePoint PointAlong(const std::vector<glm::vec3>& pts, float along) {
  LanePoint lp;
  float s = 0;
  for (size_t i = 0; i + 1 < pts.size(); ++i) {
    const float len = Flat(pts[i], pts[i + 1]);
    if (len < 1e-4f) continue;
    if (s + len >= along || i + 2 == pts.size()) {
      const float t = std::clamp((along - s) / len, 0.0f, 1.0f);
      lp.position = glm::mix(pts[i], pts[i + 1], t);
      glm::vec3 d = pts[i + 1] - pts[i];
      d.y = 0;
      lp.heading = glm::normalize(d);
      lp.along = s + t * len;
      return lp;
    }
    s += len;
  }
  if (!pts.empty()) lp.position = pts.front();
  return lp;
}

bool ClearAt(engine::World& world, const glm::vec3& p) {
  for (const auto& v : engine::TrafficSystem::Of(world).Vehicles())
    if (const engine::GameObject* car = v.object.Get(); car && Flat(car->transform().Position(), p) < kClearOfTraffic)
      return false;
  if (engine::GameObject* stop = CurrentStop(world))
    if (Flat(stop->transform().Position(), p) < kClearOfStop) return false;
  return true;
}

}  // namespace

engine::GameObject* CurrentLane(engine::World& world) {
  const Level_Data* level = LevelInPlay(world);
  engine::GameObject* root = level ? level->LevelObject.Get() : nullptr;
  engine::GameObject* lane = root ? root->FindChild("Route/Waypoints") : nullptr;
  return lane && lane->childCount() >= 2 ? lane : nullptr;
}

engine::GameObject* CurrentStop(engine::World& world) {
  const Level_Data* level = LevelInPlay(world);
  if (!level) return nullptr;
  for (const auto& o : level->Objectives)
    if (engine::GameObject* g = o.FinishPoint.Get(); g && g->activeInHierarchy()) return g;
  return nullptr;
}

std::optional<LanePoint> NearestLanePoint(const engine::GameObject& lane, const glm::vec3& p) {
  // Every frame (the off-route check): the points go into a list kept between calls.
  static std::vector<glm::vec3> pts;
  pts.clear();
  for (const auto& w : lane.children()) pts.push_back(w->transform().Position());
  std::optional<LanePoint> best;
  float s = 0;
  for (size_t i = 0; i + 1 < pts.size(); ++i) {
    glm::vec3 d = pts[i + 1] - pts[i];
    d.y = 0;
    const float len2 = glm::dot(d, d);
    if (len2 < 1e-8f) continue;
    const float t = std::clamp(((p.x - pts[i].x) * d.x + (p.z - pts[i].z) * d.z) / len2, 0.0f, 1.0f);
    const glm::vec3 c = glm::mix(pts[i], pts[i + 1], t);
    const float dist = Flat(c, p);
    if (!best || dist < best->distance) best = LanePoint{c, d / std::sqrt(len2), dist, s + t * std::sqrt(len2)};
    s += std::sqrt(len2);
  }
  return best;
}

std::optional<float> OffRouteMeters(engine::World& world) {
  engine::VehicleController* bus = engine::VehicleSceneManager::Of(world).activePlayerVehicle();
  engine::GameObject* lane = CurrentLane(world);
  if (!bus || !lane) return std::nullopt;
  const auto lp = NearestLanePoint(*lane, bus->transform().Position());
  return lp ? std::optional<float>(lp->distance) : std::nullopt;
}

bool RecoverBus(engine::World& world, std::string& why) {
  engine::VehicleController* bus = engine::VehicleSceneManager::Of(world).activePlayerVehicle();
  if (!bus) return (why = "no bus to recover", false);
  if (GamePlayManager::LevelDecided()) return (why = "the level is over", false);
  // A stop freezes the bus while it has it (and the manager marks the park until the doors open).
  const GamePlayManager* manager = GamePlayManager::gameplaymanager.Get();
  if (parts::IsKinematic(bus->gameObject()) || (manager && manager->isBusStop))
    return (why = "a stop has the bus", false);
  engine::GameObject* lane = CurrentLane(world);
  if (!lane) return (why = "the level has no route to recover to", false);
  const auto nearest = NearestLanePoint(*lane, bus->transform().Position());
  if (!nearest) return (why = "the level has no route to recover to", false);
  // The nearest lane point clear of traffic and of the stop it waits for, kSearchStep by kSearchStep
  // either way, back along the route before ahead at each step.
  const std::vector<glm::vec3> pts = Points(*lane);
  float from = nearest->along;
  if (engine::GameObject* stop = CurrentStop(world))
    if (const auto bay = NearestLanePoint(*lane, stop->transform().Position());
        bay && from > bay->along)
      from = std::max(0.0f, bay->along - kClearOfStop - 1.0f);
  LanePoint at = PointAlong(pts, from);
  bool found = false;
  for (float k = 0; k <= kSearchReach && !found; k += kSearchStep)
    for (float sign : {-1.0f, 1.0f}) {
      const float along = from + sign * k;
      if (along < 0) continue;
      const LanePoint c = PointAlong(pts, along);
      if (ClearAt(world, c.position)) {
        at = c, found = true;
        break;
      }
    }
  bus->PlaceAt(at.position + glm::vec3(0, 0.2f, 0), engine::LookRotation(at.heading));
  bus->ReleaseInputs();
  char line[128];
  std::snprintf(line, sizeof line, "The bus was recovered onto its route at (%.1f, %.1f)", at.position.x, at.position.z);
  engine::Log::Info(line);
  return true;
}

void EaseChaseTowardsStop(engine::World& world, engine::VehicleCamera& chase, const engine::VehicleController* bus) {
  engine::GameObject* stop = bus ? CurrentStop(world) : nullptr;
  if (!stop) {
    chase.stopPull = 0;
    return;
  }
  const glm::vec3 at = stop->transform().Position();
  const float d = Flat(at, bus->transform().Position());
  // Full pull inside kStopViewMeters, fading out over the 15 m before.
  chase.stopPull = std::clamp((kStopViewMeters + 15.0f - d) / 15.0f, 0.0f, 1.0f);
  chase.stopFocus = at;
}

void BusRecovery::Update() {
  engine::World& w = world();
  if (w.input().GetKeyDown(kKey)) Recover();
  engine::VehicleController* bus = engine::VehicleSceneManager::Of(w).activePlayerVehicle();
  bool need = false;
  if (bus && !parts::IsKinematic(bus->gameObject()) && !GamePlayManager::LevelDecided()) {
    const bool pushing = bus->throttleInput > 0.1f || bus->brakeInput > 0.1f;
    still_ = bus->speed < 1.0f && pushing && bus->engineRunning ? still_ + float(time().deltaTime) : 0.0f;
    const std::optional<float> off = OffRouteMeters(w);
    need = still_ >= stuckSeconds || (off && *off > offRouteMeters) || bus->transform().Up().y < tippedUp;
  } else {
    still_ = 0;
  }
  needed_ = need;
  if (engine::GameObject* b = button.Get(); b && b->activeSelf() != need) b->SetActive(need);
}

void BusRecovery::Recover() {
  std::string why;
  if (RecoverBus(world(), why)) {
    still_ = 0;
    return;
  }
  if (GamePlayManager* manager = GamePlayManager::gameplaymanager.Get())
    manager->ShowGamePlayText("Cannot recover the bus: " + why);
}

}  // namespace game
