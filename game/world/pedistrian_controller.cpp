// PedistrianController: the start, the point search and the per-frame walk.
#include "game/world/pedistrian_controller.h"

#include <algorithm>
#include <cmath>

#include "engine/core/log.h"
#include "engine/core/world.h"
#include "engine/nav/nav_world.h"

namespace game {

// Walks a pedestrian between random points on the navigation mesh. Start caches the components,
// sets up the agent and asks for the first goal; Update then records movement and either drives
// the agent or requests another goal through SendToNewPoint and FindPoint. Without an agent Start
// sets the behaviour to None, and that is what lets Update use the agent with no null check.
void PedistrianController::Describe(engine::TypeBuilder<PedistrianController>& t) {
  t.Field("behaviour", &PedistrianController::behaviour)
      .Field("walkSpeed", &PedistrianController::walkSpeed)
      .Field("radiusToFindPoint", &PedistrianController::radiusToFindPoint)
      .Field("randomDirection", &PedistrianController::randomDirection)
      .Field("destinationPoint", &PedistrianController::destinationPoint)
      .Field("finalPosition", &PedistrianController::finalPosition);
}

void PedistrianController::Start() {
  // The world's list of pedestrians is made while the level loads, not when a passenger at a
  // stop first looks round one in play.
  static_cast<void>(world().FindObjectOfType<PedistrianController>());
  Anim = GetComponent<engine::Animator>();
  agent = GetComponent<engine::NavMeshAgent>();
  if (!Anim)
    engine::Log::Warning("PedistrianController on " + gameObject().Path() + " has no Animator; it walks without a walk cycle");
  lastPosition_ = transform().Position();
  if (!agent) {
    engine::Log::Error("PedistrianController on " + gameObject().Path() + " has no NavMeshAgent; it stands still");
    behaviour = Behaviour::None;
    return;
  }
  agent->SetEnabled(true);
  agent->speed = walkSpeed;
  agent->stoppingDistance = kStoppingDistance;
  behaviour = Behaviour::Petroling;
  pickAgainAt_ = -1;
  SendToNewPoint();
}

void PedistrianController::Update() {
  const glm::vec3 at = transform().Position();
  if (at != lastPosition_) lastMoved_ = time().time;
  lastPosition_ = at;
  if (behaviour != Behaviour::Petroling) return;
  if (knockedUntil_ >= 0) {
    if (knocked()) return;
    knockedUntil_ = -1;  // back on its feet: on to where it was going
    agent->SetStopped(false);
  }
  engine::NavMeshAgent* a = agent.Get();  // looked up once: this runs for every walker every frame
  if (a->remainingDistance() > a->stoppingDistance) {
    if (engine::Animator* anim = Anim.Get()) anim->SetBool("Walk", true);
    a->SetVelocity(AroundOthers(a->desiredVelocity()));  // no acceleration ramp
    a->SetStopped(false);
  } else if (time().time >= pickAgainAt_) {
    SendToNewPoint();
  }
}

glm::vec3 PedistrianController::AroundOthers(glm::vec3 velocity) {
  const glm::vec3 at = transform().Position();
  const float speed = glm::length(glm::vec2(velocity.x, velocity.z));
  if (speed < 1e-4f) return velocity;
  const glm::vec3 dir = velocity / speed;
  // A passenger on the way to or from the bus has the right of way: step aside from one close ahead.
  if (WalkerSpaceHooks::passengers) {
    passengers_.clear();
    WalkerSpaceHooks::passengers(world(), passengers_);
    // The nearest one ahead, whatever order the world lists them in.
    float nearest = kStepAsideDistance;
    glm::vec3 aside = velocity;
    for (const glm::vec3& p : passengers_) {
      glm::vec3 d = p - at;
      d.y = 0;
      const float dist = glm::length(d);
      if (dist < 1e-4f || dist > nearest || glm::dot(d, dir) < 0.3f * dist) continue;
      const glm::vec3 side{-dir.z, 0, dir.x};
      aside = (glm::dot(d, side) > 0 ? -side : side) * speed;
      nearest = dist;
    }
    velocity = aside;
  }
  // Round the bus and the shelter, looking a fifth of a second ahead.
  WalkerObstacles(world(), at, 4, obstacles_);
  if (obstacles_.empty()) return velocity;
  // The crowd eases its agents back towards their paths, so one that drifted into a box's margin
  // is put back at its edge.
  for (const SolidBox& b : obstacles_) {
    if (!b.InTheWayAt(at.y) || b.Contains(at) || !b.Contains(at, kKeepOutMargin)) continue;
    const glm::vec2 rel{at.x - b.centre.x, at.z - b.centre.y};
    glm::vec2 local{glm::dot(rel, b.axisX), glm::dot(rel, b.axisZ)};
    const glm::vec2 grown = b.half + glm::vec2(kKeepOutMargin + 0.01f);
    const int face = grown.x - std::abs(local.x) <= grown.y - std::abs(local.y) ? 0 : 1;
    local[face] = local[face] < 0 ? -grown[face] : grown[face];
    const glm::vec2 out = b.centre + b.axisX * local.x + b.axisZ * local.y;
    agent->Warp({out.x, at.y, out.y});
    break;
  }
  return KeepOut(obstacles_, transform().Position(), velocity * kLookAhead, agent->destination()) / kLookAhead;
}

void PedistrianController::SendToNewPoint() {
  // A candidate within a leg's length is one it has as good as reached: look at the next one
  // (a mesh query, cheaper than the path search). A pick that finds nothing keeps the goal there
  // was (never the origin); it, or one whose path ends within the stopping distance (a goal cut
  // off from it), is tried again a little later, not every frame.
  const glm::vec3 at = transform().Position();
  for (int i = 0; i < kPickTries; ++i) {
    if (!FindPoint() || glm::distance(finalPosition, at) <= kMinLeg) continue;
    destinationPoint = finalPosition;
    if (agent->SetDestination(destinationPoint) && agent->remainingDistance() > agent->stoppingDistance) return;
    break;
  }
  pickAgainAt_ = time().time + kRetrySeconds;
}

int PedistrianController::SearchMask() {
  engine::NavWorld& nav = engine::NavWorld::Of(world());
  const int area = nav.AreaFromName(kSearchArea);
  // The mask has one bit per area, so index 3 gives 8; a negative index means the name was not
  // found.
  if (area >= 0) return 1 << area;
  nav.LogOnce("pedestrian-area", engine::LogLevel::Warning,
              std::string("No navigation area is named \"") + kSearchArea + "\"; pedestrians search every area");
  return engine::kAllNavAreas;
}

bool PedistrianController::FindPoint() {
  // The candidate can lie above or below the ground, as the offset comes from a sphere;
  // SamplePosition then looks for the mesh around it.
  randomDirection = world().random().InsideUnitSphere() * radiusToFindPoint + transform().Position();
  engine::NavMeshHit hit;
  if (!engine::NavWorld::Of(world()).SamplePosition(randomDirection, hit, radiusToFindPoint, SearchMask()))
    return false;
  finalPosition = hit.position;
  return true;
}

void PedistrianController::Knocked(const glm::vec3& to, double seconds) {
  knockedUntil_ = std::max(knockedUntil_, time().time + seconds);
  if (Anim) Anim->SetBool("Walk", false);
  if (!agent) {
    transform().SetPosition(to);
    return;
  }
  // Onto the mesh near there; one off the mesh (or with no mesh) is simply put there.
  if (!agent->Warp(to)) transform().SetPosition(to);
  agent->SetStopped(true);
}

bool PedistrianController::knocked() const { return time().time < knockedUntil_; }

double PedistrianController::SecondsSinceMoved() const { return time().time - lastMoved_; }

PedestrianCounts CountPedestrians(const engine::World& world) {
  PedestrianCounts n;
  for (const PedistrianController* p : world.FindObjectsOfType<PedistrianController>()) {
    if (!p->isActiveAndEnabled()) continue;
    ++n.alive;
    // lastMoved_ starts at -1e9, so a pedestrian that has not moved yet counts as alive only.
    if (p->SecondsSinceMoved() <= 1.0) ++n.movedInLastSecond;
  }
  return n;
}

}  // namespace game
