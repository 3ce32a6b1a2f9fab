// VehicleControls: every way the player drives, merged into the vehicle's four inputs.
#include "engine/vehicle/vehicle_controls.h"

#include <algorithm>
#include <cmath>

#include "engine/core/game_object.h"
#include "engine/core/world.h"
#include "engine/input/sdl_input.h"  // the gamepad axis names (no SDL in the header)
#include "engine/ui/widgets.h"
#include "engine/vehicle/autopilot.h"
#include "engine/vehicle/vehicle_controller.h"
#include "engine/vehicle/vehicle_scene_manager.h"
#include "engine/vehicle/vehicle_settings.h"

namespace engine {

VehicleSettings& VehicleSettings::Of(World& world) {
  return world.context().Get<VehicleSettings>();
}

// Only 0 to 2 pass the check, so the cast cannot store a value outside the three schemes; a
// refused value leaves the current scheme in place.
bool VehicleSettings::SetMobileController(int value) {
  if (value < 0 || value > 2) return false;
  mobileController = MobileController(value);
  return true;
}

namespace {

struct Pointer {
  int id;  // -1 the mouse, else a finger
  glm::vec2 at;  // canvas space
  // True only in the frame the press starts, which is what a free steering wheel needs to be
  // grabbed.
  bool began;
};

// Everything pressing the screen now: the held mouse and every finger still down.
int Pointers(const Input& in, std::array<Pointer, 11>& out) {
  const glm::vec2 screen = in.ScreenSize();
  const float scale = Canvas::Scale(screen);
  int n = 0;
  if (in.GetMouseButton(0)) out[size_t(n++)] = {-1, in.MousePosition() / scale, in.GetMouseButtonDown(0)};
  for (const Touch& t : in.Touches()) {
    if (n == int(out.size())) break;
    // A finger lifted this frame no longer presses, so its button or wheel lets go at once.
    if (t.phase == Touch::Phase::Ended) continue;
    out[size_t(n++)] = {t.fingerId, t.position / scale, t.phase == Touch::Phase::Began};
  }
  return n;
}

// Brings a difference of two angles into -180..180. A finger passing the bottom of the wheel goes
// from 179 to -179 degrees: the raw -358 becomes a turn of +2.
float WrapDegrees(float d) {
  while (d > 180) d -= 360;
  while (d < -180) d += 360;
  return d;
}

}  // namespace

// Works before Start too, when scene_ is still null, by looking the manager up. The result can be
// null, so callers check it.
VehicleController* VehicleControls::Vehicle() const {
  return (scene_ ? *scene_ : VehicleSceneManager::Of(world())).activePlayerVehicle();
}

void VehicleControls::StartPlayerEngine() {
  if (VehicleController* v = Vehicle()) v->StartEngine(true);
}

void VehicleControls::Start() {
  scene_ = &VehicleSceneManager::Of(world());
  settings_ = &VehicleSettings::Of(world());
  buttons_.clear();
  wheels_.clear();
  // Walked in place: the controls start at the intro's hand-over, in play.
  gameObject().ForEachComponentInChildren<DrivingButton>(true, [&](DrivingButton* b) { buttons_.emplace_back(b); });
  gameObject().ForEachComponentInChildren<SteeringWheelControl>(true, [&](SteeringWheelControl* w) { wheels_.emplace_back(w); });
}

// Switches the objects only on a change of state. Under the gyro scheme neither matches, so both
// are hidden.
void VehicleControls::ShowScheme() {
  const MobileController scheme = settings_->mobileController;
  if (GameObject* g = steerButtons.Get(); g && g->activeSelf() != (scheme == MobileController::TouchScreen))
    g->SetActive(scheme == MobileController::TouchScreen);
  if (GameObject* g = steeringWheel.Get(); g && g->activeSelf() != (scheme == MobileController::SteeringWheel))
    g->SetActive(scheme == MobileController::SteeringWheel);
}

// Only held buttons write the pedals, and steering is added up, so the caller must pass in zeros.
// Buttons and wheel steer separately because the buttons are eased like keys, while the wheel
// counts directly.
void VehicleControls::ReadTouchControls(float& throttle, float& brake, float& handbrake, float& buttonSteer,
                                        float& steer) {
  const Input& in = world().input();
  std::array<Pointer, 11> pointers;
  const int n = Pointers(in, pointers);
  const glm::vec2 layout = Canvas::LayoutSize(in.ScreenSize());
  for (const auto& ref : buttons_) {
    DrivingButton* b = ref.Get();
    if (!b) continue;
    // Cleared before the active check, so a button hidden under a finger does not stay held.
    b->held_ = false;
    if (!b->isActiveAndEnabled() || n == 0) continue;
    const UiRect r = RectOf(b->gameObject(), layout);
    // The press need not have begun here: a finger sliding onto a button holds it.
    for (int i = 0; i < n; ++i) b->held_ = b->held_ || r.Contains(pointers[size_t(i)].at);
    if (!b->held_) continue;
    switch (b->role) {
      case DrivingRole::Throttle: throttle = 1; break;
      case DrivingRole::Brake: brake = 1; break;
      case DrivingRole::Handbrake: handbrake = 1; break;
      case DrivingRole::SteerLeft: buttonSteer -= 1; break;
      case DrivingRole::SteerRight: buttonSteer += 1; break;
    }
  }
  const float dt = float(time().deltaTime);
  for (const auto& ref : wheels_) {
    SteeringWheelControl* w = ref.Get();
    if (!w || !w->isActiveAndEnabled()) continue;
    const UiRect r = RectOf(w->gameObject(), layout);
    const glm::vec2 centre = r.center();
    // Clockwise from the top, in canvas space (y down).
    auto angleOf = [&](glm::vec2 p) { return glm::degrees(std::atan2(p.x - centre.x, centre.y - p.y)); };
    const Pointer* hand = nullptr;
    for (int i = 0; i < n && !hand; ++i) {
      const Pointer& p = pointers[size_t(i)];
      // A grabbed wheel follows its own pointer even outside its rectangle; a free one takes only
      // a fresh press inside it, so a finger sliding across does not seize it.
      if (w->grabbed_ ? p.id == w->hand_ : p.began && r.Contains(p.at)) hand = &p;
    }
    // The grab only records the pointer's angle, so the wheel does not jump to where it was
    // touched.
    if (hand && !w->grabbed_) {
      w->grabbed_ = true;
      w->hand_ = hand->id;
      w->lastPointerAngle_ = angleOf(hand->at);
    } else if (hand) {
      const float a = angleOf(hand->at);
      // Adding up the small turns of each frame lets the wheel go past half a turn, up to maxAngle
      // either way.
      w->angle_ = std::clamp(w->angle_ + WrapDegrees(a - w->lastPointerAngle_), -w->maxAngle, w->maxAngle);
      w->lastPointerAngle_ = a;
    } else {
      w->grabbed_ = false;  // let go: it turns back
      const float back = w->returnSpeed * dt;
      // The last step lands on zero instead of swinging past it: with 6 degrees a frame, 10 goes
      // to 4, then to 0.
      w->angle_ = std::abs(w->angle_) <= back ? 0 : w->angle_ - std::copysign(back, w->angle_);
    }
    if (GameObject* knob = w->gameObject().FindChild("Knob"))
      if (auto* rt = knob->GetComponent<RectTransform>()) {
        const float radius = std::min(r.size.x, r.size.y) * 0.38f;
        const float rad = glm::radians(w->angle_);
        rt->anchoredPosition = {std::sin(rad) * radius, -std::cos(rad) * radius};
      }
    // Added whether or not a hand holds it, so the wheel still has its say while turning back.
    steer += w->Steer();
  }
}

// Blends linearly between the two rates and holds them outside the speed range. With slow at 10
// and fast at 50 km/h, 30 km/h gives the midpoint. The floor on the span avoids a division by zero
// when both speeds are equal.
float VehicleControls::KeySteerRiseAt(float kmh) const {
  const float span = std::max(keySteerFastKmh - keySteerSlowKmh, 1e-3f);
  const float t = std::clamp((kmh - keySteerSlowKmh) / span, 0.0f, 1.0f);
  return keySteerRiseSlow + (keySteerRise - keySteerRiseSlow) * t;
}

float VehicleControls::EaseKeySteer(float target, float dt, float kmh) {
  if (target * keySteer_ < 0) keySteer_ = 0;  // the other way: from the centre at once
  // Growing steer uses the speed-dependent rate; easing off, or back to a target of 0, uses
  // keySteerReturn.
  const bool outwards = std::fabs(target) > std::fabs(keySteer_);
  const float rate = outwards ? KeySteerRiseAt(kmh) : keySteerReturn;
  // A step of 2 covers the whole range from -1 to 1. At a rate of 2 and a dt of 0.1, a steer of
  // 0.5 heading for 1 becomes 0.7.
  const float step = rate > 0 ? rate * dt : 2.0f;  // no rate: it follows at once
  keySteer_ += std::clamp(target - keySteer_, -step, step);
  return keySteer_;
}

void VehicleControls::Update() {
  ShowScheme();
  VehicleController* v = Vehicle();
  if (!v) return;
  const Input& in = world().input();

  // The engine key does what the engine button does; without one shown, it starts the engine.
  if (in.GetKeyDown("E") || in.GetKeyDown("GamepadY")) {
    Button* b = engineButton.Get();
    if (b && b->CanClick() && b->gameObject().activeInHierarchy()) b->Click();
    else if (!v->engineRunning) v->StartEngine(true);
  }

  // Checked after the engine key, which therefore still works while the autopilot drives.
  const Autopilot* pilot = v->GetComponent<Autopilot>();
  if (pilot && pilot->isActiveAndEnabled()) {
    released_ = true;  // the autopilot has the pedals
    keySteer_ = 0;
    return;
  }

  const float vertical = in.GetAxis("Vertical");
  // One axis serves both pedals: -0.6 gives no throttle and 0.6 brake, unless a trigger asks for
  // more.
  float throttle = std::max({vertical, in.GetAxis(kAxisRightTrigger), 0.0f});
  float brake = std::max({-vertical, in.GetAxis(kAxisLeftTrigger), 0.0f});
  float handbrake = in.GetKey("Space") || in.GetKey("GamepadA") ? 1.0f : 0.0f;
  // The stick counts where it is pushed further than the keys (GetAxis takes the larger of the two).
  const float keys = float(in.GetKey("Right") || in.GetKey("D")) - float(in.GetKey("Left") || in.GetKey("A"));
  const float axis = in.GetAxis("Horizontal");
  // A held key also shows in the axis; dropping it here leaves it to EaseKeySteer alone, or it
  // would steer at once and count twice.
  float steer = std::fabs(axis) > std::fabs(keys) ? axis : 0.0f;
  float touchThrottle = 0, touchBrake = 0, touchHandbrake = 0, buttonSteer = 0, touchSteer = 0;
  ReadTouchControls(touchThrottle, touchBrake, touchHandbrake, buttonSteer, touchSteer);
  throttle = std::max(throttle, touchThrottle);
  brake = std::max(brake, touchBrake);
  handbrake = std::max(handbrake, touchHandbrake);
  steer += touchSteer + EaseKeySteer(std::clamp(keys + buttonSteer, -1.0f, 1.0f), float(time().deltaTime), v->speed);
  const VehicleSettings& settings = *settings_;
  if (settings.mobileController == MobileController::Gyro && in.HasTiltSensor()) {
    // Sideways tilt of a phone held in landscape, as its accelerometer reports it.
    const float x = in.Acceleration().x;
    // Measured from the edge of the dead zone, so steering grows from zero without a jump. With a
    // dead zone of 0.05 and full lock at 0.45, a tilt of 0.25 gives half lock.
    const float span = std::max(settings.tiltFullLock - settings.tiltDeadZone, 1e-3f);
    if (std::abs(x) > settings.tiltDeadZone) steer += std::copysign((std::abs(x) - settings.tiltDeadZone) / span, x);
  }
  v->SetThrottleInput(throttle);
  v->SetBrakeInput(brake);
  v->SetHandbrakeInput(handbrake);
  // The sources can add up to more than full lock; the setter clamps the sum to -1..1.
  v->SetSteerInput(steer);
  // The vehicle now holds inputs written here, which OnDisable has to release.
  released_ = false;
}

void VehicleControls::OnDisable() {
  // Hidden at a stop: nothing stays pressed.
  if (VehicleController* v = Vehicle(); v && !released_) {
    // The autopilot may have come on since the last Update; its inputs are left alone.
    const Autopilot* pilot = v->GetComponent<Autopilot>();
    if (!pilot || !pilot->isActiveAndEnabled()) v->ReleaseInputs();
  }
  released_ = true;
  keySteer_ = 0;
  for (const auto& ref : wheels_)
    if (SteeringWheelControl* w = ref.Get()) {
      // Update no longer turns the wheel back while disabled, so it is centred here and does not
      // come back still turned.
      w->angle_ = 0;
      w->grabbed_ = false;
    }
  for (const auto& ref : buttons_)
    if (DrivingButton* b = ref.Get()) b->held_ = false;
}

}  // namespace engine
