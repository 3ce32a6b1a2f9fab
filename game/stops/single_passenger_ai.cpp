// SinglePassengerAI: each leg's start and end, the boarding count and the objective.
#include "game/stops/single_passenger_ai.h"

#include <algorithm>

#include "engine/core/world.h"
#include "game/core/session.h"
#include "game/bus/bus_handler.h"
#include "game/bus/bus_parts.h"
#include "game/gameplay/gameplay_manager.h"
#include "game/stops/passengers_trigger_handler.h"

namespace game {

namespace {

// The legs in the order a walk's start acts on their flags, and in the order its end does.
constexpr WalkerLeg kStartOrder[] = {WalkerLeg::In, WalkerLeg::StayOut, WalkerLeg::StayIn, WalkerLeg::Out};
constexpr WalkerLeg kEndOrder[] = {WalkerLeg::Out, WalkerLeg::StayIn, WalkerLeg::StayOut, WalkerLeg::In};

}  // namespace

bool& SinglePassengerAI::Flag(WalkerLeg leg) {
  switch (leg) {
    case WalkerLeg::In: return In_Bus;
    case WalkerLeg::StayOut: return StayOut_Bus;
    case WalkerLeg::StayIn: return StayIn_Bus;
    case WalkerLeg::Out: return Out_Bus;
    case WalkerLeg::None: break;
  }
  static bool none;
  return none = false;
}

void SinglePassengerAI::OnEnable() {
  ResetWalk();
  parts::SetAnimatorBool(&gameObject(), "Walk", true);
  bool anyLeg = false;
  for (WalkerLeg leg : kStartOrder) anyLeg = anyLeg || Has(leg);
  BusHandler* rig = anyLeg ? PlayerBusRig("copy its path from") : nullptr;
  if (!anyLeg || !rig) UseOwnPoints();
  if (rig) {
    // Each set flag is acted on in this order, as authored; a well-formed walker has one. The walk
    // off the bus starts where the bus's path does; the walk on starts where the walker waits.
    for (WalkerLeg leg : kStartOrder) {
      if (!Has(leg)) continue;
      const std::vector<engine::Ref<engine::GameObject>>* path = nullptr;
      const char* name = "";
      switch (leg) {
        case WalkerLeg::In: path = &rig->In_Points, name = "In_Points"; break;
        case WalkerLeg::StayOut: path = &rig->StayOut_Points, name = "StayOut_Points"; break;
        case WalkerLeg::StayIn: path = &rig->StayIn_Points, name = "StayIn_Points"; break;
        case WalkerLeg::Out: path = &rig->Out_Points, name = "Out_Points"; break;
        case WalkerLeg::None: break;
      }
      if (path && CopyPath(*path, name) && leg != WalkerLeg::In) transform().SetPosition(Points[0]->transform().Position());
    }
  }
  HeadForFirstPoint();
}

void SinglePassengerAI::OnPathEnd() {
  // Each leg sees the flags as the earlier ones left them: one arrival advances exactly one leg.
  for (WalkerLeg leg : kEndOrder) {
    if (!Has(leg)) continue;
    Flag(leg) = false;
    if (const WalkerLeg next = NextLeg(leg, isStayLevel); next != WalkerLeg::None) Flag(next) = true;
    EndLeg(leg);
  }
}

void SinglePassengerAI::EndLeg(WalkerLeg leg) {
  switch (leg) {
    case WalkerLeg::Out: {
      GamePlayManager* manager = GamePlayManager::gameplaymanager.Of(world());
      PassengersTriggerHandler* stop = manager ? manager->passengertriggerhandler.Get() : nullptr;
      // Three riders off end the stop (all of them at a stop with fewer); the rest walk off freely.
      const int enough = stop ? std::min(3, stop->PassengerCount()) : 3;
      if (manager && ++manager->PassengerPick == enough) {
        SessionOf(world()).ObjectiveDone();
        manager->ReturnToDriving();
      }
      break;
    }
    case WalkerLeg::In:
    case WalkerLeg::StayIn: CountBoarding(); break;
    case WalkerLeg::StayOut:
    case WalkerLeg::None: break;
  }
  gameObject().SetActive(false);
}

void SinglePassengerAI::CountBoarding() {
  GamePlayManager* manager = GamePlayManager::gameplaymanager.Of(world());
  if (!manager) return;
  PassengersTriggerHandler* stop = manager->passengertriggerhandler.Get();
  if (++manager->PassengerPick == (stop ? stop->PassengerCount() : 0)) {
    manager->Cam_BackAnimation();
    SessionOf(world()).ObjectiveDone();
  }
  if (BusHandler* rig = manager->PlayerBusRig()) rig->ShowPassengerInBus();
}

}  // namespace game
