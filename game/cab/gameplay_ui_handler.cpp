// GamePlayUIHandler: the button map, the start-up, cruise control, the indicator group, the
// headlight cycle and the cabin switches.
#include "game/cab/gameplay_ui_handler.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <optional>

#include "engine/core/log.h"
#include "engine/core/world.h"
#include "engine/ui/contrast.h"
#include "engine/tween/tween.h"
#include "engine/vehicle/autopilot.h"
#include "engine/vehicle/vehicle_scene_manager.h"
#include "game/bus/bus_handler.h"
#include "game/core/game_manager.h"
#include "game/bus/bus_parts.h"
#include "game/gameplay/gameplay_manager.h"
#include "game/world/start_cam_follow.h"

namespace game {
namespace {

// Runs the dashboard: button presses flip state flags, and the matching lamps, markers, cockpit
// icons and bus settings follow. Awake makes the object known to the gameplay manager, Start wires
// the buttons, and a delayed Initialise sets the opening texts and colours. From then on Update
// reads the player's bus each frame for hints, speed, cruise and the doors button, while
// LateUpdate settles which panel stays open after the frame's presses. The manager is the way to
// the bus and its icon rig, and since either may be absent, the handlers check before using them.
constexpr engine::Color kGreen{0, 1, 0, 1};
constexpr engine::Color kRed{1, 0, 0, 1};
constexpr engine::Color kWhite{1, 1, 1, 1};
constexpr engine::Color kDarkGrey{0.25f, 0.25f, 0.25f, 1};
constexpr float kLit = 1.0f;
constexpr float kDim = 0.5f;

// An unset reference is passed over, so callers can name a widget the scene may lack without
// checking it first.
void SetActive(const engine::Ref<engine::GameObject>& go, bool on) {
  if (engine::GameObject* g = go.Get()) g->SetActive(on);
}

void SetShown(const engine::Ref<engine::SpriteRenderer>& icon, bool on) {
  if (engine::SpriteRenderer* s = icon.Get()) s->gameObject().SetActive(on);
}

// Cockpit icons light and dim through a fade of no time at all.
void SetAlpha(const engine::Ref<engine::SpriteRenderer>& icon, float alpha) {
  if (engine::SpriteRenderer* s = icon.Get()) engine::Tween::Fade(*s, alpha, 0);
}

void ColourOwn(const engine::Ref<engine::Button>& b, const engine::Color& c) {
  // The button's own image is coloured, not a child's, and the texts are adjusted after the colour
  // is set because their contrast depends on it.
  if (engine::Button* button = b.Get())
    if (auto* image = button->GetComponent<engine::Image>()) {
      image->color = c;
      engine::MakeTextsReadable(button->gameObject());  // white on green or yellow does not read
    }
}

// The lamp of the doors and cabin-service buttons: the image on the button's second child.
void ColourLamp(const engine::Ref<engine::Button>& b, const engine::Color& c) {
  // Children count from 0, so this is the one after the first. The lamp is found by its place
  // alone: reordering the button's children would colour another image, or none.
  engine::GameObject* lamp = b ? b->gameObject().GetChild(1) : nullptr;
  if (auto* image = lamp ? lamp->GetComponent<engine::Image>() : nullptr) image->color = c;
}

// An indicator's on-marker: the first child of the button's first child.
void ShowIndicatorMarker(const engine::Ref<engine::Button>& b, bool on) {
  engine::GameObject* holder = b ? b->gameObject().GetChild(0) : nullptr;
  if (engine::GameObject* marker = holder ? holder->GetChild(0) : nullptr) marker->SetActive(on);
}

// The hazard button's on-marker: its first child.
void ShowHazardMarker(const engine::Ref<engine::Button>& b, bool on) {
  if (engine::GameObject* marker = b ? b->gameObject().GetChild(0) : nullptr) marker->SetActive(on);
}

}  // namespace

void GamePlayUIHandler::Describe(engine::TypeBuilder<GamePlayUIHandler>& t) {
  using H = GamePlayUIHandler;
  // Each string is the name a field or method is known by outside C++, odd spellings included, so
  // changing one breaks whatever refers to it by that name. Horn and Curtain are not in the method
  // list; they are reached through the listeners added in Start.
  t.Field("BackMirror_Btn", &H::BackMirror_Btn)
      .Field("StartOrKillEngine_Btn", &H::StartOrKillEngine_Btn)
      .Field("Cruise_Btn", &H::Cruise_Btn)
      .Field("BusDoorsMenu_Btn", &H::BusDoorsMenu_Btn)
      .Field("BusWipper_Btn", &H::BusWipper_Btn)
      .Field("Horn_Btn", &H::Horn_Btn)
      .Field("Settings_Btn", &H::Settings_Btn)
      .Field("Curatin_Btn", &H::Curatin_Btn)
      .Field("PassengerStaus_btn", &H::PassengerStaus_btn)
      .Field("Camera_Btn", &H::Camera_Btn)
      .Field("LeftIndicator_Btn", &H::LeftIndicator_Btn)
      .Field("RightIndicator_Btn", &H::RightIndicator_Btn)
      .Field("Hazard_Btn", &H::Hazard_Btn)
      .Field("HeadLight_Btn", &H::HeadLight_Btn)
      .Field("FrontDoors_Btn", &H::FrontDoors_Btn)
      .Field("Baggage_Btn", &H::Baggage_Btn)
      .Field("AC_Btn", &H::AC_Btn)
      .Field("Catering_Btn", &H::Catering_Btn)
      .Field("Multimedia_Btn", &H::Multimedia_Btn)
      .Field("BackMirror", &H::BackMirror)
      .Field("PassengerStatusMenu", &H::PassengerStatusMenu)
      .Field("BusDoorsMenu", &H::BusDoorsMenu)
      .Field("SettingsMenu", &H::SettingsMenu)
      .Field("CabPanels", &H::CabPanels)
      .Field("DriveHint", &H::DriveHint)
      .Field("DriveHintSeconds", &H::DriveHintSeconds)
      .Field("PassengerHappyStatus_Text", &H::PassengerHappyStatus_Text)
      .Field("PassengerCateringStatus_Text", &H::PassengerCateringStatus_Text)
      .Field("PassengerHappyStatus", &H::PassengerHappyStatus)
      .Field("PassengerCateringStatus", &H::PassengerCateringStatus)
      .Field("CurrentSpeed", &H::CurrentSpeed)
      .Field("HeadLightCount", &H::HeadLightCount)
      .Field("isMirrorOn", &H::isMirrorOn)
      .Field("isCruiseOn", &H::isCruiseOn)
      .Field("isPassengerStatus", &H::isPassengerStatus)
      .Field("isBusDoorsMenuOpen", &H::isBusDoorsMenuOpen)
      .Field("isOpenFrontDoors", &H::isOpenFrontDoors)
      .Field("isOpenBaggages", &H::isOpenBaggages)
      .Field("isWipperOn", &H::isWipperOn)
      .Field("isSettingsMenuOpen", &H::isSettingsMenuOpen)
      .Field("isAcOn", &H::isAcOn)
      .Field("isCateringOn", &H::isCateringOn)
      .Field("isMultimediaOn", &H::isMultimediaOn)
      .Field("isLeftindicatorOn", &H::isLeftindicatorOn)
      .Field("isRightindicatorOn", &H::isRightindicatorOn)
      .Field("isHazardOn", &H::isHazardOn)
      .Field("isHeadLight", &H::isHeadLight)
      .Field("HeadLightState_Text", &H::HeadLightState_Text)
      .Field("HornSound", &H::HornSound)
      .Field("DoorSound", &H::DoorSound)
      .Field("IndicatorSound", &H::IndicatorSound)
      .Field("EngineHint", &H::EngineHint)
      .Field("Speed_Text", &H::Speed_Text)
      .Method("ShowBackMirror", &H::ShowBackMirror)
      .Method("Start_KillEngine", &H::Start_KillEngine)
      .Method("CruiseOnOff", &H::CruiseOnOff)
      .Method("Left_Indicator", &H::Left_Indicator)
      .Method("Right_Indicator", &H::Right_Indicator)
      .Method("HazardLights", &H::HazardLights)
      .Method("HeadLights_LowHigh", &H::HeadLights_LowHigh)
      .Method("ShowBusDoorsMenu", &H::ShowBusDoorsMenu)
      .Method("OpenCloseFrontDoors", &H::OpenCloseFrontDoors)
      .Method("OpenCloseBaggages", &H::OpenCloseBaggages)
      .Method("Wippers_OnOff", &H::Wippers_OnOff)
      .Method("ShowSettingsMenu", &H::ShowSettingsMenu)
      .Method("AC_OnOff", &H::AC_OnOff)
      .Method("Catering_OnOff", &H::Catering_OnOff)
      .Method("Multimedia_OnOff", &H::Multimedia_OnOff)
      .Method("ShowPassengerStatus", &H::ShowPassengerStatus)
      .Method("HandBrakeIcon_On", &H::HandBrakeIcon_On)
      .Method("HandBrakeIcon_Off", &H::HandBrakeIcon_Off);
}

// ---- start-up ----

void GamePlayUIHandler::Awake() {
  // Gives the manager its way back to this dashboard. This is done in Awake so that the link is
  // there before Start runs.
  if (GamePlayManager* manager = GamePlayManager::gameplaymanager.Get()) manager->gameplayUIHandler = this;
  else engine::Log::Error(gameObject().Path() + ": the dashboard was created with no gameplay manager in the scene");
  // In spite of its name this is not the bus's present speed: it is the top speed, in km/h, that
  // EndCruise gives back to the bus.
  CurrentSpeed = 100;
}

void GamePlayUIHandler::Start() {
  // The listener holds this object and a member function pointer, so one helper serves handlers of
  // the same signature. A button that is not set is skipped and its handler simply has no press to
  // answer.
  auto listen = [this](const engine::Ref<engine::Button>& b, void (GamePlayUIHandler::*fn)()) {
    if (engine::Button* button = b.Get()) button->onClick.AddListener([this, fn] { (this->*fn)(); });
  };
  listen(BackMirror_Btn, &GamePlayUIHandler::ShowBackMirror);
  listen(StartOrKillEngine_Btn, &GamePlayUIHandler::Start_KillEngine);
  listen(Cruise_Btn, &GamePlayUIHandler::CruiseOnOff);
  listen(LeftIndicator_Btn, &GamePlayUIHandler::Left_Indicator);
  listen(RightIndicator_Btn, &GamePlayUIHandler::Right_Indicator);
  listen(Hazard_Btn, &GamePlayUIHandler::HazardLights);
  listen(HeadLight_Btn, &GamePlayUIHandler::HeadLights_LowHigh);
  listen(BusDoorsMenu_Btn, &GamePlayUIHandler::ShowBusDoorsMenu);
  listen(FrontDoors_Btn, &GamePlayUIHandler::OpenCloseFrontDoors);
  listen(Baggage_Btn, &GamePlayUIHandler::OpenCloseBaggages);
  listen(BusWipper_Btn, &GamePlayUIHandler::Wippers_OnOff);
  listen(Horn_Btn, &GamePlayUIHandler::Horn);
  listen(Settings_Btn, &GamePlayUIHandler::ShowSettingsMenu);
  listen(AC_Btn, &GamePlayUIHandler::AC_OnOff);
  listen(Catering_Btn, &GamePlayUIHandler::Catering_OnOff);
  listen(Multimedia_Btn, &GamePlayUIHandler::Multimedia_OnOff);
  listen(Curatin_Btn, &GamePlayUIHandler::Curtain);
  listen(PassengerStaus_btn, &GamePlayUIHandler::ShowPassengerStatus);
  // Camera_Btn is wired by its CustomCameraChange, as the last of the map.
  Invoke("Initialise", [this] { Initialise(); }, 2.0);
}

// Runs once, 2 seconds after Start. Until then the texts and the headlight button keep what the
// scene gave them.
void GamePlayUIHandler::Initialise() {
  if (engine::Text* t = PassengerHappyStatus_Text.Get()) t->text = "%" + std::to_string(PassengerHappyStatus);
  if (engine::Text* t = PassengerCateringStatus_Text.Get()) t->text = "%" + std::to_string(PassengerCateringStatus);
  if (engine::Button* doors = BusDoorsMenu_Btn.Get()) doors->interactable = false;
  ColourOwn(HeadLight_Btn, kDarkGrey);
  ShowHeadLightState("OFF");
  // Set last, as it lets Update take over the doors button. Before this, Update leaves that
  // button's interactable state alone.
  initialised_ = true;
}

// Looked up afresh on each call and not kept, so a manager that appears or goes away later is
// noticed. Callers must expect null.
GamePlayManager* GamePlayUIHandler::Manager() const { return GamePlayManager::gameplaymanager.Get(); }

BusHandler* GamePlayUIHandler::Rig() const {
  GamePlayManager* manager = Manager();
  return manager ? manager->PlayerBusRig() : nullptr;
}

// ---- every frame ----

bool GamePlayUIHandler::StopSequenceRuns() const {
  // Any one of three signs is enough, because each covers a different phase of a stop. The engine
  // hint, the drive hint and the doors button all ask here, so they agree on when the stop has the
  // bus. With no manager the answer is no.
  GamePlayManager* manager = Manager();
  if (!manager) return false;
  if (manager->isBusStop) return true;  // parked, the doors not yet open
  BusHandler* rig = manager->PlayerBusRig();
  if (rig && rig->PassengerCamera && rig->PassengerCamera->activeSelf()) return true;  // boarding
  engine::VehicleController* bus = manager->CurrentPlayerBus.Get();
  return bus && parts::IsKinematic(bus->gameObject());  // frozen until the stop hands it back
}

void GamePlayUIHandler::UpdateDriveHint(const engine::VehicleController& bus, bool flying) {
  const GameManager& gm = GameManager::Instance();
  // The hint belongs to game mode 0, level 1 only; elsewhere the state stays at Waiting.
  const bool firstLevel = gm.GameMode == 0 && gm.CurrentLevel == 1;
  const double now = world().time().time;
  // The state moves one way, Waiting to Showing to Done, so the hint appears at most once in this
  // component's life. If DriveHintSeconds were 6 and the hint came up at 12.0, it would go at
  // 18.0, or sooner if a stop began.
  switch (driveHint_) {
    case DriveHintState::Waiting:
      // A condition that fails only puts the hint off: the state is unchanged, so the test is made
      // again next frame.
      if (!firstLevel || flying || !bus.engineRunning || StopSequenceRuns()) break;
      driveHint_ = DriveHintState::Showing;
      driveHintShownAt_ = now;
      SetActive(DriveHint, true);
      break;
    case DriveHintState::Showing:
      // Gone once read, or once the player is plainly driving.
      if (now - driveHintShownAt_ >= DriveHintSeconds || StopSequenceRuns()) {
        driveHint_ = DriveHintState::Done;
        SetActive(DriveHint, false);
      }
      break;
    case DriveHintState::Done:
      break;
  }
}

void GamePlayUIHandler::Update() {
  GamePlayManager* manager = Manager();
  engine::VehicleController* bus = manager ? manager->CurrentPlayerBus.Get() : nullptr;
  // Without a bus the frame ends here. The engine hint is hidden because there is nothing to
  // start, and the other widgets stay as they were.
  if (!bus) {
    SetActive(EngineHint, false);
    return;
  }
  {
    const engine::Button* start = StartOrKillEngine_Btn.Get();
    // Not while a stop has the bus (the button is back from the moment it parks, but the engine
    // can only drive once the stop hands the bus back), nor during the level's intro flight,
    // where a key only skips to the driving camera.
    const engine::VehicleCamera* driving = manager->Vehicle_Camera.Get();
    const StartCamFollow* intro = manager->startCamera.Get();
    // Either sign means the flight is on: the intro camera is active and has not handed over, or
    // the driving camera exists but is inactive. If both references are empty it counts as not
    // flying, so the hint is not held back in a scene with no intro.
    const bool flying = (intro && intro->isActiveAndEnabled() && !intro->handedOver()) ||
                        (driving && !driving->gameObject().activeInHierarchy());
    // Nor once the level is won or lost: the result panel says what comes next.
    SetActive(EngineHint, !bus->engineRunning && start && start->gameObject().activeInHierarchy() &&
                              !StopSequenceRuns() && !flying && !GamePlayManager::LevelDecided());
    UpdateDriveHint(*bus, flying);
  }
  FollowAutopilotIndicator(*bus);
  if (engine::Text* t = Speed_Text.Get()) {
    std::string words = SpeedWords(bus->SignedSpeed());
    // The text is written only when the words differ from those last shown. Going from 50.2 to
    // 50.4 km/h gives \"50 km/h\" both times and leaves the widget untouched.
    if (words != shownSpeed_) t->text = shownSpeed_ = std::move(words);
  }
  if ((bus->brakeInput > 0.5f || bus->handbrakeInput > 0.5f) && isCruiseOn) EndCruise();
  // At or below this speed EndCruise runs each frame, even with cruise already off. The bus's
  // permanentThrottle and maximumSpeed are therefore rewritten while it is slow, and a limit set
  // by other code does not last until the bus is faster than this.
  if (bus->speed <= kCruiseMinimumSpeed) {
    if (engine::Button* cruise = Cruise_Btn.Get()) cruise->interactable = false;
    EndCruise();
  } else if (engine::Button* cruise = Cruise_Btn.Get()) {
    cruise->interactable = true;
  }
  // Once set up, the doors menu is there whenever the bus stands outside a stop's own sequence.
  if (initialised_)
    if (engine::Button* doors = BusDoorsMenu_Btn.Get())
      doors->interactable = bus->speed <= kStandingSpeed && !StopSequenceRuns();
}

std::string GamePlayUIHandler::SpeedWords(float signedKmh) {
  // A NaN or an infinity is shown as 0, because rounding a NaN to an integer has no defined
  // result.
  if (!std::isfinite(signedKmh)) signedKmh = 0;
  // The cap keeps the readout to three digits. For example, 72.6 gives \"73 km/h\", -12.3 gives
  // \"R  12 km/h\", -0.4 gives \"0 km/h\" and 1500 gives \"999 km/h\".
  const long kmh = std::lround(std::min(std::fabs(signedKmh), 999.0f));
  // Under half a km/h backwards is creep, not reversing.
  return (signedKmh < -0.5f ? "R  " : "") + std::to_string(kmh) + " km/h";
}

// ---- the buttons ----

void GamePlayUIHandler::ShowBackMirror() {
  // LateUpdate does not reread this flag as it does those of the three menus, so it matches the
  // mirror only while the mirror is shown and hidden through here.
  isMirrorOn = !isMirrorOn;
  SetActive(BackMirror, isMirrorOn);
}

// This only starts the engine; no path here stops it. The button then hides itself, and nothing in
// this class shows it again, so that is left to the code that stops the bus.
void GamePlayUIHandler::Start_KillEngine() {
  GamePlayManager* manager = Manager();
  // The scene's player vehicle, the one the driving controls drive.
  engine::VehicleController* bus = engine::VehicleSceneManager::Of(world()).activePlayerVehicle();
  // Falls back to the manager's bus when the scene manager has no active vehicle.
  if (!bus && manager) bus = manager->CurrentPlayerBus.Get();
  if (bus) bus->StartEngine();
  if (manager) manager->isFuelOn = true;
  if (engine::Button* b = StartOrKillEngine_Btn.Get()) b->gameObject().SetActive(false);
}

// May be called again with cruise already off, as Update does at low speed: it writes the same
// values each time.
void GamePlayUIHandler::EndCruise() {
  isCruiseOn = false;
  GamePlayManager* manager = Manager();
  if (engine::VehicleController* bus = manager ? manager->CurrentPlayerBus.Get() : nullptr) {
    bus->permanentThrottle = false;
    // Cruise lowers this limit to the speed being held. Without giving it back, the bus could not
    // go faster than that after cruise ended.
    bus->maximumSpeed = CurrentSpeed;
  }
  ColourCruise(kRed);
}

void GamePlayUIHandler::ColourCruise(const engine::Color& c) {
  // EndCruise can arrive here each frame, so an unchanged colour returns early and spares
  // repainting the button and redoing its texts. Other code that colours the button directly would
  // not be noticed by this check.
  if (cruiseColour_ == c) return;
  cruiseColour_ = c;
  ColourOwn(Cruise_Btn, c);
}

void GamePlayUIHandler::CruiseOnOff() {
  BusHandler* rig = Rig();
  if (isCruiseOn) {
    EndCruise();
    if (rig) SetAlpha(rig->Cruise_Icon, kDim);
    return;
  }
  GamePlayManager* manager = Manager();
  engine::VehicleController* bus = manager ? manager->CurrentPlayerBus.Get() : nullptr;
  if (!bus) return;
  isCruiseOn = true;
  bus->permanentThrottle = true;
  // The speed is held by full throttle against a lowered limit. Switched on at 62 km/h, the limit
  // becomes 62; EndCruise later puts CurrentSpeed, 100 by default, back.
  bus->maximumSpeed = bus->speed;
  ColourCruise(kGreen);
  if (rig) SetAlpha(rig->Cruise_Icon, kLit);
}

void GamePlayUIHandler::Left_Indicator() {
  BusHandler* rig = Rig();
  // A press while on touches only the left side. A press while off also clears the right indicator
  // and the hazard lights, so these three handlers leave at most one of the three flags set.
  if (isLeftindicatorOn) {
    isLeftindicatorOn = false;
    if (rig) SetShown(rig->LeftIndicator_Icon, false);
    ShowIndicatorMarker(LeftIndicator_Btn, false);
  } else {
    isHazardOn = false;
    isRightindicatorOn = false;
    isLeftindicatorOn = true;
    if (rig) {
      // The other side's icon has to be hidden here, since hazard lights show both. The hazard
      // icon is only dimmed, as it stays visible when off.
      SetShown(rig->RightIndicator_Icon, false);
      SetAlpha(rig->Hazard_Icon, kDim);
      SetShown(rig->LeftIndicator_Icon, true);
    }
    ShowIndicatorMarker(LeftIndicator_Btn, true);
    ShowIndicatorMarker(RightIndicator_Btn, false);
    ShowHazardMarker(Hazard_Btn, false);
  }
  // Called after the flags have settled, because it decides from all three of them.
  UpdateIndicatorSound();
}

void GamePlayUIHandler::Right_Indicator() {
  BusHandler* rig = Rig();
  // The mirror image of Left_Indicator; a change to one needs the same change in the other.
  if (isRightindicatorOn) {
    isRightindicatorOn = false;
    if (rig) SetShown(rig->RightIndicator_Icon, false);
    ShowIndicatorMarker(RightIndicator_Btn, false);
  } else {
    isHazardOn = false;
    isLeftindicatorOn = false;
    isRightindicatorOn = true;
    if (rig) {
      SetShown(rig->LeftIndicator_Icon, false);
      SetAlpha(rig->Hazard_Icon, kDim);
      SetShown(rig->RightIndicator_Icon, true);
    }
    ShowIndicatorMarker(RightIndicator_Btn, true);
    ShowIndicatorMarker(LeftIndicator_Btn, false);
    ShowHazardMarker(Hazard_Btn, false);
  }
  UpdateIndicatorSound();
}

void GamePlayUIHandler::HazardLights() {
  BusHandler* rig = Rig();
  const bool on = !isHazardOn;
  if (on) {
    // The side flags go off although both side icons and markers light up below. A later press of
    // a side button then takes its switch-on branch, which turns hazard off and leaves that side
    // alone showing.
    isLeftindicatorOn = false;
    isRightindicatorOn = false;
  }
  isHazardOn = on;
  if (rig) {
    SetAlpha(rig->Hazard_Icon, on ? kLit : kDim);
    SetShown(rig->LeftIndicator_Icon, on);
    SetShown(rig->RightIndicator_Icon, on);
  }
  ShowIndicatorMarker(LeftIndicator_Btn, on);
  ShowIndicatorMarker(RightIndicator_Btn, on);
  ShowHazardMarker(Hazard_Btn, on);
  UpdateIndicatorSound();
}

// Only what it switched on does it switch off: a player's own indicator stays.
void GamePlayUIHandler::FollowAutopilotIndicator(const engine::VehicleController& bus) {
  const auto* pilot = bus.GetComponent<engine::Autopilot>();
  // -1 is left, 1 is right and 0 is neither. A missing or disabled autopilot counts as 0, so
  // switching it off in the middle of a turn also ends its signal.
  const int want = pilot && pilot->isActiveAndEnabled() ? pilot->Indicator() : 0;
  // The handlers are toggles, so they are called only when the flag is off; calling one each frame
  // would flip the indicator on and off.
  if (want == -1 && !isLeftindicatorOn) Left_Indicator();
  if (want == 1 && !isRightindicatorOn) Right_Indicator();
  if (want != 0) {
    autopilotIndicated_ = want;
    return;
  }
  // The pilot no longer asks for a side. The flag is checked first because the indicator may
  // already be off, and a toggle would then light it again.
  if (autopilotIndicated_ == -1 && isLeftindicatorOn) Left_Indicator();
  if (autopilotIndicated_ == 1 && isRightindicatorOn) Right_Indicator();
  autopilotIndicated_ = 0;
}

void GamePlayUIHandler::UpdateIndicatorSound() {
  engine::AudioSource* tick = IndicatorSound.Get();
  if (!tick) return;
  const bool blinking = isLeftindicatorOn || isRightindicatorOn || isHazardOn;
  // A tick already playing is left alone, so going straight from left to right does not restart
  // the sound.
  if (blinking && !tick->isPlaying()) tick->Play();
  else if (!blinking) tick->Stop();
}

void GamePlayUIHandler::HeadLights_LowHigh() {
  // The count picks the state: the first press makes it 1 and gives LOW, the second makes it 2 and
  // gives HIGH, the third makes it 3, gives OFF and returns it to 0. isHeadLight must agree with
  // the count for a branch to run.
  ++HeadLightCount;
  BusHandler* rig = Rig();
  if (!isHeadLight && HeadLightCount == 1) {
    isHeadLight = true;
    if (rig) SetAlpha(rig->HeadLight_Icon, kLit);
    ShowHeadLightState("LOW");
  } else if (isHeadLight && HeadLightCount == 2) {
    if (rig) {
      SetShown(rig->HeadLight_Icon, false);
      SetShown(rig->HeadLightHigh_Icon, true);
    }
    ShowHeadLightState("HIGH");
  } else if (isHeadLight && HeadLightCount >= 3) {
    isHeadLight = false;
    if (rig) {
      // HIGH had hidden this icon, so it must be shown again before it is dimmed, or the low beam
      // icon would be missing from the next LOW on.
      SetShown(rig->HeadLight_Icon, true);
      SetAlpha(rig->HeadLight_Icon, kDim);
      SetShown(rig->HeadLightHigh_Icon, false);
    }
    HeadLightCount = 0;
    ShowHeadLightState("OFF");
  }
}

void GamePlayUIHandler::ShowHeadLightState(const char* word) {
  if (engine::Text* t = HeadLightState_Text.Get()) t->text = word;
}

// A panel opened this frame closes the others (they overlap beside the right column).
void GamePlayUIHandler::LateUpdate() {
  // Entries are added as false, so a panel already open the first time this runs counts as just
  // opened.
  panelsOpen_.resize(CabPanels.size(), false);
  std::optional<size_t> opened;
  for (size_t i = 0; i < CabPanels.size(); ++i) {
    const engine::GameObject* panel = CabPanels[i].Get();
    const bool open = panel && panel->activeSelf();
    // If two panels open in the same frame, the later one in CabPanels wins and the other is
    // closed below.
    if (open && !panelsOpen_[i]) opened = i;
  }
  for (size_t i = 0; i < CabPanels.size(); ++i) {
    engine::GameObject* panel = CabPanels[i].Get();
    // With nothing newly opened, nothing is closed. For example, if panel 0 was open and panel 2
    // opens, opened is 2, panel 0 is closed, and the remembered states become false, false, true.
    if (opened && i != *opened && panel && panel->activeSelf()) panel->SetActive(false);
    // Recorded after the closing, so the next frame compares with what was really left open.
    panelsOpen_[i] = panel && panel->activeSelf();
  }
  // The switches follow their panels, however they were closed.
  auto open = [](const engine::Ref<engine::GameObject>& p) { return p && p->activeSelf(); };
  // The menu handlers flip these flags to decide what to do. Had a panel been closed by another
  // one and its flag stayed true, the next press would only clear the flag and seem to do nothing.
  isPassengerStatus = open(PassengerStatusMenu);
  isBusDoorsMenuOpen = open(BusDoorsMenu);
  isSettingsMenuOpen = open(SettingsMenu);
}

void GamePlayUIHandler::ShowBusDoorsMenu() {
  // Only this menu is switched here. If it is in CabPanels, LateUpdate closes the others later.
  isBusDoorsMenuOpen = !isBusDoorsMenuOpen;
  SetActive(BusDoorsMenu, isBusDoorsMenuOpen);
}

void GamePlayUIHandler::OpenCloseFrontDoors() {
  GamePlayManager* manager = Manager();
  // The flag, not the real position of the doors, decides which way a press goes. It flips even
  // when there is no manager to move them.
  if (isOpenFrontDoors) {
    isOpenFrontDoors = false;
    ColourLamp(FrontDoors_Btn, kRed);
    if (manager) manager->CloseBusDoors();
  } else {
    isOpenFrontDoors = true;
    ColourLamp(FrontDoors_Btn, kGreen);
    if (manager) manager->OpenBusDoors();
  }
  if (engine::AudioSource* s = DoorSound.Get()) s->Play();
}

void GamePlayUIHandler::OpenCloseBaggages() {
  GamePlayManager* manager = Manager();
  // Works as the front doors do, from its own flag, but plays no sound.
  if (isOpenBaggages) {
    isOpenBaggages = false;
    ColourLamp(Baggage_Btn, kRed);
    if (manager) manager->CloseBusBaggage();
  } else {
    isOpenBaggages = true;
    ColourLamp(Baggage_Btn, kGreen);
    if (manager) manager->OpenBusBaggage();
  }
}

void GamePlayUIHandler::Wippers_OnOff() {
  GamePlayManager* manager = Manager();
  if (isWipperOn) {
    isWipperOn = false;
    if (manager) manager->WipperOff();
    // Here off is white and the whole button is coloured, unlike the doors and baggage buttons,
    // where a lamp turns red.
    ColourOwn(BusWipper_Btn, kWhite);
  } else {
    isWipperOn = true;
    if (manager) manager->WipperOn();
    ColourOwn(BusWipper_Btn, kGreen);
  }
}

void GamePlayUIHandler::Horn() {
  engine::Log::Error("Horn Button Press");
  if (engine::AudioSource* s = HornSound.Get()) s->Play();
}

void GamePlayUIHandler::ShowSettingsMenu() {
  isSettingsMenuOpen = !isSettingsMenuOpen;
  SetActive(SettingsMenu, isSettingsMenuOpen);
}

void GamePlayUIHandler::AC_OnOff() {
  // Only the flag and the lamp change here, as with catering and multimedia below; nothing is sent
  // to the bus or the manager.
  isAcOn = !isAcOn;
  ColourLamp(AC_Btn, isAcOn ? kGreen : kRed);
}

void GamePlayUIHandler::Catering_OnOff() {
  isCateringOn = !isCateringOn;
  ColourLamp(Catering_Btn, isCateringOn ? kGreen : kRed);
}

void GamePlayUIHandler::Multimedia_OnOff() {
  isMultimediaOn = !isMultimediaOn;
  ColourLamp(Multimedia_Btn, isMultimediaOn ? kGreen : kRed);
}

void GamePlayUIHandler::Curtain() { engine::Log::Error("Curatin Button Press"); }

void GamePlayUIHandler::ShowPassengerStatus() {
  isPassengerStatus = !isPassengerStatus;
  SetActive(PassengerStatusMenu, isPassengerStatus);
}

void GamePlayUIHandler::HandBrakeIcon_On() {
  // The icon is brightened or dimmed, never hidden. With no rig yet the call has no effect and is
  // not remembered, so a rig that comes later keeps its own icon state until the next call.
  if (BusHandler* rig = Rig()) SetAlpha(rig->HandBreak_Icon, kLit);
}

void GamePlayUIHandler::HandBrakeIcon_Off() {
  if (BusHandler* rig = Rig()) SetAlpha(rig->HandBreak_Icon, kDim);
}

}  // namespace game
