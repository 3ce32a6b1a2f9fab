// The bus's fuel tank in a level: fuel burns with the bus's speed while its engine runs, the
// gauge shows what is left, and an empty tank stops the engine and loses the level. At a quarter and
// at a tenth of the tank left it warns: the gauge blinks (from then on), the instruction bar says so
// for a few seconds and a sound plays. The tank holds
// the bus's only fuel: once found, the bus runs on it (its engine and the manager's gauge read it).
#pragma once

#include <vector>

#include "engine/core/reflection.h"
#include "engine/ui/widgets.h"
#include "engine/vehicle/vehicle_controller.h"

namespace game {

// A level's burn rate, authored beside the others so each level's route fits its tank.
struct LevelFuelRate {
  int Level = 0;  // the global level number
  float fuelConsumptionRate = 0.1f;

  static void Describe(engine::RecordBuilder<LevelFuelRate>& r) {
    r.Field("Level", &LevelFuelRate::Level).Field("fuelConsumptionRate", &LevelFuelRate::fuelConsumptionRate);
  }
};

class FuelHandler : public engine::FuelSupply {
 public:
  // Speed is in km/h, so a rate r burns 3.6 x r units per metre driven, at any speed.
  static constexpr float kFuelPerMetrePerRate = 3.6f;

  engine::Ref<engine::VehicleController> carController;  // found 1 s after the scene starts
  engine::Ref<engine::Image> fuelBar;  // the gauge: fill is the fuel left / 100
  float maxFuel = 100;
  float fuelConsumptionRate = 0.1f;  // per second per km/h; levels listed below use their own
  std::vector<LevelFuelRate> levelFuelRates;
  engine::Ref<engine::Text> instructionText;  // the bar the warning shows on
  engine::AssetPath warningSound;
  static constexpr float kLowShare = 0.25f, kVeryLowShare = 0.10f;
  static constexpr double kWarningSeconds = 5;

  void Start() override;
  void Update() override;
  void OnDestroy() override;
  // Adds fuel, up to the tank's capacity (a fuel stop fills it).
  void Refuel(float amount);

  float currentFuel() const { return currentFuel_; }
  // 0 none yet, 1 the quarter-tank warning given, 2 the tenth-of-a-tank one.
  int warningsGiven() const { return warned_; }
  float FuelLeft() const override { return currentFuel_; }
  void DrawFuel(float units) override;
  // The tank and the rate level `level` (global number) plays with.
  static float TankFor(int level) { return level == 2 || level == 5 ? 20.0f : 100.0f; }
  float RateFor(int level) const;

  static void Describe(engine::TypeBuilder<FuelHandler>& t) {
    t.Field("carController", &FuelHandler::carController)
        .Field("fuelBar", &FuelHandler::fuelBar)
        .Field("maxFuel", &FuelHandler::maxFuel)
        .Field("fuelConsumptionRate", &FuelHandler::fuelConsumptionRate)
        .Field("levelFuelRates", &FuelHandler::levelFuelRates)
        .Field("instructionText", &FuelHandler::instructionText)
        .Field("warningSound", &FuelHandler::warningSound)
        .Field("currentFuel", &FuelHandler::currentFuel_)
        .Method("Refuel", &FuelHandler::Refuel);
  }

 private:
  void SpawnPlayer();
  void LinkBus(engine::VehicleController* bus);
  void ConsumeFuel(float amount);
  void UpdateFuelBar();
  void Warn(int level);
  void Blink();

  float currentFuel_ = 0;
  engine::Ref<engine::VehicleController> linked_;  // the bus running on this tank
  int warned_ = 0;
  double warningUntil_ = -1;     // the instruction bar shows the warning until then
  std::string warningText_, replacedText_;
  engine::Color gaugeColour_{1, 1, 1, 1};
  bool gaugeColourKept_ = false;
};

// A marker the gameplay scene carries beside the fuel tank; it holds and does nothing.
class TrafficData : public engine::Component {
 public:
  static void Describe(engine::TypeBuilder<TrafficData>&) {}
};

}  // namespace game
