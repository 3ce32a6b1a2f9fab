// PassengersTriggerHandler: the wheel count, the park, the stop camera and the release of walkers.
#include "game/stops/passengers_trigger_handler.h"

#include <algorithm>
#include <string>

#include "engine/core/log.h"
#include "engine/core/world.h"
#include "engine/minimap/minimap.h"
#include "engine/physics/collider.h"
#include "game/core/session.h"
#include "game/bus/bus_handler.h"
#include "game/bus/bus_parts.h"
#include "game/bus/fuel_handler.h"
#include "game/gameplay/gameplay_manager.h"
#include "game/cab/gameplay_ui_handler.h"
#include "game/stops/single_passenger_ai.h"
#include "game/world/start_cam_follow.h"

namespace game {

namespace {

bool HasWheelTag(const engine::GameObject& go) {
  for (const char* tag : PassengersTriggerHandler::kWheelTags)
    if (go.CompareTag(tag)) return true;
  return false;
}

}  // namespace

// ---- registration and arming ----

void PassengersTriggerHandler::Start() {
  started_ = true;
  Register();
}

void PassengersTriggerHandler::OnEnable() {
  // Switching a stop off sends no leave contacts, so whatever was inside is forgotten; what is
  // still inside when it comes back on enters afresh.
  wheelsInside_.clear();
  WheelsEnter = 0;
  if (!started_) return;
  if (isEnter) {
    // Armed again after a park here: the bus can park once more.
    isEnter = false;
    if (engine::GameObject* waiting = gameObject().GetChild(2)) waiting->SetActive(true);
    SetMarkerShown(true);
  }
  Register();
}

void PassengersTriggerHandler::Register() {
  if (GamePlayManager* manager = GamePlayManager::gameplaymanager.Of(world())) manager->passengertriggerhandler = this;
  else engine::Log::Error(gameObject().Path() + ": a stop started with no gameplay manager in the scene");
}

void PassengersTriggerHandler::SetMarkerShown(bool shown) {
  if (auto* marker = GetComponent<engine::MiniMapItem>()) marker->SetEnabled(shown);
}

// ---- contacts and the park ----

bool PassengersTriggerHandler::IsPlayerWheel(const engine::GameObject& collider) const {
  if (!HasWheelTag(collider)) return false;
  // Only the player's own bus parks: a traffic car's wheels carry the same tags.
  GamePlayManager* manager = GamePlayManager::gameplaymanager.Of(world());
  engine::VehicleController* bus = manager ? manager->CurrentPlayerBus.Get() : nullptr;
  return bus && collider.IsChildOf(bus->gameObject());
}

void PassengersTriggerHandler::OnTriggerEnter(engine::Collider& other) { WheelEntered(other.gameObject()); }
void PassengersTriggerHandler::OnTriggerExit(engine::Collider& other) { WheelLeft(other.gameObject()); }

void PassengersTriggerHandler::WheelEntered(engine::GameObject& collider) {
  if (isEnter || !IsPlayerWheel(collider)) return;
  // A wheel counts once however often its collider reports an entry.
  if (std::find(wheelsInside_.begin(), wheelsInside_.end(), collider.Id()) != wheelsInside_.end()) return;
  wheelsInside_.push_back(collider.Id());
  CheckForBusPark();
}

void PassengersTriggerHandler::WheelLeft(engine::GameObject& collider) {
  if (isEnter || !HasWheelTag(collider)) return;
  const auto it = std::find(wheelsInside_.begin(), wheelsInside_.end(), collider.Id());
  if (it == wheelsInside_.end()) return;  // never counted: nothing to take back
  wheelsInside_.erase(it);
  WheelsEnter = int(wheelsInside_.size());
}

void PassengersTriggerHandler::CheckForBusPark() {
  if (isEnter) return;
  WheelsEnter = int(wheelsInside_.size());
  if (WheelsEnter != 4) return;
  isEnter = true;
  GamePlayManager& manager = *GamePlayManager::gameplaymanager.RefOf(world());
  // The stop takes the cameras and the controls from here: an intro still flying (a bus driven in
  // while it plays) hands over first, so it cannot switch them back on over the stop's own.
  if (StartCamFollow* intro = manager.startCamera.Get(); intro && !intro->handedOver()) {
    engine::Log::Info("The intro gives way to the stop");
    intro->Skip();
  }
  // The count belongs to this stop; what an earlier stop left behind must not end it early.
  manager.PassengerPick = 0;
  if (engine::GameObject* waiting = gameObject().GetChild(2)) waiting->SetActive(false);
  else world().ReportAuthoringError(gameObject().Path() + ": a stop needs its waiting sign as child 2");
  manager.isBusStop = true;
  GamePlayUIHandler* dash = manager.gameplayUIHandler.Get();
  if (dash)
    if (engine::Button* camera = dash->Camera_Btn.Get()) camera->interactable = false;
  SetMarkerShown(false);
  if (engine::VehicleCamera* cam = manager.Vehicle_Camera.Get()) cam->SetCameraMode(engine::CameraMode::ThirdPerson);
  if (manager.cameraSwitchCount == 1) manager.HideBusInterior();
  if (manager.cameraSwitchCount == 3 || manager.cameraSwitchCount == 4)
    if (engine::GameObject* pivot = manager.Cam_Pivot.Get()) {
      pivot->transform().SetLocalPosition({0, 0, 0});
      pivot->transform().SetLocalEulerAngles({0, 0, 0});
    }
  engine::VehicleController& bus = *manager.CurrentPlayerBus;
  parts::SetKinematic(bus.gameObject(), true);
  bus.StopEngine();
  if (dash)
    if (engine::Button* engineButton = dash->StartOrKillEngine_Btn.Get()) engineButton->gameObject().SetActive(true);
  manager.HideGP_Buttons();
  manager.HideMiniMap();
  StartCoroutine(WaitForCamAnimation());
}

engine::Routine PassengersTriggerHandler::WaitForCamAnimation() {
  co_await engine::WaitForSeconds{0.2};
  GamePlayManager& manager = *GamePlayManager::gameplaymanager.RefOf(world());
  if (BusHandler* rig = manager.PlayerBusRig())
    if (engine::GameObject* cam = rig->PassengerCamera.Get()) cam->SetActive(true);
  if (engine::VehicleCamera* driving = manager.Vehicle_Camera.Get()) driving->gameObject().SetActive(false);
  manager.BusCamAnimation(manager.PCam_Pos, manager.PCam_Rot, 2, engine::Ease::Linear);
  co_await engine::WaitForSeconds{2.1};
  if (!StopKindOf(currentPassengerPoint).opensDoors) {
    co_await engine::WaitForSeconds{1};
    // The pump fills the tank; the bus goes back to the player before the objective counts.
    if (auto* tank = world().FindObjectOfType<FuelHandler>()) tank->Refuel(tank->maxFuel);
    GamePlayManager::gameplaymanager.RefOf(world())->ReturnToDriving();
    SessionOf(world()).ObjectiveDone();
    co_return;
  }
  GamePlayManager::gameplaymanager.RefOf(world())->OpenBusDoors();
}

// ---- the walkers ----

int PassengersTriggerHandler::PassengerCount() const {
  int n = 0;
  for (const auto& p : Passengers)
    if (p && p->GetComponent<SinglePassengerAI>()) ++n;
  return n;
}

void PassengersTriggerHandler::PassengerHandler() { StartCoroutine(WaitForPassengerHandler()); }

void PassengersTriggerHandler::CompleteWithoutWalkers() {
  engine::Log::Warning(gameObject().Path() + ": a stop with no passengers to walk; its objective counts at once");
  GamePlayManager& manager = *GamePlayManager::gameplaymanager.RefOf(world());
  if (StopKindOf(currentPassengerPoint).showsPassengerList) manager.Cam_BackAnimation();
  else manager.ReturnToDriving();
  SessionOf(world()).ObjectiveDone();
}

engine::Routine PassengersTriggerHandler::WaitForPassengerHandler() {
  const Release release = StopKindOf(currentPassengerPoint).release;
  if (release == Release::None) co_return;
  for (size_t i = 0; i < Passengers.size(); ++i)
    if (!Passengers[i] || !Passengers[i]->GetComponent<SinglePassengerAI>())
      world().ReportAuthoringError(gameObject().Path() + ": Passengers entry " + std::to_string(i) +
                                   " is not a walker with a SinglePassengerAI; the stop goes on without it");
  if (PassengerCount() == 0) {
    CompleteWithoutWalkers();
    co_return;
  }
  // A snapshot: a walker destroyed meanwhile is skipped, not dereferenced.
  std::vector<engine::Ref<engine::GameObject>> walkers = std::move(walkersRoom_);  // room kept from the last stop
  walkers.clear();
  for (const auto& p : Passengers)
    if (p && p->GetComponent<SinglePassengerAI>()) walkers.push_back(p);
  auto rig = [this] {
    GamePlayManager* manager = GamePlayManager::gameplaymanager.Of(world());
    return manager ? manager->PlayerBusRig() : nullptr;
  };

  switch (release) {
    case Release::EnableWaiting:
      for (const auto& w : walkers)
        if (w) w->GetComponent<SinglePassengerAI>()->SetEnabled(true);
      break;
    case Release::CallOutAndBack:
      for (const auto& w : walkers) {
        co_await engine::WaitForSeconds{1};
        if (!w) continue;
        w->SetActive(true);
        if (BusHandler* r = rig()) r->HidePassengerInBus();
      }
      co_await engine::WaitForSeconds{10};
      for (const auto& w : walkers) {
        co_await engine::WaitForSeconds{1};
        // Called back only once out: a walker still on its way out would miss its call.
        if (w && w->activeSelf()) co_await engine::WaitUntil{[w] { return !w || !w->activeSelf(); }};
        if (w) w->SetActive(true);
      }
      break;
    case Release::CallOff:
      for (const auto& w : walkers) {
        co_await engine::WaitForSeconds{1};
        if (!w) continue;
        w->SetActive(true);
        if (BusHandler* r = rig()) r->HidePassengerInBus();
      }
      break;
    case Release::None:
      break;
  }
  walkers.clear();
  walkersRoom_ = std::move(walkers);
}

}  // namespace game
