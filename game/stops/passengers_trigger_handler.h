// A bus stop: the parking box that takes the bus from the player when all four wheels are in,
// shows the stop from the camera in the bus, opens the doors and lets its passengers walk.
#pragma once

#include <array>
#include <utility>
#include <vector>

#include "engine/core/reflection.h"
#include "game/stops/stop_kind.h"

namespace game {

class PassengersTriggerHandler : public engine::Component {
 public:
  PassengersTriggerHandler() {  // a bus's wheels and a stop's walkers come in allocating nothing
    wheelsInside_.reserve(16);
    walkersRoom_.reserve(16);
  }
  // The kinds and what each does: stop_kind.h.
  using PassengerPoints = game::PassengerPoints;

  // The walkers of this stop: waiting here at a pick stop, riders picked up earlier otherwise.
  std::vector<engine::Ref<engine::GameObject>> Passengers;
  PassengerPoints currentPassengerPoint = PassengerPoints::isPassengerPick;
  int WheelsEnter = 0;   // wheels of the player bus now inside the box
  bool isEnter = false;  // the bus has parked here; further contacts are ignored

  static constexpr const char* kWheelTags[] = {"FL", "FR", "RL", "RR"};

  // The stop registers itself as the one in play.
  void Start() override;
  // Switched on again after a park: armed afresh.
  void OnEnable() override;

  // Contacts of the parking box, dispatched after the physics step.
  void OnTriggerEnter(engine::Collider& other) override;
  void OnTriggerExit(engine::Collider& other) override;
  // The same by the other collider's object (tests and tools report contacts through these).
  void WheelEntered(engine::GameObject& collider);
  void WheelLeft(engine::GameObject& collider);

  // Called by the gameplay manager 2 s after the doors open: releases the walkers by kind.
  void PassengerHandler();
  engine::Routine WaitForPassengerHandler();

  // The walkers whose walk ends this stop's boarding: every live entry with a passenger walker.
  int PassengerCount() const;

  static void Describe(engine::TypeBuilder<PassengersTriggerHandler>& t) {
    t.Field("Passengers", &PassengersTriggerHandler::Passengers)
        .Field("currentPassengerPoint", &PassengersTriggerHandler::currentPassengerPoint)
        .Field("WheelsEnter", &PassengersTriggerHandler::WheelsEnter)
        .Field("isEnter", &PassengersTriggerHandler::isEnter)
        .Method("PassengerHandler", &PassengersTriggerHandler::PassengerHandler);
  }

 private:
  bool IsPlayerWheel(const engine::GameObject& collider) const;
  void CheckForBusPark();
  engine::Routine WaitForCamAnimation();
  // No walkers at a stop that waits for them: it is done once the doors are open.
  void CompleteWithoutWalkers();
  void Register();
  void SetMarkerShown(bool shown);

  std::vector<engine::ObjectId> wheelsInside_;
  std::vector<engine::Ref<engine::GameObject>> walkersRoom_;  // the release's snapshot list, kept  // the player bus's wheel colliders in the box
  bool started_ = false;
};


}  // namespace game
