// The player's controls reaching the bus: keyboard, gamepad, on-screen pedals and steering
// (several fingers at once), the steering wheel, tilt, the scheme's widgets, the engine key, and
// nothing left pressed when the controls are hidden or the autopilot drives.
#include <gtest/gtest.h>

#include "engine/input/sdl_input.h"
#include "engine/vehicle/autopilot.h"
#include "engine/vehicle/vehicle_controls.h"
#include "engine/vehicle/vehicle_scene_manager.h"
#include "engine/vehicle/vehicle_settings.h"
#include "vehicle_test_support.h"

using namespace engine;

namespace {

class Controls : public engine::test::BusFixture {
 protected:
  void SetUp() override {
    BusFixture::SetUp();
    bus = &Spawn("city_bus");
    VehicleSceneManager::Of(world).RegisterPlayerVehicle(bus);
    GameObject& canvas = world.CreateGameObject("Canvas");
    canvas.AddComponent<Canvas>();
    root = &world.CreateGameObject("DrivingControls", &canvas);
    controls = &root->AddComponent<VehicleControls>();
    // Pedals bottom right, steering buttons bottom left, the wheel in the same place as the buttons.
    throttle = &Widget("Throttle", root, {1180, 560}, {120, 200}).AddComponent<DrivingButton>();
    throttle->role = DrivingRole::Throttle;
    brake = &Widget("Brake", root, {1040, 600}, {120, 120}).AddComponent<DrivingButton>();
    brake->role = DrivingRole::Brake;
    GameObject& buttons = world.CreateGameObject("SteerButtons", root);
    Widget("Left", &buttons, {100, 600}, {140, 140}).AddComponent<DrivingButton>().role = DrivingRole::SteerLeft;
    Widget("Right", &buttons, {260, 600}, {140, 140}).AddComponent<DrivingButton>().role = DrivingRole::SteerRight;
    GameObject& wheel = Widget("SteeringWheel", root, {180, 560}, {240, 240});
    wheelControl = &wheel.AddComponent<SteeringWheelControl>();
    Widget("Knob", &wheel, {0, 0}, {30, 30});
    controls->steerButtons = &buttons;
    controls->steeringWheel = &wheel;
    Steps(1);
  }

  // A rect centred at `centre` (canvas pixels from the top left).
  GameObject& Widget(const std::string& name, GameObject* parent, glm::vec2 centre, glm::vec2 size) {
    GameObject& g = world.CreateGameObject(name, parent);
    auto& rt = g.AddComponent<RectTransform>();
    rt.anchorMin = rt.anchorMax = parent->GetComponent<RectTransform>() ? glm::vec2(0.5f) : glm::vec2(0);
    rt.anchoredPosition = centre;
    rt.sizeDelta = size;
    g.AddComponent<Image>();
    return g;
  }

  static Touch Finger(int id, glm::vec2 at, Touch::Phase phase = Touch::Phase::Stationary) { return {id, at, phase}; }

