// WalkerAI: the point-to-point walk both walkers share.
#include "game/stops/walker_ai.h"

#include <algorithm>
#include <string>

#include "engine/core/world.h"
#include "engine/physics/collider.h"
#include "engine/vehicle/vehicle_controller.h"
#include "game/bus/bus_handler.h"
#include "game/gameplay/gameplay_manager.h"
#include "game/stops/passengers_trigger_handler.h"
#include "game/world/pedistrian_controller.h"

namespace game {

void WalkerAI::FixedUpdate() {
  if (endPending_) {
    endPending_ = false;
    OnPathEnd();
    return;
  }
  if (knocked()) return;
  glm::vec3 position = transform().Position();
  if (glm::distance(position, agentDestination_) < kArriveDistance) GotoNextPoint();
  if (isReach || isStop || !isActiveAndEnabled()) return;
  position = transform().Position();  // the arrival may have moved the walker to a new leg's start
  const glm::vec3 towards = agentDestination_ - position;
  const float left = glm::length(towards);
  if (left > 1e-4f && SomeoneAhead(position, towards / left)) {
    queued_ += float(time().fixedDeltaTime);
    if (queued_ < kMaxQueueSeconds) return;
  } else {
    queued_ = 0;
  }
  // Lands exactly on the point rather than stepping past it, and round the bus body and the
  // shelter's walls rather than through them.
  glm::vec3 step = left <= agentSpeed ? towards : towards * (agentSpeed / left);
  WalkerObstacles(world(), position, 4, obstacles_);
  if (!obstacles_.empty()) step = KeepOut(obstacles_, position, step, agentDestination_);
  transform().SetPosition(step == towards ? agentDestination_ : position + step);
}

void WalkerAI::Knocked(const glm::vec3& to, double seconds) {
  transform().SetPosition(to);
  knockedUntil_ = std::max(knockedUntil_, time().time + seconds);
}

bool WalkerAI::knocked() const { return time().time < knockedUntil_; }

void WalkerAI::ShelterParts(engine::World& world, std::vector<const engine::GameObject*>& out) {
  world.ForEachEnabled<PassengersTriggerHandler>([&](const PassengersTriggerHandler& stop) { out.push_back(&stop.gameObject()); });
}

namespace {
// The enabled walkers, in the world's order: every pedestrian asks each frame, and the list
// changes only with the world's structure.
struct EnabledWalkers {
  uint64_t structure = ~uint64_t{0};
  std::vector<const WalkerAI*> list;
};
}  // namespace

void WalkerAI::PassengersWalking(engine::World& world, std::vector<glm::vec3>& out) {
  EnabledWalkers& walkers = world.context().Get<EnabledWalkers>();
  if (walkers.structure != world.StructureChanges()) {
    walkers.structure = world.StructureChanges();
    // Room for every level's passengers from the first build on: a stop's walkers switching on
    // in play must not grow the list (a played frame allocates nothing).
    if (walkers.list.capacity() < 256) walkers.list.reserve(256);
    walkers.list.clear();
    world.ForEachEnabled<WalkerAI>([&](const WalkerAI& w) { walkers.list.push_back(&w); });
  }
  for (const WalkerAI* w : walkers.list)
    if (!w->isReach) out.push_back(w->transform().Position());
}

bool WalkerAI::SomeoneAhead(const glm::vec3& position, const glm::vec3& dir) const {
  auto inTheWay = [&](const engine::GameObject& other) {
    glm::vec3 d = other.transform().Position() - position;
    d.y = 0;
    const float dist = glm::length(d);
    return dist < kSpacing && dist > 1e-4f && glm::dot(d, glm::vec3(dir.x, 0, dir.z)) > 0.3f * dist;
  };
  // Walked in place (no list made): this runs for every walker every step.
  bool ahead = false;
  world().ForEachEnabled<WalkerAI>([&](const WalkerAI& w) { ahead = ahead || (&w != this && inTheWay(w.gameObject())); });
  if (!ahead)
    world().ForEachEnabled<PedistrianController>([&](const PedistrianController& p) { ahead = ahead || inTheWay(p.gameObject()); });
  return ahead;
}

void WalkerAI::GotoNextPoint() {
  if (Points.empty()) return;
  if (!isReach) ++destPoint;
  if (destPoint >= 0 && size_t(destPoint) < walkLength_) {
    engine::GameObject& point = *Points[size_t(destPoint)];
    agentDestination_ = point.transform().Position();
    agentRotation_ = point.transform().Rotation();
    transform().SetRotation(agentRotation_);
    return;
  }
  agentSpeed = 0;
  isReach = true;
  OnPathEnd();
}

void WalkerAI::ResetWalk() {
  agentSpeed = kWalkSpeed;
  isReach = false;
  endPending_ = false;
  destPoint = 0;
  agentDestination_ = glm::vec3(0);
}

BusHandler* WalkerAI::PlayerBusRig(const char* why) {
  GamePlayManager* manager = GamePlayManager::gameplaymanager.Of(world());
  engine::VehicleController* bus = manager ? manager->CurrentPlayerBus.Get() : nullptr;
  BusHandler* rig = bus ? bus->GetComponent<BusHandler>() : nullptr;
  if (!rig) rig = GetComponentInParent<BusHandler>();
  if (!rig)
    world().ReportAuthoringError(gameObject().Path() + ": " + TypeName() + " found no player bus with a BusHandler to " +
                                 why);
  return rig;
}

bool WalkerAI::CopyPath(const std::vector<engine::Ref<engine::GameObject>>& path, const char* pathName) {
  size_t n = std::min(Points.size(), path.size());
  for (size_t i = 0; i < n; ++i) {
    if (!path[i]) {
      n = i;
      break;
    }
    Points[i] = path[i];
  }
  if (n < Points.size())
    world().ReportAuthoringError(gameObject().Path() + ": " + TypeName() + " has " + std::to_string(Points.size()) +
                                 " Points but the bus's " + pathName + " gives " + std::to_string(n) +
                                 "; it walks only those");
  walkLength_ = n;
  return n > 0;
}

void WalkerAI::UseOwnPoints() {
  walkLength_ = 0;
  while (walkLength_ < Points.size() && Points[walkLength_]) ++walkLength_;
  if (walkLength_ < Points.size())
    world().ReportAuthoringError(gameObject().Path() + ": " + TypeName() + " Points entry " +
                                 std::to_string(walkLength_) + " is not set; it walks the entries before it");
}

void WalkerAI::HeadForFirstPoint() {
  if (walkLength_ == 0) {
    // Nothing to walk: the leg ends where it is on the next step, so the stop is not held up.
    world().ReportAuthoringError(gameObject().Path() + ": " + TypeName() + " has no point to walk to");
    agentSpeed = 0;
    isReach = true;
    endPending_ = true;
    return;
  }
  agentDestination_ = Points[size_t(destPoint)]->transform().Position();
  transform().LookAt(agentDestination_);
}

}  // namespace game
