// The cab's dashboard: nineteen buttons, four pop-up panels, two status texts, the speedometer and
// the engine hint. It drives the cockpit icons of the current bus, the bus itself (engine start,
// cruise control) and the bus operations of the gameplay manager (doors, hatch, wipers). It
// registers itself with the gameplay manager when it is created.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "engine/audio/audio_source.h"
#include "engine/core/reflection.h"
#include "engine/ui/widgets.h"
#include "engine/vehicle/vehicle_controller.h"

namespace game {

class BusHandler;
class GamePlayManager;

class GamePlayUIHandler : public engine::Component {
 public:
  static constexpr float kCruiseMinimumSpeed = 20;  // km/h; cruise control needs more
  static constexpr float kStandingSpeed = 0.5f;     // km/h; at most this counts as standing still

  engine::Ref<engine::Button> BackMirror_Btn;
  engine::Ref<engine::Button> StartOrKillEngine_Btn;
  engine::Ref<engine::Button> Cruise_Btn;
  engine::Ref<engine::Button> BusDoorsMenu_Btn;
  engine::Ref<engine::Button> BusWipper_Btn;
  engine::Ref<engine::Button> Horn_Btn;
  engine::Ref<engine::Button> Settings_Btn;
  engine::Ref<engine::Button> Curatin_Btn;
  engine::Ref<engine::Button> PassengerStaus_btn;
  engine::Ref<engine::Button> Camera_Btn;
  engine::Ref<engine::Button> LeftIndicator_Btn;
  engine::Ref<engine::Button> RightIndicator_Btn;
  engine::Ref<engine::Button> Hazard_Btn;
  engine::Ref<engine::Button> HeadLight_Btn;
  engine::Ref<engine::Button> FrontDoors_Btn;
  engine::Ref<engine::Button> Baggage_Btn;
  engine::Ref<engine::Button> AC_Btn;
  engine::Ref<engine::Button> Catering_Btn;
  engine::Ref<engine::Button> Multimedia_Btn;
  engine::Ref<engine::GameObject> BackMirror;
  engine::Ref<engine::GameObject> PassengerStatusMenu;
  engine::Ref<engine::GameObject> BusDoorsMenu;
  engine::Ref<engine::GameObject> SettingsMenu;
  std::vector<bool> panelsOpen_;
  enum class DriveHintState { Waiting, Showing, Done } driveHint_ = DriveHintState::Waiting;
  double driveHintShownAt_ = 0;  // CabPanels' state last frame
  // The cab's pop-up panels (status, doors, settings, radio, announcements): one open at a time,
  // the one opened last.
  std::vector<engine::Ref<engine::GameObject>> CabPanels;
  engine::Ref<engine::Text> PassengerHappyStatus_Text;
  engine::Ref<engine::Text> PassengerCateringStatus_Text;
  int PassengerHappyStatus = 100;
  int PassengerCateringStatus = 100;
  float CurrentSpeed = 0;  // the top speed given back whenever cruise control ends; 100 from creation
  int HeadLightCount = 0;
  bool isMirrorOn = false, isCruiseOn = false, isPassengerStatus = false, isBusDoorsMenuOpen = false,
       isOpenFrontDoors = false, isOpenBaggages = false, isWipperOn = false, isSettingsMenuOpen = false,
       isAcOn = false, isCateringOn = false, isMultimediaOn = false, isLeftindicatorOn = false,
       isRightindicatorOn = false, isHazardOn = false, isHeadLight = false;

  // The headlight button's word: "OFF", "LOW" or "HIGH" (the bus's icons show it too).
  engine::Ref<engine::Text> HeadLightState_Text;
  // The cab's effect sounds; the sound-effects setting mutes them.
  engine::Ref<engine::AudioSource> HornSound;
  engine::Ref<engine::AudioSource> DoorSound;
  engine::Ref<engine::AudioSource> IndicatorSound;  // loops while an indicator or the hazards blink
  // "Press E ... to start the engine": shown while the player has the bus, its engine off.
  engine::Ref<engine::GameObject> EngineHint;
  // After the engine hint, in the first level only: how to drive, for a few seconds.
  engine::Ref<engine::GameObject> DriveHint;
  float DriveHintSeconds = 6;
  // The bus's speed in whole km/h, "R ..." while it rolls backwards.
  engine::Ref<engine::Text> Speed_Text;
  // The speedometer's words for a signed speed in km/h.
  static std::string SpeedWords(float signedKmh);

  void Awake() override;
  void Start() override;
  // Cruise control's rules, the doors menu usable only while the bus stands outside a stop, and
  // the engine hint.
  void Update() override;
  void LateUpdate() override;
  void UpdateDriveHint(const engine::VehicleController& bus, bool flying);

  void ShowBackMirror();
  void Start_KillEngine();
  void CruiseOnOff();
  void Left_Indicator();
  void Right_Indicator();
  void HazardLights();
  void HeadLights_LowHigh();
  void ShowBusDoorsMenu();
  void OpenCloseFrontDoors();
  void OpenCloseBaggages();
  void Wippers_OnOff();
  void Horn();
  void ShowSettingsMenu();
  void AC_OnOff();
  void Catering_OnOff();
  void Multimedia_OnOff();
  void Curtain();
  void ShowPassengerStatus();
  void HandBrakeIcon_On();
  void HandBrakeIcon_Off();

  bool initialised() const { return initialised_; }

  static void Describe(engine::TypeBuilder<GamePlayUIHandler>& t);

 private:
  void Initialise();
  void EndCruise();
  void UpdateIndicatorSound();
  void ShowHeadLightState(const char* word);
  BusHandler* Rig() const;
  GamePlayManager* Manager() const;
  bool StopSequenceRuns() const;
  // The autopilot at the wheel works the indicators as a player would press them.
  void FollowAutopilotIndicator(const engine::VehicleController& bus);

  bool initialised_ = false;
  int autopilotIndicated_ = 0;  // the indicator the autopilot switched on (-1 left, 1 right)
  std::string shownSpeed_;  // what Speed_Text was last given
  // The cruise button's last colour: the stopped bus ends the cruise every frame, but its button
  // (and the readable writing on it) is coloured only when that changes.
  std::optional<engine::Color> cruiseColour_;
  void ColourCruise(const engine::Color& c);
};

}  // namespace game
