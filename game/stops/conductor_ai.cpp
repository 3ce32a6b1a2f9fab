// ConductorAI: from his seat to the door, then standing idle facing the door.
#include "game/stops/conductor_ai.h"

#include "game/bus/bus_handler.h"
#include "game/bus/bus_parts.h"

namespace game {

void ConductorAI::OnEnable() {
  ResetWalk();
  parts::PlayAnimatorState(&gameObject(), "Walk");
  if (BusHandler* rig = PlayerBusRig("copy his path from")) CopyPath(rig->Conductor_Points, "Conductor_Points");
  else UseOwnPoints();
  HeadForFirstPoint();
}

void ConductorAI::OnPathEnd() {
  // Runs again every step while he stands there; playing the state again does not restart it.
  parts::PlayAnimatorState(&gameObject(), "Idle");
  transform().SetLocalEulerAngles({0, -90, 0});
}

}  // namespace game
