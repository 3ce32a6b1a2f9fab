// The player's driving controls: keyboard (arrows or WASD, Space for the handbrake, E for the
// engine), a gamepad (left stick steers, right trigger drives, left trigger brakes, A handbrake,
// Y engine), tilt, and on-screen pedals, steering buttons and a steering wheel shown by the mobile
// scheme of VehicleSettings. They drive the active player vehicle of the VehicleSceneManager
// unless its Autopilot is on. Switched off (the gameplay manager hides its driving controls at a
// stop) they let every pedal go.
#pragma once

#include <array>

#include "engine/core/reflection.h"
#include "engine/ui/widgets.h"

namespace engine {

class VehicleController;

enum class DrivingRole { Throttle, Brake, Handbrake, SteerLeft, SteerRight };
constexpr auto EnumEntries(DrivingRole) {
  using R = DrivingRole;
  return std::array{std::pair{R::Throttle, "Throttle"}, std::pair{R::Brake, "Brake"},
                    std::pair{R::Handbrake, "Handbrake"}, std::pair{R::SteerLeft, "SteerLeft"},
                    std::pair{R::SteerRight, "SteerRight"}};
}

// An on-screen control held down by a finger or the pointer: a pedal or a steering button. Any
// number are held at once (one finger on the throttle, one on a steering button).
class DrivingButton : public Component {
 public:
  DrivingRole role = DrivingRole::Throttle;
  bool held() const { return held_; }
  static void Describe(TypeBuilder<DrivingButton>& t) { t.Field("role", &DrivingButton::role); }

 private:
  friend class VehicleControls;
  bool held_ = false;
};

// An on-screen steering wheel: a finger on it turns it by the angle it moves round the centre, up
// to `maxAngle` either way; let go, it turns back. Its child named "Knob" is moved round the rim
// to show the turn.
class SteeringWheelControl : public Component {
 public:
  float maxAngle = 180;     // degrees of wheel for full lock
  float returnSpeed = 360;  // degrees per second back to the centre when let go
  float angle() const { return angle_; }
  float Steer() const { return maxAngle > 0 ? angle_ / maxAngle : 0; }
  static void Describe(TypeBuilder<SteeringWheelControl>& t) {
    t.Field("maxAngle", &SteeringWheelControl::maxAngle).Field("returnSpeed", &SteeringWheelControl::returnSpeed);
  }

 private:
  friend class VehicleControls;
  float angle_ = 0;
  bool grabbed_ = false;
  int hand_ = 0;  // the pointer turning it: -1 the mouse, else a finger
  float lastPointerAngle_ = 0;
};

class VehicleControls : public Component {
 public:
  VehicleControls() {  // room for a cab's buttons and wheels before the hand-over
    buttons_.reserve(32);
    wheels_.reserve(4);
  }
  // Keys and on-screen steering buttons are all-or-nothing, so their steering eases in (full lock
  // after 1/keySteerRise s) and back (centred after 1/keySteerReturn s): a short tap makes a small
  // correction, a held key the full turn. Pressing the other way starts from the centre at once.
  // At walking pace (up to keySteerSlowKmh) they ease in at keySteerRiseSlow instead, blending to
  // keySteerRise by keySteerFastKmh: parking, a short tap has to turn the wheels usefully.
  // The stick, the on-screen wheel and tilt are analog and pass straight through.
  float keySteerRise = 2.5f;
  float keySteerRiseSlow = 7;
  float keySteerSlowKmh = 8;
  float keySteerFastKmh = 30;
  float keySteerReturn = 5;

  // Shown only with the scheme that uses them; the pedals under this object always show.
  Ref<GameObject> steerButtons;   // touch-screen buttons
  Ref<GameObject> steeringWheel;  // the steering-wheel scheme
  // What the engine key presses while it is shown and can be pressed (the dashboard's or a
  // stand-in engine button); with none, the key starts the engine itself.
  Ref<Button> engineButton;

  // Starts the player's engine at once (a button's listener).
  void StartPlayerEngine();

  void Start() override;
  void Update() override;
  void OnDisable() override;

  static void Describe(TypeBuilder<VehicleControls>& t) {
    t.Field("steerButtons", &VehicleControls::steerButtons).Field("steeringWheel", &VehicleControls::steeringWheel)
        .Field("engineButton", &VehicleControls::engineButton).Field("keySteerRise", &VehicleControls::keySteerRise)
        .Field("keySteerRiseSlow", &VehicleControls::keySteerRiseSlow)
        .Field("keySteerSlowKmh", &VehicleControls::keySteerSlowKmh).Field("keySteerFastKmh", &VehicleControls::keySteerFastKmh)
        .Field("keySteerReturn", &VehicleControls::keySteerReturn)
        .Method("StartPlayerEngine", &VehicleControls::StartPlayerEngine);
  }

 private:
  void ShowScheme();
  // `buttonSteer` gets the steering buttons (all-or-nothing), `steer` the wheel's turn.
  void ReadTouchControls(float& throttle, float& brake, float& handbrake, float& buttonSteer, float& steer);
  VehicleController* Vehicle() const;
  // Moves the eased key steering towards `target` (-1, 0 or 1) over `dt` seconds; returns it.
  float EaseKeySteer(float target, float dt, float kmh);
 public:
  // The rate keys and buttons ease the steering in at this speed (full lock per second).
  float KeySteerRiseAt(float kmh) const;
 private:
  bool released_ = true;  // the vehicle's inputs are let go
  float keySteer_ = 0;     // the eased steering of the keys and steering buttons, -1..1
  // The on-screen controls below this object, found once at start (they are fixed widgets).
  std::vector<Ref<DrivingButton>> buttons_;
  std::vector<Ref<SteeringWheelControl>> wheels_;
  class VehicleSceneManager* scene_ = nullptr;
  class VehicleSettings* settings_ = nullptr;
};

}  // namespace engine
