// PedistrianController: the start, the point search and the per-frame walk.
#include "game/world/pedistrian_controller.h"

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
  Anim = GetComponent<engine::Animator>();
  agent = GetComponent<engine::NavMeshAgent>();
  if (!Anim)
    engine::Log::Warning("PedistrianController on " + gameObject().Path() + " has no Animator; it walks without a walk cycle");
  // Seeds the comparison in Update; otherwise the first frame would compare with the origin and
  // count as a move.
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
  SendToNewPoint();
}

void PedistrianController::Update() {
  const glm::vec3 at = transform().Position();
  // Runs ahead of the behaviour check, so a pedestrian moved by something other than its agent
  // still counts as moving.
  if (at != lastPosition_) lastMoved_ = time().time;
  lastPosition_ = at;
  if (behaviour != Behaviour::Petroling) return;
  // With the stopping distance of 5 set in Start, 5.1 left keeps walking and exactly 5 picks the
  // next point.
  if (agent->remainingDistance() > agent->stoppingDistance) {
    if (Anim) Anim->SetBool("Walk", true);
    agent->SetVelocity(agent->desiredVelocity());  // no acceleration ramp
    agent->SetStopped(false);
  } else {
    SendToNewPoint();
  }
}

void PedistrianController::SendToNewPoint() {
  // A search that finds nothing keeps the goal there was; the next frame searches again, instead
  // of sending the pedestrian off towards the world's origin.
  if (!FindPoint()) return;
  destinationPoint = finalPosition;
  agent->SetDestination(destinationPoint);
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
