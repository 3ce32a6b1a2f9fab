// GamePlayManager: installation, the bus model's states, the stop hand-over and the return to driving.
#include "game/gameplay/gameplay_manager.h"

#include "engine/core/log.h"
#include "engine/anim/animator.h"
#include "engine/core/world.h"
#include "engine/nav/nav_world.h"
#include "engine/traffic/traffic.h"
#include "engine/tween/tween.h"
#include "game/core/session.h"
#include "game/bus/bus_handler.h"
#include "game/bus/bus_recovery.h"
#include "game/bus/cockpit_instruments.h"
#include "game/bus/bus_parts.h"
#include "game/cab/cab_types.h"
#include "game/stops/conductor_ai.h"
#include "game/cab/gameplay_ui_handler.h"
#include "game/cab/passengers_list_ui_handler.h"
#include "game/stops/passengers_trigger_handler.h"
#include "game/stops/single_passenger_ai.h"
#include "game/world/start_cam_follow.h"

namespace game {

namespace {

// Moves the player's bus between driving and a stop, and holds the references that the scene's
// other parts go through. The model is reached through PlayerBusRig, which finds the rig of
// CurrentPlayerBus, so changes to doors, hatch, wipers and conductor are skipped until a bus is
// set. At a stop, OpenBusDoors uses up isBusStop and, after a delay, calls PassengerHandler on the
// registered stop. ReturnToDriving puts cameras, model, dashboard and physics back, and
// Cam_BackAnimation adds the passenger list, which pauses the session clock until StartMission
// resumes it.
constexpr engine::Color kRed{1, 0, 0, 1};

// A reference that resolves to no object is skipped, so callers can pass scene references without
// testing them first.
void SetActive(const engine::Ref<engine::GameObject>& go, bool on) {
  if (engine::GameObject* g = go.Get()) g->SetActive(on);
}

}  // namespace

// Pairs each listed member with the string reflection knows it by; the string is separate from the
// C++ name, so renaming one does not rename the other. tankGauge, ReturnToDriving and
// BusCamAnimation are among the members left out, so reflection does not offer them.
void GamePlayManager::Describe(engine::TypeBuilder<GamePlayManager>& t) {
  t.Field("CurrentPlayerBus", &GamePlayManager::CurrentPlayerBus)
      .Field("Vehicle_Camera", &GamePlayManager::Vehicle_Camera)
      .Field("Cam_Pivot", &GamePlayManager::Cam_Pivot)
      .Field("FuelFill_Image", &GamePlayManager::FuelFill_Image)
      .Field("isFuelOn", &GamePlayManager::isFuelOn)
      .Field("GamePlay_TextBG", &GamePlayManager::GamePlay_TextBG)
      .Field("GamePlay_TextMessage", &GamePlayManager::GamePlay_TextMessage)
      .Field("GPButtons", &GamePlayManager::GPButtons)
      .Field("MiniMapObjects", &GamePlayManager::MiniMapObjects)
      .Field("PCam_Pos", &GamePlayManager::PCam_Pos)
      .Field("PCam_Rot", &GamePlayManager::PCam_Rot)
      .Field("cameraSwitchCount", &GamePlayManager::cameraSwitchCount)
      .Field("PassengerPick", &GamePlayManager::PassengerPick)
      .Field("isBusStop", &GamePlayManager::isBusStop)
      .Field("GameEnvironments", &GamePlayManager::GameEnvironments)
      .Field("SkyBoxes", &GamePlayManager::SkyBoxes)
      .Field("MiniMapCam", &GamePlayManager::MiniMapCam)
      .Field("ObjectivePanel", &GamePlayManager::ObjectivePanel)
      .Field("gameplayUIHandler", &GamePlayManager::gameplayUIHandler)
      .Field("passengertriggerhandler", &GamePlayManager::passengertriggerhandler)
      .Field("startCamera", &GamePlayManager::startCamera)
      .Method("ShowGameEnvironment", &GamePlayManager::ShowGameEnvironment)
      .Method("ShowBusInterior", &GamePlayManager::ShowBusInterior)
      .Method("HideBusInterior", &GamePlayManager::HideBusInterior)
      .Method("OpenBusDoors", &GamePlayManager::OpenBusDoors)
      .Method("CloseBusDoors", &GamePlayManager::CloseBusDoors)
      .Method("OpenBusBaggage", &GamePlayManager::OpenBusBaggage)
      .Method("CloseBusBaggage", &GamePlayManager::CloseBusBaggage)
      .Method("CheckBusWipperON_OFF", &GamePlayManager::CheckBusWipperON_OFF)
      .Method("WipperOn", &GamePlayManager::WipperOn)
      .Method("WipperOff", &GamePlayManager::WipperOff)
      .Method("ResetWippersRotation", &GamePlayManager::ResetWippersRotation)
      .Method("ResetConductorPos", &GamePlayManager::ResetConductorPos)
      .Method("Cam_BackAnimation", &GamePlayManager::Cam_BackAnimation)
      .Method("StartMission", &GamePlayManager::StartMission)
      .Method("ShowGamePlayText", &GamePlayManager::ShowGamePlayText)
      .Method("ShowGP_Buttons", &GamePlayManager::ShowGP_Buttons)
      .Method("HideGP_Buttons", &GamePlayManager::HideGP_Buttons)
      .Method("ShowMiniMap", &GamePlayManager::ShowMiniMap)
      .Method("HideMiniMap", &GamePlayManager::HideMiniMap);
}

// ---- installation and the scene's start ----

void GamePlayManager::Awake() {
  // A manager freed with an earlier scene reads as null here, so a new scene installs its own.
  if (GamePlayManager* live = gameplaymanager.Get(); live && live != this) {
    // The newcomer goes together with its whole game object, and the return keeps gameplaymanager
    // on the one already installed, with the references registered there.
    world().Destroy(&gameObject());
    return;
  }
  gameplaymanager = this;
}

// Both calls look for their objects once and do not retry, so the delays have to outlast the
// registration of the stop and the spawn of the bus. If they are too short, the intro camera keeps
// its own settings, or the level runs without traffic.
void GamePlayManager::Start() {
  Invoke("GettingStartCamItems", [this] { GettingStartCamItems(); }, 0.5);
  Invoke("StartTraffic", [this] { StartTraffic(); }, 5);
}

void GamePlayManager::StartTraffic() {
  // The walkers round the bus move every frame; those far off, seen by no one, less often.
  if (engine::VehicleController* bus = CurrentPlayerBus.Get()) {
    // The focus is set before the search for a traffic manager, so walkers and animators centre on
    // the bus even in a scene without traffic.
    engine::NavWorld::Of(world()).SetFocus(&bus->gameObject());
    if (auto* anim = world().GetSystem<engine::AnimatorSystem>()) anim->SetFocus(&bus->gameObject());
  }
  engine::TrafficManager* traffic = world().FindObjectOfType<engine::TrafficManager>();
  if (!traffic) return;  // a scene without traffic
  engine::VehicleController* bus = CurrentPlayerBus.Get();
  if (!bus) {
    engine::Log::Warning("There is no bus to start the traffic around; the level has no traffic");
    return;
  }
  traffic->StartTraffic(bus->gameObject());
}

void GamePlayManager::GettingStartCamItems() {
  PassengersTriggerHandler* stop = passengertriggerhandler.Get();
  StartCamFollow* intro = startCamera.Get();
  if (!stop || !intro) return;  // the intro camera keeps its own settings
  engine::GameObject& go = stop->gameObject();
  if (go.childCount() < 2) {
    world().ReportAuthoringError(go.Path() + ": a stop needs its camera points (child 0) and final pose (child 1)");
    return;
  }
  // The children are taken by position, not by name: swapping the two in the scene would swap the
  // path with the final pose. Further children are ignored.
  intro->pointsParent = go.GetChild(0);
  intro->finalPosition = go.GetChild(1);
}

// Switches all environments off before the chosen one goes on, so with three entries and index 2
// only entry 2 ends up active. The two lists are tested separately: an index past the end of
// SkyBoxes keeps the present skybox even though the environment has changed.
void GamePlayManager::ShowGameEnvironment() {
  const ModeInfo* info = SessionOf(world()).Mode();
  if (!info) return;
  const int mode = info->environment;
  for (const auto& env : GameEnvironments) SetActive(env, false);
  // The cast turns a negative index into a very large one, so this one comparison rejects -1 as
  // well as an index past the end.
  if (size_t(mode) < GameEnvironments.size()) SetActive(GameEnvironments[size_t(mode)], true);
  else world().ReportAuthoringError(gameObject().Path() + ": GameEnvironments has no entry for mode " + std::to_string(mode));
  if (size_t(mode) < SkyBoxes.size()) {
    if (auto* settings = world().FindObjectOfType<engine::RenderSettings>()) settings->skybox = SkyBoxes[size_t(mode)];
  } else {
    world().ReportAuthoringError(gameObject().Path() + ": SkyBoxes has no entry for mode " + std::to_string(mode));
  }
  // Zero means the mode sets nothing, and the minimap camera keeps its place from the scene. Any
  // other value also puts its local x and y at 0.
  if (info->minimapCameraZ != 0)
    if (engine::GameObject* cam = MiniMapCam.Get()) cam->transform().SetLocalPosition({0, 0, info->minimapCameraZ});
}

// The chase camera is eased before the gauge is looked at, because the early return for a tank's
// gauge would otherwise stop the easing too.
void GamePlayManager::Update() {
  engine::Image* gauge = FuelFill_Image.Get();
  engine::VehicleController* bus = CurrentPlayerBus.Get();
  if (engine::VehicleCamera* chase = Vehicle_Camera.Get()) EaseChaseTowardsStop(world(), *chase, bus);
  // Two owners of one gauge would fight every frame: the tank's own reading wins.
  if (gauge && gauge == tankGauge.Get()) return;
  // The gauge is written only while it shows 0.2 or less: at 0.15 it takes the bus's Fuel()
  // reading, at 0.5 it is left alone.
  if (isFuelOn && gauge && bus && gauge->fillAmount() <= 0.2f) gauge->SetFillAmount(bus->Fuel());
}

// The cached rig is tied to one bus and one StructureChanges value, and its fields are mutable so
// that this const lookup can refill them. A bus without a BusHandler is cached as well: the answer
// stays null until the bus or that value changes.
BusHandler* GamePlayManager::PlayerBusRig() const {
  engine::VehicleController* bus = CurrentPlayerBus.Get();
  if (!bus) return nullptr;
  // The cab, its sounds and the UI ask many times a frame: found again only when the bus or the
  // world's components changed.
  const uint64_t structure = world().StructureChanges();
  if (bus != rigOf_.Get() || structure != rigStructure_) {
    rigOf_ = bus;
    rigStructure_ = structure;
    rig_ = bus->GetComponent<BusHandler>();
  }
  return rig_.Get();
}

// Being static, it asks CurrentSession() instead of the session of a manager's world. An
// objectives count at or below zero counts as decided.
bool GamePlayManager::LevelDecided() {
  const Session& session = CurrentSession();
  return session.objectivesLeft <= 0 || session.Lost();
}

// ---- the bus model ----

void GamePlayManager::ShowBusInterior() {
  if (BusHandler* rig = PlayerBusRig()) {
    SetActive(rig->Bus_Exterior, false);
    SetActive(rig->Bus_Interior, true);
  }
  // The mirror and its button stay as they are: the mirror is a camera of its own, seen from the
  // cab as from any other view.
}

void GamePlayManager::HideBusInterior() {
  if (BusHandler* rig = PlayerBusRig()) {
    SetActive(rig->Bus_Interior, false);
    SetActive(rig->Bus_Exterior, true);
  }
  // This stands outside the rig test, so the mirror's button comes back even when no bus is set.
  // The mirror itself is not touched.
  if (GamePlayUIHandler* dash = gameplayUIHandler.Get())
    if (engine::Button* mirror = dash->BackMirror_Btn.Get()) mirror->gameObject().SetActive(true);
}

// Opens the doors anywhere, but only the first opening at a stop goes on to wake the conductor and
// start the hand-over to the passengers.
void GamePlayManager::OpenBusDoors() {
  BusHandler* rig = PlayerBusRig();
  if (rig)
    for (const auto& door : rig->BusDoors) {
      // The opposite bool is cleared before the new one is set, so the animator is not left with
      // both true. CloseBusDoors and the two baggage methods keep the same order.
      parts::SetAnimatorBool(door.Get(), "CloseDoor", false);
      parts::SetAnimatorBool(door.Get(), "OpenDoor", true);
    }
  if (!isBusStop) return;
  // Cleared before the coroutine starts: a second press during its 2 s wait then moves only the
  // doors and cannot call PassengerHandler twice for one stop.
  isBusStop = false;
  // The conductor walks to the door while the passengers come.
  if (rig)
    if (engine::GameObject* conductor = rig->Conductor_AI.Get())
      if (auto* walker = conductor->GetComponent<ConductorAI>()) walker->SetEnabled(true);
  StartCoroutine(BusConductor_Handler());
}

engine::Routine GamePlayManager::BusConductor_Handler() {
  co_await engine::WaitForSeconds{2};
  // The stop is looked up after the wait, so the call goes to whichever stop is registered at that
  // moment, not to the one from the button press.
  if (PassengersTriggerHandler* stop = passengertriggerhandler.Get()) stop->PassengerHandler();
  else engine::Log::Error(gameObject().Path() + ": the doors opened at a stop, but no stop is in play");
}

void GamePlayManager::CloseBusDoors() {
  BusHandler* rig = PlayerBusRig();
  if (!rig) return;
  for (const auto& door : rig->BusDoors) {
    parts::SetAnimatorBool(door.Get(), "OpenDoor", false);
    parts::SetAnimatorBool(door.Get(), "CloseDoor", true);
  }
}

void GamePlayManager::OpenBusBaggage() {
  BusHandler* rig = PlayerBusRig();
  if (!rig) return;
  parts::SetAnimatorBool(rig->BusBaggage.Get(), "BaggageClose", false);
  parts::SetAnimatorBool(rig->BusBaggage.Get(), "BaggageOpen", true);
}

void GamePlayManager::CloseBusBaggage() {
  BusHandler* rig = PlayerBusRig();
  if (!rig) return;
  parts::SetAnimatorBool(rig->BusBaggage.Get(), "BaggageOpen", false);
  parts::SetAnimatorBool(rig->BusBaggage.Get(), "BaggageClose", true);
}

void GamePlayManager::WipperOn() {
  if (BusHandler* rig = PlayerBusRig())
    for (const auto& wiper : rig->BusWippers) parts::SetAnimatorBool(wiper.Get(), "WipperOn", true);
}

void GamePlayManager::WipperOff() {
  if (BusHandler* rig = PlayerBusRig())
    for (const auto& wiper : rig->BusWippers) parts::SetAnimatorBool(wiper.Get(), "WipperOn", false);
}

void GamePlayManager::ResetWippersRotation() {
  if (BusHandler* rig = PlayerBusRig())
    for (const auto& wiper : rig->BusWippers)
      if (engine::GameObject* w = wiper.Get()) w->transform().SetLocalEulerAngles({0, 0, 0});
}

// Brings the wipers into line with the dashboard's isWipperOn flag. With no dashboard registered
// they count as off and go back to zero rotation.
void GamePlayManager::CheckBusWipperON_OFF() {
  const GamePlayUIHandler* dash = gameplayUIHandler.Get();
  if (dash && dash->isWipperOn) {
    WipperOn();
  } else {
    WipperOff();
    ResetWippersRotation();
  }
}

// Seats the conductor again for the next stop. The walker is disabled first so that it does not
// walk on from the seat, and destPoint and isReach are cleared because the next walk, enabled by
// OpenBusDoors, would otherwise begin with what the last one left.
void GamePlayManager::ResetConductorPos() {
  BusHandler* rig = PlayerBusRig();
  engine::GameObject* conductor = rig ? rig->Conductor_AI.Get() : nullptr;
  if (!conductor) return;
  if (auto* walker = conductor->GetComponent<ConductorAI>()) {
    walker->SetEnabled(false);
    walker->destPoint = 0;
    walker->isReach = false;
  }
  if (engine::GameObject* seat = rig->Conductor_Pos.Get()) {
    // World position and rotation are copied, so seat and conductor need not share a parent.
    // Without a Conductor_Pos the conductor stays where it stands but still gets the Sitting
    // state.
    conductor->transform().SetPosition(seat->transform().Position());
    conductor->transform().SetRotation(seat->transform().Rotation());
  }
  parts::PlayAnimatorState(conductor, "Sitting");
}

// ---- the stop camera and the return to driving ----

void GamePlayManager::BusCamAnimation(const glm::vec3& pos, const glm::vec3& rot, float time, engine::Ease easetype) {
  BusHandler* rig = PlayerBusRig();
  engine::GameObject* cam = rig ? rig->PassengerCamera.Get() : nullptr;
  if (!cam) return;
  // The glide starts where the driving camera was, behind and above the bus, so it passes over
  // the roof to the stop view instead of starting inside the bus.
  if (const engine::VehicleCamera* driving = Vehicle_Camera.Get()) {
    cam->transform().SetPosition(driving->transform().Position());
    cam->transform().SetRotation(driving->transform().Rotation());
  }
  // The start pose above is set in world space, while pos and rot are relative to the camera's
  // parent: a pos of (0, 3, 0) lies 3 units from the parent, not from the world's origin. The
  // method does not wait for the glide, and ReturnToDriving kills one that is still running.
  engine::Tween::MoveLocal(*cam, pos, time, easetype);
  engine::Tween::RotateLocal(*cam, rot, time, easetype);
}

// Writes fixed values instead of toggling, and skips what is missing, so it also suits a stop
// where the doors or the stop camera were never used.
void GamePlayManager::ReturnToDriving() {
  if (GamePlayUIHandler* dash = gameplayUIHandler.Get()) {
    SetActive(dash->BusDoorsMenu, false);
    dash->isOpenFrontDoors = false;
    dash->isOpenBaggages = false;
    for (engine::Button* button : {dash->FrontDoors_Btn.Get(), dash->Baggage_Btn.Get()}) {
      // The lamp is found by its place as child 1 of the button, so the order of the button's
      // children matters. Red goes with the closed flags set above.
      engine::GameObject* lamp = button ? button->gameObject().GetChild(1) : nullptr;
      if (engine::Image* image = lamp ? lamp->GetComponent<engine::Image>() : nullptr) image->color = kRed;
    }
    if (engine::Button* menu = dash->BusDoorsMenu_Btn.Get()) menu->interactable = false;
    dash->isBusDoorsMenuOpen = false;
  }
  BusHandler* rig = PlayerBusRig();
  if (engine::GameObject* cam = rig ? rig->PassengerCamera.Get() : nullptr) {
    // The stop camera goes off before the driving camera comes on, so the two are not active
    // together in between.
    cam->SetActive(false);
    engine::Tween::Kill(*cam);  // a glide cut short must not carry on after the reset
    cam->transform().SetLocalPosition({0, 0, 0});
    cam->transform().SetLocalEulerAngles({0, 0, 0});
  }
  if (engine::VehicleCamera* driving = Vehicle_Camera.Get()) driving->gameObject().SetActive(true);
  CloseBusDoors();
  CloseBusBaggage();
  ResetConductorPos();
  // Physics gets the bus back after the doors and hatch have been told to close and the conductor
  // is seated. Nothing here waits for the closing animations, so they may still be playing as the
  // bus is released.
  if (engine::VehicleController* bus = CurrentPlayerBus.Get()) parts::SetKinematic(bus->gameObject(), false);
  if (GamePlayUIHandler* dash = gameplayUIHandler.Get())
    if (engine::Button* camera = dash->Camera_Btn.Get()) camera->interactable = true;
  // The count belongs to one stop. Carried over from a stop with 3 walkers, the next one would
  // start at 3 instead of 0.
  PassengerPick = 0;
  // A fuel stop never opens the doors: left set, a later door press would start the next stop's walkers.
  isBusStop = false;
  ShowGP_Buttons();
  ShowMiniMap();
}

void GamePlayManager::Cam_BackAnimation() {
  // Driving is restored in either case; only the passenger list depends on the level still being
  // undecided.
  ReturnToDriving();
  // A boarding that ends after the level was won or lost would only cover the result panel.
  if (!LevelDecided()) ShowPassengerList();
}

// StartMission is the counterpart: hiding ObjectivePanel in another way would leave the session
// clock paused.
void GamePlayManager::ShowPassengerList() {
  SetActive(ObjectivePanel, true);
  engine::Log::Info("show objective");
  SessionOf(world()).PauseClock();
}

void GamePlayManager::StartMission() {
  SetActive(ObjectivePanel, false);
  SessionOf(world()).ResumeClock();
}

// ---- the message box, the controls and the minimap ----

void GamePlayManager::ShowGamePlayText(std::string message) {
  SetActive(GamePlay_TextBG, true);
  if (engine::Text* text = GamePlay_TextMessage.Get()) text->text = std::move(message);
  // A new message gets its own 3 s rather than the rest of the previous one's.
  if (hideTextRoutine_) StopCoroutine(hideTextRoutine_);
  // With a message at 0 s and another at 2 s, the box closes at 5 s; the first routine, left
  // running, would have closed it at 3 s.
  hideTextRoutine_ = StartCoroutine(WaitForHideGamePlayText());
}

engine::Routine GamePlayManager::WaitForHideGamePlayText() {
  co_await engine::WaitForSeconds{3};
  SetActive(GamePlay_TextBG, false);
  // Zero means that no hide is pending. Left set, the id would make the next message stop a
  // routine that has already ended.
  hideTextRoutine_ = 0;
}

void GamePlayManager::SetGPButtons(bool shown) {
  for (const auto& b : GPButtons) SetActive(b, shown);
}
void GamePlayManager::ShowGP_Buttons() { SetGPButtons(true); }
void GamePlayManager::HideGP_Buttons() { SetGPButtons(false); }

void GamePlayManager::SetMiniMap(bool shown) {
  if (MiniMapObjects.empty()) return;
  if (engine::GameObject* frame = MiniMapObjects[0].Get())
    if (auto* image = frame->GetComponent<engine::Image>()) image->SetEnabled(shown);
  // Starts at 1 because entry 0 has been handled above through its Image alone. Deactivating that
  // whole object would also hide whatever is parented to it.
  for (size_t i = 1; i < MiniMapObjects.size(); ++i) SetActive(MiniMapObjects[i], shown);
}
void GamePlayManager::ShowMiniMap() { SetMiniMap(true); }
void GamePlayManager::HideMiniMap() { SetMiniMap(false); }

// Has to run before a scene that names these components is loaded; a changed string here no longer
// matches scenes that use the old one. It also points the two WalkerSpaceHooks at WalkerAI's
// functions, so code that goes through the hooks depends on this call too.
void RegisterGameplayTypes() {
  engine::RegisterComponent<GamePlayManager>("GamePlayManager");
  engine::RegisterComponent<PassengersTriggerHandler>("PassengersTriggerHandler");
  engine::RegisterComponent<BusHandler>("BusHandler");
  engine::RegisterComponent<CockpitInstruments>("CockpitInstruments");
  engine::RegisterComponent<SinglePassengerAI>("SinglePassengerAI");
  engine::RegisterComponent<ConductorAI>("ConductorAI");
  WalkerSpaceHooks::shelters = &WalkerAI::ShelterParts;
  WalkerSpaceHooks::passengers = &WalkerAI::PassengersWalking;
  engine::RegisterComponent<PassengersListUIHandler>("PassengersListUIHandler");
  engine::RegisterComponent<BusRecovery>("BusRecovery");
  RegisterCabTypes();
}

}  // namespace game
