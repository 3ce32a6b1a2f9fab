// The gameplay scene's hub: the references the in-level components share and the operations that
// move the bus model between its states (doors, hatch, wipers, interior, stop camera, controls,
// minimap), the hand-over at a stop and the return to driving. One per scene, reached through
// its class-wide reference.
#pragma once

#include <string>
#include <vector>

#include "engine/core/reflection.h"
#include "engine/render_components/scene_components.h"
#include "engine/ui/widgets.h"
#include "engine/vehicle/vehicle_camera.h"
#include "engine/vehicle/vehicle_controller.h"
#include "engine/tween/ease.h"
#include "game/core/world_slot.h"

namespace game {

class BusHandler;
class GamePlayUIHandler;
class PassengersTriggerHandler;
class StartCamFollow;

class GamePlayManager : public engine::Component {
 public:
  // ---- fields, in declaration order ----
  engine::Ref<engine::VehicleController> CurrentPlayerBus;  // set by the level controller at the spawn
  engine::Ref<engine::VehicleCamera> Vehicle_Camera;
  engine::Ref<engine::GameObject> Cam_Pivot;
  engine::Ref<engine::Image> FuelFill_Image;
  bool isFuelOn = false;
  engine::Ref<engine::GameObject> GamePlay_TextBG;
  engine::Ref<engine::Text> GamePlay_TextMessage;
  std::vector<engine::Ref<engine::GameObject>> GPButtons;
  // Entry 0 carries the minimap frame image (only that image is switched); the rest are whole objects.
  std::vector<engine::Ref<engine::GameObject>> MiniMapObjects;
  glm::vec3 PCam_Pos{0};
  glm::vec3 PCam_Rot{0};
  int cameraSwitchCount = 0;
  int PassengerPick = 0;  // walkers of the current stop that have finished their walk
  bool isBusStop = false;  // from the park until the doors first open there
  std::vector<engine::Ref<engine::GameObject>> GameEnvironments;
  std::vector<engine::SkyMaterial> SkyBoxes;
  engine::Ref<engine::GameObject> MiniMapCam;
  engine::Ref<engine::GameObject> ObjectivePanel;
  engine::Ref<GamePlayUIHandler> gameplayUIHandler;               // the dashboard registers itself
  engine::Ref<PassengersTriggerHandler> passengertriggerhandler;  // the stop in play registers itself
  static inline WorldRef<GamePlayManager> gameplaymanager;        // the manager of the world's scene in play
  engine::Ref<StartCamFollow> startCamera;
  // The gauge a fuel tank draws (FuelHandler): the per-frame gauge rule leaves that one alone.
  engine::Ref<engine::Image> tankGauge;

  void Awake() override;
  // Schedules the intro camera's path (0.5 s) and the traffic's start (5 s).
  void Start() override;
  void Update() override;

  void ShowGameEnvironment();
  void ShowBusInterior();
  void HideBusInterior();
  void OpenBusDoors();
  void CloseBusDoors();
  void OpenBusBaggage();
  void CloseBusBaggage();
  void CheckBusWipperON_OFF();
  void WipperOn();
  void WipperOff();
  void ResetWippersRotation();
  void ResetConductorPos();
  // A pick or stay stop is done: back to driving, then the passenger list.
  void Cam_BackAnimation();
  // Back to driving without the passenger list (drop and fuel stops).
  void ReturnToDriving();
  void StartMission();
  void BusCamAnimation(const glm::vec3& pos, const glm::vec3& rot, float time, engine::Ease easetype);
  void ShowGamePlayText(std::string message);
  void ShowGP_Buttons();
  void HideGP_Buttons();
  void ShowMiniMap();
  void HideMiniMap();

  // The rig of the player bus; null before the spawn.
  BusHandler* PlayerBusRig() const;
  // The level is won or lost: what ends after this changes nothing the player still sees.
  static bool LevelDecided();

  static void Describe(engine::TypeBuilder<GamePlayManager>& t);

 private:
  mutable engine::Ref<engine::VehicleController> rigOf_;  // the bus PlayerBusRig last looked at
  mutable engine::Ref<BusHandler> rig_;
  mutable uint64_t rigStructure_ = 0;
  void ShowPassengerList();
  void GettingStartCamItems();
  // The scene's traffic around the spawned bus; without a bus there is none, and the log says so.
  void StartTraffic();
  engine::Routine BusConductor_Handler();
  engine::Routine WaitForHideGamePlayText();
  void SetMiniMap(bool shown);
  void SetGPButtons(bool shown);

  engine::RoutineId hideTextRoutine_ = 0;
};

// Registers the gameplay components the scene files name.
void RegisterGameplayTypes();

}  // namespace game
