// SinglePassengerAI: each leg's start and end, the boarding count and the objective.
#include "game/stops/single_passenger_ai.h"

#include <algorithm>

#include "engine/core/world.h"
#include "game/core/game_manager.h"
#include "game/bus/bus_handler.h"
#include "game/bus/bus_parts.h"
#include "game/gameplay/gameplay_manager.h"
#include "game/stops/passengers_trigger_handler.h"

namespace game {

void SinglePassengerAI::OnEnable() {
  ResetWalk();
  parts::SetAnimatorBool(&gameObject(), "Walk", true);
  const bool anyLeg = In_Bus || StayOut_Bus || StayIn_Bus || Out_Bus;
  BusHandler* rig = anyLeg ? PlayerBusRig("copy its path from") : nullptr;
  if (!anyLeg || !rig) UseOwnPoints();
  if (rig) {
    // Each set flag is acted on in this order, as authored; a well-formed walker has one.
    auto leg = [&](const std::vector<engine::Ref<engine::GameObject>>& path, const char* name, bool placeFirst) {
      if (CopyPath(path, name) && placeFirst) transform().SetPosition(Points[0]->transform().Position());
    };
    if (In_Bus) leg(rig->In_Points, "In_Points", false);
    if (StayOut_Bus) leg(rig->StayOut_Points, "StayOut_Points", true);
    if (StayIn_Bus) leg(rig->StayIn_Points, "StayIn_Points", true);
    if (Out_Bus) leg(rig->Out_Points, "Out_Points", true);
  }
  HeadForFirstPoint();
}

void SinglePassengerAI::OnPathEnd() {
  // Each test sees the flags as the earlier ones left them: one arrival advances exactly one leg.
  if (Out_Bus) {
    Out_Bus = false;
    GamePlayManager* manager = GamePlayManager::gameplaymanager.Get();
    PassengersTriggerHandler* stop = manager ? manager->passengertriggerhandler.Get() : nullptr;
    // Three riders off end the stop (all of them at a stop with fewer); the rest walk off freely.
    const int enough = stop ? std::min(3, stop->PassengerCount()) : 3;
    if (manager && ++manager->PassengerPick == enough) {
      GameManager::Instance().TaskComplete();
      manager->ReturnToDriving();
    }
    gameObject().SetActive(false);
  }
  if (StayIn_Bus) {
    StayIn_Bus = false;
    Out_Bus = true;
    CountBoarding();
    gameObject().SetActive(false);
  }
  if (StayOut_Bus) {
    StayOut_Bus = false;
    StayIn_Bus = true;
    gameObject().SetActive(false);
  }
  if (In_Bus) {
    In_Bus = false;
    if (isStayLevel) StayOut_Bus = true;
    else Out_Bus = true;
    CountBoarding();
    gameObject().SetActive(false);
  }
}

void SinglePassengerAI::CountBoarding() {
  GamePlayManager* manager = GamePlayManager::gameplaymanager.Get();
  if (!manager) return;
  PassengersTriggerHandler* stop = manager->passengertriggerhandler.Get();
  if (++manager->PassengerPick == (stop ? stop->PassengerCount() : 0)) {
    manager->Cam_BackAnimation();
    GameManager::Instance().TaskComplete();
  }
  if (BusHandler* rig = manager->PlayerBusRig()) rig->ShowPassengerInBus();
}

}  // namespace game