  VehicleController* bus = nullptr;
  GameObject* root = nullptr;
  VehicleControls* controls = nullptr;
  DrivingButton* throttle = nullptr;
  DrivingButton* brake = nullptr;
  SteeringWheelControl* wheelControl = nullptr;
};

TEST_F(Controls, TheKeyboardDrivesTheBusOnceItsEngineIsStartedWithE) {
  Input& in = world.input();
  in.QueueKey("Up", true);
  Seconds(1);
  EXPECT_FLOAT_EQ(bus->throttleInput, 1);
  EXPECT_LT(bus->speed, 0.1f) << "the engine is off";
  in.QueueKey("E", true);
  Steps(1);
  in.QueueKey("E", false);
  EXPECT_TRUE(bus->engineRunning);
  Seconds(3);
  EXPECT_GT(bus->speed, 10);
  in.QueueKey("Up", false);
  in.QueueKey("Right", true);
  in.QueueKey("S", true);  // WASD too
  in.QueueKey("Space", true);
  Steps(1);
  EXPECT_EQ(bus->throttleInput, 0);
  EXPECT_EQ(bus->brakeInput, 1);
  EXPECT_EQ(bus->handbrakeInput, 1);
  EXPECT_GT(bus->steerInput, 0);
  Seconds(0.5);
  EXPECT_EQ(bus->steerInput, 1);
}

// A key is all-or-nothing: its steering eases in and out, so a tap at speed is a small correction
// rather than a swerve, while a held key still reaches full lock; at walking pace a tap turns the
// wheels usefully. The other key starts from the centre, and the stick is not slowed.
TEST_F(Controls, KeySteeringEasesInAndOutAndAStickIsNotSlowed) {
  Input& in = world.input();
  const double dt = world.time().fixedDeltaTime;
  in.QueueKey("Right", true);
  Seconds(0.1);
  EXPECT_GT(bus->steerInput, 0.6f) << "standing, a tenth of a second is most of the lock";
  Seconds(0.1);
  EXPECT_EQ(bus->steerInput, 1) << "standing, held for 0.2 s: full lock";
  in.QueueKey("Right", false);
  Seconds(0.3);
  ASSERT_EQ(bus->steerInput, 0);

  // At speed: a tenth of a second is a small correction, full lock after 0.4 s.
  bus->StartEngine();
  in.QueueKey("Up", true);
  for (int i = 0; i < 1500 && bus->speed < 32; ++i) Steps(1);
  in.QueueKey("Up", false);
  ASSERT_GE(bus->speed, 30);
  in.QueueKey("Right", true);
  Seconds(0.1);
  const float tap = bus->steerInput;
  EXPECT_GT(tap, 0.15f);
  EXPECT_LT(tap, 0.4f) << "a tenth of a second is a small correction";
  Seconds(0.3);
  EXPECT_EQ(bus->steerInput, 1) << "held for 0.4 s: full lock";
  in.QueueKey("Right", false);
  Steps(1);
  EXPECT_LT(bus->steerInput, 1);
  EXPECT_GT(bus->steerInput, 0);
  Seconds(0.2);
  EXPECT_EQ(bus->steerInput, 0) << "let go, it is centred after 0.2 s";

  in.QueueKey("D", true);
  Seconds(0.4);
  ASSERT_EQ(bus->steerInput, 1);
  in.QueueKey("D", false);
  in.QueueKey("A", true);
  Steps(1);
  EXPECT_NEAR(bus->steerInput, -controls->KeySteerRiseAt(bus->speed) * dt, 1e-3) << "the other way starts from the centre";
  in.QueueKey("A", false);
  Seconds(0.3);
  ASSERT_EQ(bus->steerInput, 0);

  in.SetGamepadAxis("Horizontal", 0.8f);
  Steps(1);
  EXPECT_FLOAT_EQ(bus->steerInput, 0.8f);
}

TEST_F(Controls, TheEngineKeyPressesTheEngineButtonWhileItIsShown) {
  GameObject& b = world.CreateGameObject("EngineButton", root);
  auto& button = b.AddComponent<Button>();
  int clicks = 0;
  button.onClick.AddListener([&] {
    ++clicks;
    controls->StartPlayerEngine();
    b.SetActive(false);  // the button hides itself, as the dashboard's does
  });
  controls->engineButton = &button;
  world.input().QueueKey("E", true);
  Steps(1);
  world.input().QueueKey("E", false);
  Steps(1);
  EXPECT_EQ(clicks, 1);
  EXPECT_TRUE(bus->engineRunning);
  bus->StopEngine();  // a stop switches it off; the button stays hidden
  world.input().QueueKey("GamepadY", true);
  Steps(1);
  EXPECT_EQ(clicks, 1);
  EXPECT_TRUE(bus->engineRunning) << "with no button shown the key starts the engine itself";
}

TEST_F(Controls, AGamepadsTriggersAndStickDrive) {
  Input& in = world.input();
  in.SetGamepadAxis(kAxisRightTrigger, 0.6f);
  in.SetGamepadAxis("Horizontal", -0.4f);
  Steps(1);
  EXPECT_FLOAT_EQ(bus->throttleInput, 0.6f);
  EXPECT_FLOAT_EQ(bus->steerInput, -0.4f);
  in.SetGamepadAxis(kAxisRightTrigger, 0);
  in.SetGamepadAxis(kAxisLeftTrigger, 1);
  Steps(1);
  EXPECT_FLOAT_EQ(bus->brakeInput, 1);
}

TEST_F(Controls, TwoFingersHoldAPedalAndASteeringButtonAtOnce) {
  Input& in = world.input();
  in.SetTouches({Finger(0, {1180, 560}, Touch::Phase::Began), Finger(1, {260, 600}, Touch::Phase::Began)});
  Steps(1);
  EXPECT_TRUE(throttle->held());
  EXPECT_EQ(bus->throttleInput, 1);
  EXPECT_GT(bus->steerInput, 0);  // a steering button eases in like a key
  Seconds(0.5);
  EXPECT_EQ(bus->steerInput, 1);
  in.SetTouches({});
  in.QueueMouseButton(0, true, {1040, 600});  // the pointer on the brake
  Steps(1);
  EXPECT_FALSE(throttle->held());
  EXPECT_EQ(bus->brakeInput, 1);
  Seconds(0.2);
  EXPECT_EQ(bus->steerInput, 0);
}

TEST_F(Controls, TheSchemeShowsItsWidgetsAndTheSteeringWheelTurnsAndComesBack) {
  auto& settings = VehicleSettings::Of(world);
  Steps(1);
  EXPECT_TRUE(controls->steerButtons->activeSelf());
  EXPECT_FALSE(controls->steeringWheel->activeSelf());
  EXPECT_FALSE(settings.SetMobileController(5)) << "not a scheme: unchanged";
  EXPECT_EQ(settings.mobileController, MobileController::TouchScreen);
  ASSERT_TRUE(settings.SetMobileController(2));
  Steps(1);
  EXPECT_FALSE(controls->steerButtons->activeSelf());
  EXPECT_TRUE(controls->steeringWheel->activeSelf());

  // A finger lands at the top of the wheel and drags a quarter turn clockwise.
  Input& in = world.input();
  in.SetTouches({Finger(3, {180, 460}, Touch::Phase::Began)});
  Steps(1);
  for (int deg = 10; deg <= 90; deg += 10) {
    const float a = glm::radians(float(deg));
    in.SetTouches({Finger(3, {180 + 100 * std::sin(a), 560 - 100 * std::cos(a)}, Touch::Phase::Moved)});
    Steps(1);
  }
  EXPECT_NEAR(wheelControl->angle(), 90, 0.5f);
  EXPECT_NEAR(bus->steerInput, 0.5f, 0.01f);
  const glm::vec2 knob = wheelControl->gameObject().FindChild("Knob")->GetComponent<RectTransform>()->anchoredPosition;
  EXPECT_GT(knob.x, 80) << "the knob has gone round to the right";
  in.SetTouches({});
  Seconds(1);
  EXPECT_EQ(wheelControl->angle(), 0) << "let go, it turns back";

  ASSERT_TRUE(settings.SetMobileController(1));
  Steps(1);
  EXPECT_FALSE(controls->steerButtons->activeSelf());
  EXPECT_FALSE(controls->steeringWheel->activeSelf());
  in.SetAcceleration({0.3f, 0, -0.95f});  // tilted right
  Steps(1);
  EXPECT_NEAR(bus->steerInput, (0.3f - 0.05f) / 0.45f, 1e-4f);
  in.SetAcceleration({-0.02f, 0, -1});  // inside the dead zone
  Steps(1);
  EXPECT_EQ(bus->steerInput, 0);
}

TEST_F(Controls, HiddenControlsAndTheAutopilotLeaveNothingPressed) {
  world.input().QueueKey("Up", true);
  world.input().QueueKey("Left", true);
  Steps(1);
  ASSERT_EQ(bus->throttleInput, 1);
  root->SetActive(false);
  EXPECT_EQ(bus->throttleInput, 0);
  EXPECT_EQ(bus->steerInput, 0);
  root->SetActive(true);
  Steps(1);
  EXPECT_EQ(bus->throttleInput, 1);
  auto& pilot = bus->gameObject().AddComponent<Autopilot>();  // nowhere to go: it holds the bus
  Steps(2);
  EXPECT_EQ(bus->throttleInput, 0) << "the autopilot has the pedals";
  pilot.SetEnabled(false);
  Steps(1);
  EXPECT_EQ(bus->throttleInput, 1);
}

}  // namespace
