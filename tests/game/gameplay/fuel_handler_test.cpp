// The fuel tank: its size and gauge per level, the burn with speed while the engine runs, the
// empty tank that stops the engine and loses the level once, and refuelling.
#include "game/bus/fuel_handler.h"

#include "game/core/level_controller_link.h"
#include "tests/game/gameplay/cab_fixture.h"

namespace cab_test {
namespace {

using game::FuelHandler;

// Hears the relays the level controller would.
struct LossRecorder : game::ILevelController {
  void OnLevelCheck(int reasonIndex) override { reasons.push_back(reasonIndex); }
  void SetTimerPaused(bool) override {}
  std::vector<int> reasons;
};

class FuelTest : public CabTest {
 protected:
  void Start(int level, float rate = 0.1f) {
    gm().CurrentLevel = level;
    game::GameManager::SetLevelControllerLocator([this] { return &recorder_; });
    Load([this, rate](engine::World& w) {
      bus_ = &ManagerAndBus(w);
      engine::GameObject& gauge = Ui(w, "FuelGauge", nullptr);
      gauge_ = &gauge.AddComponent<engine::Image>();
      fuel_ = &w.CreateGameObject("Fuel").AddComponent<FuelHandler>();
      fuel_->fuelBar = gauge_;
      fuel_->fuelConsumptionRate = rate;
    });
  }
  void Drive(float kmh) {
    bus_->StartEngine();
    SetSpeed(*bus_, kmh);
  }

