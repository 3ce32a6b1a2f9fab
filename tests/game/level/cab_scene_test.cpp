// The cab in the real gameplay scene: the dashboard's buttons by pointer and key, the tank per
// level and its loss, the settings applied at the start and kept through pause, the camera views
// against the bus's own rig, and the content check of routes against tanks.
#include "engine/physics/physics_world.h"
#include "engine/vehicle/vehicle_camera.h"
#include "engine/vehicle/vehicle_settings.h"
#include "game/bus/bus_handler.h"
#include "game/bus/fuel_handler.h"
#include "game/cab/gameplay_ui_handler.h"
#include "game/stops/passengers_trigger_handler.h"
#include "game/level/checks/fuel_route_check.h"
#include "level_test_support.h"
#include "tests/game/gameplay/speed_hold.h"

namespace {

using namespace level_test;

// Reaches the cab's parts through the live scene. The accessors look their object up on each call
// instead of keeping it, because loading a level replaces the scene; they dereference without a
// check, so a level must be playing first.
class CabSceneTest : public LevelTest {
 protected:
  game::GamePlayManager& manager() { return *game::GamePlayManager::gameplaymanager; }
  engine::VehicleController& bus() { return *manager().CurrentPlayerBus; }
  game::FuelHandler& tank() { return *world().FindObjectOfType<game::FuelHandler>(); }
  game::GamePlayUIHandler& dash() { return *manager().gameplayUIHandler; }
  float Gauge() { return At("Dashboard/FuelGauge/Back/Fill")->GetComponent<engine::Image>()->fillAmount(); }
  // Holds the reading a test gives the speedometer, written after every physics step as the
  // vehicle's own step would (the bus stands, so its body alone would read 0 km/h).
  void SetSpeed(engine::VehicleController& bus, float kmh) { hold_.Set(world(), bus, kmh); }
  // The hold writes to a bus in this world, so it is released before the base class tears down.
  void TearDown() override {
    hold_.Release(world());
    LevelTest::TearDown();
  }
  cab_test::SpeedHold hold_;
  // A press lasts one frame and the release gets a frame of its own, so two taps of the same key
  // in a row count as two presses.
  void Tap(const char* key) {
    world().input().QueueKey(key, true);
    Frames(1);
    world().input().QueueKey(key, false);
    Frames(1);
  }
};

TEST_F(CabSceneTest, TheTankStartsFullForEachLevelAndTheGaugeShowsItOverAHundred) {
  // The gauge is the tank over 100: a full tank of 20 in level 2 reads 0.2, one of 100 in level 1
  // reads 1.
  for (auto [level, gauge] : {std::pair{1, 1.0f}, std::pair{2, 0.2f}, std::pair{5, 0.2f}, std::pair{21, 1.0f}}) {
    Play(level);
    Frames(2);
    EXPECT_FLOAT_EQ(Gauge(), gauge) << "level " << level;
    EXPECT_FLOAT_EQ(tank().fuelConsumptionRate, tank().RateFor(level)) << "level " << level;
    ASSERT_TRUE(world().LoadSceneNow("MainMenu"));
  }
}

TEST_F(CabSceneTest, TheEngineButtonByPointerStartsTheBusAndTheFuelBurnsWhileItMoves) {
  Play(1);
  RunFor(2.5);
  EXPECT_FALSE(bus().engineRunning);
  Click("Dashboard/StartOrKillEngine_Btn");
  EXPECT_TRUE(bus().engineRunning);
  EXPECT_TRUE(manager().isFuelOn);
  Frames(1);
  EXPECT_FALSE(Active("Dashboard/StartOrKillEngine_Btn"));
  SetSpeed(bus(), 36);  // 10 m/s: ten seconds are 100 m
  RunFor(10);
  // The burn goes by distance, so the expected loss is this figure times the 100 m driven.
  const float perMetre = game::FuelHandler::kFuelPerMetrePerRate * tank().RateFor(1);
  EXPECT_NEAR(100 - tank().currentFuel(), 100 * perMetre, 0.3f);
  EXPECT_NEAR(Gauge(), tank().currentFuel() / 100, 1e-5) << "the manager's own rule leaves the tank's gauge alone";
}

TEST_F(CabSceneTest, AForcedHighRateEmptiesTheTankAndLosesTheLevelOnceWithReasonZero) {
  auto& c = PlayPatched(1, [](Json& doc) {
    // Without a table the tank falls back to its plain rate, which the test then replaces by its
    // own figure.
    for (auto& o : doc["objects"])
      if (o.value("name", "") == "FuelTank") o["components"][0]["levelFuelRates"] = Json::array();
  });
  RunFor(1.5);
  // 40 km/h is about 11.1 m/s, or 0.19 m in a frame of 1/60 s. At 3.6 units per metre per unit of
  // rate, a rate of 500 takes some 333 units from a tank of 100.
  tank().fuelConsumptionRate = 500;  // one frame at 40 km/h burns more than the tank holds
  Click("Dashboard/StartOrKillEngine_Btn");
  SetSpeed(bus(), 40);
  Frames(1);
  EXPECT_EQ(tank().currentFuel(), 0);
  EXPECT_FALSE(bus().engineRunning);
  EXPECT_EQ(gm().GameStatus, game::GameManager::kLoose);
  // The bus is still held at 40, so a restart on the empty tank is the case that could report the
  // loss a second time.
  bus().StartEngine();
  RunFor(c.GameLooseDelay + 0.5);
  EXPECT_TRUE(Active("Canvas/LevelFailed"));
  EXPECT_EQ(log_.CountContaining("Level 1 lost"), 1) << "the loss is reported once";
}

TEST_F(CabSceneTest, KeysPressTheDashboardButtonsTheyAreWrittenOn) {
  Play(1);
  RunFor(2.5);
  Tap("E");
  EXPECT_TRUE(bus().engineRunning);
  Tap("Z");
  EXPECT_TRUE(dash().isLeftindicatorOn);
  EXPECT_EQ(TextAt("Dashboard/LeftIndicator_Btn/State"), "ON");
  Tap("L");
  EXPECT_EQ(TextAt("Dashboard/HeadLight_Btn/State"), "LOW");
  Tap("C");
  EXPECT_FALSE(dash().isCruiseOn) << "greyed at rest: the key does nothing either";
  SetSpeed(bus(), 63);
  // One frame with the speed in place lets the dashboard enable the button before the key is tried
  // again.
  Frames(1);
  Tap("C");
  EXPECT_TRUE(dash().isCruiseOn);
  // Cruise works through the top speed: the limit becomes the 63 the bus was doing when it was
  // switched on.
  EXPECT_EQ(bus().maximumSpeed, 63);
  EXPECT_EQ(TextAt("Dashboard/Cruise_Btn/State"), "ON");
  Tap("V");
  EXPECT_EQ(manager().cameraSwitchCount, 1);
}

TEST_F(CabSceneTest, AParkInTheCabViewShowsTheExteriorAgain) {
  Play(1);
  RunFor(2.5);
  game::BusHandler& rig = *manager().PlayerBusRig();
  Click("Dashboard/Camera_Btn");
  EXPECT_EQ(manager().Vehicle_Camera->cameraMode, engine::CameraMode::FirstPerson);
  EXPECT_TRUE(rig.Bus_Interior->activeSelf());
  EXPECT_FALSE(rig.Bus_Exterior->activeSelf());
  game::PassengersTriggerHandler& stop = *manager().passengertriggerhandler;
  // The trigger is told of each tagged wheel directly, without driving in. No frame follows, so
  // the change of view and the engine's stop must come within these calls.
  for (const char* tag : game::PassengersTriggerHandler::kWheelTags)
    for (auto* go : world().FindGameObjectsWithTag(tag)) stop.WheelEntered(*go);
  ASSERT_TRUE(stop.isEnter);
  EXPECT_FALSE(rig.Bus_Interior->activeSelf());
  EXPECT_TRUE(rig.Bus_Exterior->activeSelf());
  EXPECT_EQ(manager().Vehicle_Camera->cameraMode, engine::CameraMode::ThirdPerson);
  EXPECT_TRUE(Active("Dashboard/StartOrKillEngine_Btn"));
  EXPECT_FALSE(bus().engineRunning);
}

TEST_F(CabSceneTest, SettingsFromAFreshSaveHoldAtTheStartAndMusicOffSurvivesPauseAndResume) {
  auto& c = Play(1);
  Frames(2);
  EXPECT_EQ(TextAt("Dashboard/Settings/SettingsMenu/SoundsState_Text"), "TURN ON");
  EXPECT_EQ(TextAt("Dashboard/Settings/SettingsMenu/QualityState_Text"), "MEDIUM");
  EXPECT_EQ(TextAt("Dashboard/Settings/SettingsMenu/ControlsState_Text"), "BUTTONS");
  EXPECT_EQ(engine::VehicleSettings::Of(world()).mobileController, engine::MobileController::TouchScreen);
  Click("Dashboard/Settings_Btn");
  Click("Dashboard/Settings/SettingsMenu/MusicsRight_Btn");
  EXPECT_TRUE(engine::AudioListener::Paused());
  // Resuming normally lets the sound run again; here it must respect the music setting.
  c.PauseGame();
  c.ResumeGame();
  EXPECT_TRUE(engine::AudioListener::Paused()) << "music switched off stays off after a pause";
  // Two steps to the right of BUTTONS is TILT, which is stored as 2.
  Click("Dashboard/Settings/SettingsMenu/ControlsRight_Btn");
  Click("Dashboard/Settings/SettingsMenu/ControlsRight_Btn");
  EXPECT_EQ(TextAt("Dashboard/Settings/SettingsMenu/ControlsState_Text"), "TILT");
  EXPECT_EQ(SaveFile()["Controls"], 2);
  // True while the music is off: the saved value stands for the listener's pause, not for the
  // music being on.
  EXPECT_EQ(SaveFile()["Musics"], true);
  Click("Dashboard/Settings/SettingsMenu/Close_Btn");
  EXPECT_FALSE(Active("Dashboard/Settings/SettingsMenu"));

  // The next level scene applies the stored pause at its start, not only once the panel opens.
  world().ReloadActiveScene();
  // c belonged to the scene that was reloaded, so from here the checks go through the world and
  // the static listener.
  Frames(2);
  EXPECT_TRUE(engine::AudioListener::Paused());
  EXPECT_EQ(engine::VehicleSettings::Of(world()).mobileController, engine::MobileController::Gyro);
}

TEST_F(CabSceneTest, EveryLevelsRouteFitsItsTankAndARateTooHighIsReported) {
  auto& c = PlayWhole(1);
  std::vector<std::string> faults;
  auto report = [&](const std::string& f) { faults.push_back(f); };
  // The return value is the number of faults; their texts go to the callback.
  EXPECT_EQ(game::CheckFuelRoutes(c, tank(), report), 0);
  EXPECT_TRUE(faults.empty());
  EXPECT_NEAR(game::RouteLength(*c.Levels[0].LevelObject), 283, 1);  // from the spawn in its lane
  game::FuelHandler& t = tank();
  t.levelFuelRates.clear();  // the plain 0.1 everywhere: no level could be won
  int defined = 0;
  // The list can hold numbers without a definition, so the defined levels are counted rather than
  // its size.
  for (int n = 1; n <= int(c.Levels.size()); ++n) defined += c.HasLevel(n) ? 1 : 0;
  EXPECT_EQ(game::CheckFuelRoutes(c, t, report), defined);
  ASSERT_FALSE(faults.empty());
  // At rate 0.1 a metre burns 0.36 units, so 283 m take 101.9 and overrun the tank by 1.9. Level 1
  // is expected as the first report.
  EXPECT_NE(faults[0].find("level 1 (City_01): its 283 m route burns 101.9 of its 100 fuel units"), std::string::npos)
      << faults[0];
}

}  // namespace
