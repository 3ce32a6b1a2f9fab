// The vehicle state as scenes and the dashboard use it: authored fields survive a copy, buttons and
// sliders reach the engine switch and the clamped inputs.
#include <gtest/gtest.h>

#include "engine/core/world.h"
#include "engine/ui/widgets.h"
#include "engine/vehicle/vehicle_controller.h"

using namespace engine;

namespace {

struct Vehicle : ::testing::Test {
  void SetUp() override {
    RegisterUiTypes();
    RegisterVehicleTypes();
  }
  World world;
};

TEST_F(Vehicle, ASpawnedCopyKeepsTheAuthoredValuesButNotTheDrivingState) {
  auto& bus = world.CreateGameObject("Bus");
  auto& v = bus.AddComponent<VehicleController>();
  v.maximumSpeed = 80;
  v.fuelTank = 35;
  v.StartEngine();
  v.speed = 42;  // run-time state: a fresh copy starts from rest

  GameObject* copy = world.Instantiate(bus, {5, 0, 9}, glm::quat(1, 0, 0, 0));
  auto* c = copy->GetComponent<VehicleController>();
  ASSERT_NE(c, nullptr);
  EXPECT_EQ(c->maximumSpeed, 80);
  EXPECT_EQ(c->fuelTank, 35);
  EXPECT_TRUE(c->engineRunning);
  EXPECT_EQ(c->speed, 0);
}

TEST_F(Vehicle, ControlsReachTheEngineAndTheClampedInputs) {
  auto& bus = world.CreateGameObject("Bus");
  auto& v = bus.AddComponent<VehicleController>();
  auto& ui = world.CreateGameObject("Ui");
  auto& engineBtn = ui.AddComponent<Button>();
  engineBtn.onClick.persistent.push_back({v.Id(), "StartEngine", nullptr});
  auto& brake = ui.AddComponent<Slider>();
  brake.minValue = -1;
  brake.maxValue = 2;
  brake.onValueChanged.persistent.push_back({v.Id(), "SetBrakeInput", nullptr});

  engineBtn.Click();
  EXPECT_TRUE(v.engineRunning);
  brake.SetValue(1.7f);
  EXPECT_EQ(v.brakeInput, 1.0f);
  brake.SetValue(-0.5f);
  EXPECT_EQ(v.brakeInput, 0.0f);
  v.SetHandbrakeInput(0.6f);
  EXPECT_FLOAT_EQ(v.handbrakeInput, 0.6f);
  v.StopEngine();
  EXPECT_FALSE(v.engineRunning);
}

}  // namespace