  LossRecorder recorder_;
  engine::VehicleController* bus_ = nullptr;
  engine::Image* gauge_ = nullptr;
  FuelHandler* fuel_ = nullptr;
};

TEST_F(FuelTest, TheTankAndGaugeAtTheStartOfEachLevel) {
  struct Case {
    int level;
    float tank;
    float gauge;
  };
  for (const Case c : {Case{2, 20, 0.2f}, Case{5, 20, 0.2f}, Case{3, 100, 1}, Case{22, 100, 1}, Case{45, 100, 1}}) {
    Start(c.level);
    EXPECT_EQ(fuel_->maxFuel, c.tank) << "level " << c.level;
    EXPECT_EQ(fuel_->currentFuel(), c.tank) << "level " << c.level;
    EXPECT_FLOAT_EQ(gauge_->fillAmount(), c.gauge) << "level " << c.level;
  }
}

TEST_F(FuelTest, FuelBurnsWithSpeedOnlyWhileTheEngineRunsOnceTheBusIsFound) {
  Start(3);
  Drive(40);
  RunFor(0.9);
  EXPECT_EQ(fuel_->currentFuel(), 100) << "the bus is found 1 s after the start";
  RunFor(0.2);
  ASSERT_EQ(fuel_->carController.Get(), bus_);
  const float before = fuel_->currentFuel();
  RunFor(1.0);
  EXPECT_NEAR(before - fuel_->currentFuel(), 4.0f, 0.1f) << "40 km/h x 0.1 for a second";
  EXPECT_NEAR(gauge_->fillAmount(), fuel_->currentFuel() / 100, 1e-6);

  SetSpeed(*bus_, 0);  // idling
  float now = fuel_->currentFuel();
  RunFor(2.0);
  EXPECT_EQ(fuel_->currentFuel(), now);
  SetSpeed(*bus_, 40);
  bus_->StopEngine();  // coasting with the engine off
  RunFor(2.0);
  EXPECT_EQ(fuel_->currentFuel(), now);
}

TEST_F(FuelTest, AnEmptyTankStopsTheEngineAndLosesTheLevelOnceWithReasonZero) {
  Start(3, 1000);  // a forced high rate: the first burning frame empties the tank
  RunFor(1.1);
  Drive(60);
  Frames(1);
  EXPECT_EQ(fuel_->currentFuel(), 0) << "exactly empty, never below";
  EXPECT_EQ(gauge_->fillAmount(), 0);
  EXPECT_FALSE(bus_->engineRunning);
  EXPECT_EQ(recorder_.reasons, std::vector<int>{0});
  EXPECT_EQ(gm().GameStatus, game::GameManager::kLoose);
  engine::LogCapture log;
  Drive(60);  // the player tries again
  EXPECT_FALSE(bus_->engineRunning) << "an empty tank does not start";
  Frames(30);
  EXPECT_EQ(recorder_.reasons.size(), 1u) << "the loss is reported once";
}

// Running low: at a quarter and at a tenth of the tank the bar says so for a while (then shows the
// instruction again), the gauge blinks, and each warning is given once until the tank is filled.
TEST_F(FuelTest, ALowTankWarnsAtAQuarterAndAtATenth) {
  Start(3, 0.05f);  // 40 km/h burns 2 units a second
  engine::Text* bar = nullptr;
  engine::World& w = world();
  bar = &MakeText(w, "Instruction", nullptr);
  bar->text = "Drive to the next stop.";
  fuel_->instructionText = bar;
  fuel_->warningSound = {"sounds/low_fuel.wav"};
  RunFor(1.1);
  Drive(40);
  const engine::Color normal = gauge_->color;
  RunFor(36);  // 100 -> 28
  EXPECT_EQ(fuel_->warningsGiven(), 0);
  EXPECT_EQ(bar->text, "Drive to the next stop.");
  RunFor(2);  // under 25
  EXPECT_EQ(fuel_->warningsGiven(), 1);
  EXPECT_NE(bar->text.find("Fuel low"), std::string::npos) << bar->text;
  bool blinked = false;
  for (int i = 0; i < 60; ++i) {
    Frames(1);
    blinked = blinked || !(gauge_->color == normal);
  }
  EXPECT_TRUE(blinked) << "the gauge blinks";
  SetSpeed(*bus_, 0);
  RunFor(6);
  EXPECT_EQ(bar->text, "Drive to the next stop.") << "the instruction is back";
  SetSpeed(*bus_, 40);
  RunFor(8);  // under 10
  EXPECT_EQ(fuel_->warningsGiven(), 2);
  EXPECT_NE(bar->text.find("Fuel very low"), std::string::npos) << bar->text;
  fuel_->Refuel(100);
  EXPECT_EQ(fuel_->warningsGiven(), 0) << "filled up, it warns again next time";
}

TEST_F(FuelTest, RefuelFillsUpToTheTankAndNeverBelowEmpty) {
  Start(2);
  fuel_->Refuel(-15);
  EXPECT_EQ(fuel_->currentFuel(), 5);
  fuel_->Refuel(50);
  EXPECT_EQ(fuel_->currentFuel(), 20) << "a 20-unit tank holds 20";
  EXPECT_FLOAT_EQ(gauge_->fillAmount(), 0.2f);
  fuel_->Refuel(-100);
  EXPECT_EQ(fuel_->currentFuel(), 0);
}

TEST_F(FuelTest, ALevelsOwnRateReplacesTheDefaultAndADecidedLevelBurnsNothing) {
  gm().CurrentLevel = 4;
  game::GameManager::SetLevelControllerLocator([this] { return &recorder_; });
  Load([this](engine::World& w) {
    bus_ = &ManagerAndBus(w);
    fuel_ = &w.CreateGameObject("Fuel").AddComponent<FuelHandler>();
    fuel_->levelFuelRates = {{3, 0.5f}, {4, 0.02f}};
  });
  EXPECT_FLOAT_EQ(fuel_->fuelConsumptionRate, 0.02f);
  FuelHandler authored;  // as the content check reads it, before any start
  authored.levelFuelRates = fuel_->levelFuelRates;
  EXPECT_FLOAT_EQ(authored.RateFor(3), 0.5f);
  EXPECT_FLOAT_EQ(authored.RateFor(9), 0.1f) << "unlisted levels keep the default";
  RunFor(1.1);
  Drive(50);
  RunFor(1.0);
  EXPECT_NEAR(100 - fuel_->currentFuel(), 1.0f, 0.05f);
  gm().Objectives = 0;  // the last stop served: the level is won
  const float won = fuel_->currentFuel();
  RunFor(1.0);
  EXPECT_EQ(fuel_->currentFuel(), won);
}

TEST_F(FuelTest, TheBusRunsOnTheTankAloneSoItsEngineAndBothGaugesReadOneAmount) {
  Start(2);  // a 20-unit tank; the bus on its own would carry 100
  auto& managerGauge = world().CreateGameObject("ManagerGauge").AddComponent<engine::Image>();
  game::GamePlayManager& manager = *game::GamePlayManager::gameplaymanager.Get();
  manager.FuelFill_Image = &managerGauge;
  EXPECT_EQ(bus_->Fuel(), 20) << "the tank is the bus's from the level's start";
  RunFor(1.1);
  Drive(40);
  RunFor(1.0);
  EXPECT_NEAR(bus_->Fuel(), 16, 0.1f);
  EXPECT_EQ(bus_->Fuel(), fuel_->currentFuel());
  EXPECT_NEAR(gauge_->fillAmount(), bus_->Fuel() / 100, 1e-6);

  // Near empty, the manager's own rule (below a fifth, the vehicle's fuel) shows the same fuel.
  SetSpeed(*bus_, 0);
  fuel_->Refuel(0.5f - fuel_->currentFuel());
  managerGauge.SetFillAmount(0.1f);
  manager.isFuelOn = true;
  Frames(1);
  EXPECT_NEAR(managerGauge.fillAmount(), 0.5f, 1e-5f) << "not the full gauge 100 units would show";

  // The burn that empties the tank leaves the bus nothing to start on, until it is refuelled.
  SetSpeed(*bus_, 40);
  RunFor(1.0);
  EXPECT_EQ(bus_->Fuel(), 0);
  EXPECT_EQ(recorder_.reasons, std::vector<int>{0});
  {
    engine::LogCapture log;
    bus_->StartEngine();
    EXPECT_FALSE(bus_->engineRunning);
    EXPECT_TRUE(log.Contains("the tank is empty"));
  }
  fuel_->Refuel(10);
  EXPECT_EQ(bus_->Fuel(), 10);
  bus_->StartEngine();
  EXPECT_TRUE(bus_->engineRunning);
}

}  // namespace
}  // namespace cab_test
