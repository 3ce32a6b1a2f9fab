// Bus stops: the wheel count and the park, each kind's timeline, the return to driving.
#include "tests/game/gameplay/stop_fixture.h"

namespace stop_test {
namespace {

// ---- the wheel count ----

struct WheelCase {
  // Becomes the suffix of the generated test's name, so it has to be unique and free of spaces and
  // punctuation.
  const char* name;
  std::vector<std::pair<int, bool>> contacts;  // wheel index (4: a traffic car's "FL"), true = enter
  // Distinct wheels of the player's bus still inside once all contacts have been played, not the
  // number of enter events.
  int wheelsAfter;
  bool parks;
};

class WheelCount : public StopTest, public ::testing::WithParamInterface<WheelCase> {};

TEST_P(WheelCount, OnlyFourDistinctWheelsOfThePlayerBusPark) {
  Build();
  SpawnBus();
  GameObject& traffic = world().CreateGameObject("TrafficCar");
  GameObject& trafficWheel = world().CreateGameObject("Wheel_FL", &traffic);
  // The same tag as a bus wheel, so the tag alone can't decide: the wheel must also belong to the
  // player's bus.
  trafficWheel.SetTag("FL");
  for (auto [wheel, enter] : GetParam().contacts) {
    GameObject& w = wheel == 4 ? trafficWheel : *wheels[size_t(wheel)];
    enter ? stop->WheelEntered(w) : stop->WheelLeft(w);
  }
  EXPECT_EQ(stop->WheelsEnter, GetParam().wheelsAfter);
  EXPECT_EQ(stop->isEnter, GetParam().parks);
  // The manager's flag must agree with the stop's own; the door and boarding steps depend on it.
  EXPECT_EQ(manager->isBusStop, GetParam().parks);
}

// The repeats are where a plain counter would go wrong. In OneWheelTwiceIsStillThree four enter
// events come from three wheels, so the count is 3. In ReEnteredWheelParks wheel 1 leaves and the
// count stands at 3 after wheel 3 enters; its return makes 4 and parks the bus. Once parked, the
// count is frozen: two wheels leaving still gives 4.
INSTANTIATE_TEST_SUITE_P(
    Contacts, WheelCount,
    ::testing::Values(
        WheelCase{"ThreeWheelsIn", {{0, true}, {1, true}, {2, true}}, 3, false},
        WheelCase{"FourWheelsIn", {{0, true}, {1, true}, {2, true}, {3, true}}, 4, true},
        WheelCase{"OneWheelTwiceIsStillThree", {{0, true}, {0, true}, {1, true}, {2, true}}, 3, false},
        WheelCase{"TrafficWheelDoesNotCount", {{4, true}, {0, true}, {1, true}, {2, true}}, 3, false},
        WheelCase{"ALeftWheelMustComeBack", {{0, true}, {1, true}, {1, false}, {2, true}, {3, true}}, 3, false},
        WheelCase{"ReEnteredWheelParks", {{0, true}, {1, true}, {1, false}, {2, true}, {3, true}, {1, true}}, 4, true},
        WheelCase{"LeavingNeverGoesBelowZero", {{0, false}, {1, false}, {4, false}}, 0, false},
        WheelCase{"AfterTheParkNothingChanges", {{0, true}, {1, true}, {2, true}, {3, true}, {0, false}, {1, false}}, 4,
                  true}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(StopTest, TheParkTakesTheBusFromThePlayerAtThatFrame) {
  Build();
  SpawnBus();
  manager->PassengerPick = 2;  // left over from somewhere else
  // The camera starts in another mode with its pivot moved and turned, so the third-person mode
  // and zero position checked below can only come from the park.
  manager->Vehicle_Camera->SetCameraMode(engine::CameraMode::Wheel);
  manager->cameraSwitchCount = 3;
  manager->Cam_Pivot->transform().SetLocalPosition({-4.5f, 1.2f, -17.5f});
  manager->Cam_Pivot->transform().SetLocalEulerAngles({0, 10, 0});
  bus->speed = 50;  // the rule is the wheel count alone, also at speed
  Park();
  EXPECT_TRUE(manager->isBusStop);
  EXPECT_EQ(manager->PassengerPick, 0);
  EXPECT_FALSE(dash->Camera_Btn->interactable);
  EXPECT_FALSE(ControlsShown());
  EXPECT_FALSE(MiniMapShown());
  EXPECT_FALSE(bus->engineRunning);
  EXPECT_TRUE(dash->StartOrKillEngine_Btn->gameObject().activeSelf());
  EXPECT_EQ(manager->Vehicle_Camera->cameraMode, engine::CameraMode::ThirdPerson);
  EXPECT_EQ(manager->Cam_Pivot->transform().LocalPosition(), glm::vec3(0));
  // The park changes the view but not the player's place in the camera cycle.
  EXPECT_EQ(manager->cameraSwitchCount, 3);
  EXPECT_FALSE(stop->gameObject().GetChild(2)->activeSelf());
  EXPECT_FALSE(stop->GetComponent<engine::MiniMapItem>()->enabled());
  // Control is taken at once, but the cut to the stop camera comes only 0.2 s later, so the
  // driving camera is still on here.
  EXPECT_FALSE(StopCameraOn());
  EXPECT_TRUE(DrivingCameraOn());
}

TEST_F(StopTest, ParkingInTheCockpitViewShowsTheExteriorAgain) {
  Build();
  SpawnBus();
  manager->cameraSwitchCount = 1;
  // Puts the bus in the cockpit view first; otherwise the exterior would be showing anyway and the
  // checks would prove nothing.
  manager->ShowBusInterior();
  Park();
  EXPECT_TRUE(Active(rig->Bus_Exterior));
  EXPECT_FALSE(Active(rig->Bus_Interior));
  EXPECT_TRUE(dash->BackMirror_Btn->gameObject().activeSelf());
}

// ---- timelines ----

TEST_F(StopTest, PickStopTimelineFromTheFourthWheelToTheReturn) {
  Build({PassengerPoints::isPassengerPick, 3});
  SpawnBus();
  bool panelAtReport = false, drivingAtReport = false;
  int seatsAtReport = -1;
  // The order of steps can only be seen from inside the report, since by the time the wait below
  // returns the rest of the return has run too. The starting values are ones the checks reject, so
  // a callback that never ran fails as well.
  level.onReport = [&] {
    panelAtReport = Active(manager->ObjectivePanel);
    drivingAtReport = DrivingCameraOn();
    seatsAtReport = SeatsShown();
  };
  // All times count from the fourth wheel. Checks sit about 0.02 s either side of each step:
  // camera cut at 0.2, doors at 2.3, walkers at 4.3.
  const double t0 = Park();
  RunUntil(t0 + 0.18);
  EXPECT_FALSE(StopCameraOn());
  RunUntil(t0 + 0.22);
  EXPECT_TRUE(StopCameraOn());
  EXPECT_FALSE(DrivingCameraOn());
  engine::Transform& cam = rig->PassengerCamera->transform();
  // The glide starts with the cut at 0.2, so at 1.2 it is 1 s into its 2 s, halfway to PCam_Pos;
  // it ends at 2.2, just before the doors.
  RunUntil(t0 + 1.2);  // the glide is linear over 2 s
  EXPECT_NEAR(glm::distance(cam.LocalPosition(), manager->PCam_Pos * 0.5f), 0.0f, 0.1f);
  RunUntil(t0 + 2.28);
  EXPECT_NEAR(glm::distance(cam.LocalPosition(), manager->PCam_Pos), 0.0f, 1e-4f);
  // The dot product of two unit quaternions is 1 when they are equal, so this compares the whole
  // rotation in one number.
  EXPECT_NEAR(glm::dot(cam.LocalRotation(), engine::QuatFromEuler(manager->PCam_Rot)), 1.0f, 1e-4f);
  EXPECT_TRUE(manager->isBusStop);
  EXPECT_FALSE(DoorOpen());
  EXPECT_FALSE(conductor->enabled());
  RunUntil(t0 + 2.32);
  EXPECT_TRUE(DoorOpen());
  EXPECT_FALSE(DoorClosing());
  // Opening the doors uses up the flag, which is what keeps a second door press from starting the
  // boarding again.
  EXPECT_FALSE(manager->isBusStop);
  EXPECT_TRUE(conductor->enabled());
  RunUntil(t0 + 4.28);
  for (auto* w : walkers) EXPECT_FALSE(w->enabled());
  RunUntil(t0 + 4.32);
  for (auto* w : walkers) EXPECT_TRUE(w->enabled());

  ASSERT_TRUE(RunUntilTrue([&] { return level.reports > 0; }, 30));
  // The last walker in: back to driving, the list up and the clock paused before the objective counts.
  EXPECT_TRUE(panelAtReport);
  EXPECT_TRUE(drivingAtReport);
  EXPECT_FALSE(DoorOpen());
  EXPECT_TRUE(DoorClosing());
  EXPECT_EQ(seatsAtReport, 2);  // the last seat shows after the report
  EXPECT_EQ(SeatsShown(), 3);
  EXPECT_EQ(rig->PassengerNo, 3);
  EXPECT_TRUE(level.paused);
  EXPECT_FALSE(StopCameraOn());
  EXPECT_EQ(rig->PassengerCamera->transform().LocalPosition(), glm::vec3(0));
  EXPECT_TRUE(dash->Camera_Btn->interactable);
  EXPECT_TRUE(ControlsShown());
  EXPECT_TRUE(MiniMapShown());
  // Back to zero for the next stop, though three passengers boarded here.
  EXPECT_EQ(manager->PassengerPick, 0);
  EXPECT_FALSE(conductor->enabled());
  EXPECT_EQ(conductor->transform().Position(), rig->Conductor_Pos->transform().Position());
  // The return greys the doors menu; standing still outside a stop's sequence, the dashboard
  // makes it usable again from the next frame.
  EXPECT_TRUE(dash->BusDoorsMenu_Btn->interactable);
  EXPECT_EQ(dash->FrontDoors_Btn->gameObject().GetChild(1)->GetComponent<engine::Image>()->color,
            (engine::Color{1, 0, 0, 1}));
  for (auto* w : walkers) {
    EXPECT_FALSE(w->gameObject().activeSelf());
    EXPECT_TRUE(w->Out_Bus);
    EXPECT_FALSE(w->In_Bus);
  }
  // Three walkers boarded, but the stop counts as a single objective.
  EXPECT_EQ(level.reports, 1);
}

TEST_F(StopTest, StayStopReleasesOnePerSecondAndCallsBackAfterTheBreak) {
  Build({PassengerPoints::isPassengerStay, 2, 3, true, true});
  SpawnBus();
  // Riders of a stay stop begin in their seats; a seat empties as its walker appears outside.
  ASSERT_EQ(SeatsShown(), 2);
  const double t0 = Park();
  // Rider n gets up at 4.3 + n seconds: the first at 5.3, the second at 6.3.
  RunUntil(t0 + 5.28);
  EXPECT_FALSE(walkers[0]->gameObject().activeSelf());
  RunUntil(t0 + 5.32);
  EXPECT_TRUE(walkers[0]->gameObject().activeSelf());
  EXPECT_FALSE(walkers[1]->gameObject().activeSelf());
  EXPECT_EQ(SeatsShown(), 1);
  RunUntil(t0 + 6.32);
  EXPECT_TRUE(walkers[1]->gameObject().activeSelf());
  EXPECT_EQ(SeatsShown(), 0);
  // A walker who has finished walking out is switched off for the break and switched on again by
  // the call-back.
  ASSERT_TRUE(RunUntilTrue([&] { return !walkers[1]->gameObject().activeSelf(); }, 8));
  EXPECT_TRUE(walkers[0]->StayIn_Bus);
  // Called back one per second from 15.3 + n.
  RunUntil(t0 + 17.28);
  // Here n is the number of riders, so two of them give 17.3 for the first and 18.3 for the
  // second. That is 11 s after the last one got up at 6.3.
  EXPECT_FALSE(walkers[0]->gameObject().activeSelf());
  RunUntil(t0 + 17.32);
  EXPECT_TRUE(walkers[0]->gameObject().activeSelf());
  RunUntil(t0 + 18.32);
  EXPECT_TRUE(walkers[1]->gameObject().activeSelf());
  ASSERT_TRUE(RunUntilTrue([&] { return level.reports > 0; }, 10));
  EXPECT_TRUE(Active(manager->ObjectivePanel));
  EXPECT_EQ(SeatsShown(), 2);
  for (auto* w : walkers) EXPECT_TRUE(w->Out_Bus);
}

TEST_F(StopTest, StayCallBackWaitsForAWalkerStillWalkingOut) {
  Build({PassengerPoints::isPassengerStay, 1, 3, true, true});
  // A long way out: 30 m at 1.5 m/s is past the 11 s until the call-back.
  rig->StayOut_Points[2]->transform().SetPosition({34, 0, 2});
  SpawnBus();
  const double t0 = Park();
  // The single rider gets up at 5.3 and is called back at 16.3, but the 20 s walk lasts until
  // about 25.3. At 16.5 the call has come with the walk unfinished, and it must neither be lost
  // nor cut the walk short.
  RunUntil(t0 + 16.5);
  ASSERT_TRUE(walkers[0]->StayOut_Bus);  // still out walking when its call-back came
  ASSERT_TRUE(RunUntilTrue([&] { return level.reports > 0; }, 40));
  EXPECT_TRUE(walkers[0]->Out_Bus);
  EXPECT_EQ(SeatsShown(), 1);
}

TEST_F(StopTest, DropStopCountsWhenItsOwnRidersAreOffAndHandsTheBusBack) {
  Build({PassengerPoints::isPassengerDrop, 2, 3, false, true});
  SpawnBus();
  // Starts as true so that a report that never came would fail the check below.
  bool drivingAtReport = true;
  level.onReport = [&] { drivingAtReport = DrivingCameraOn(); };
  const double t0 = Park();
  RunUntil(t0 + 5.28);
  EXPECT_FALSE(walkers[0]->gameObject().activeSelf());
  RunUntil(t0 + 5.32);
  EXPECT_TRUE(walkers[0]->gameObject().activeSelf());
  RunUntil(t0 + 6.32);
  EXPECT_TRUE(walkers[1]->gameObject().activeSelf());
  EXPECT_EQ(SeatsShown(), 0);
  ASSERT_TRUE(RunUntilTrue([&] { return level.reports > 0; }, 10));  // two riders, not a fixed three
  // The opposite order to a pick stop, where driving is restored before the report.
  EXPECT_FALSE(drivingAtReport);  // counted first, then handed back
  EXPECT_TRUE(DrivingCameraOn());
  EXPECT_TRUE(ControlsShown());
  EXPECT_TRUE(dash->Camera_Btn->interactable);
  EXPECT_FALSE(Active(manager->ObjectivePanel));  // nobody boarded: no list
  EXPECT_FALSE(level.paused);
  EXPECT_EQ(manager->PassengerPick, 0);
}

TEST_F(StopTest, DropStopOfFiveHandsTheBusBackAtTheThirdRiderOff) {
  Build({PassengerPoints::isPassengerDrop, 5, 3, false, true});
  SpawnBus();
  int offAtReport = -1;
  // On a drop stop PassengerPick counts the riders who have got off, so it is read at the report,
  // before the return clears it.
  level.onReport = [&] { offAtReport = manager->PassengerPick; };
  const double t0 = Park();
  ASSERT_TRUE(RunUntilTrue([&] { return level.reports > 0; }, 20));
  EXPECT_EQ(offAtReport, 3);
  EXPECT_TRUE(DrivingCameraOn());
  // The last two still walk off, and nothing more is counted.
  RunUntil(t0 + 30);
  EXPECT_EQ(level.reports, 1);
  // Drop walkers never get this flag, whereas those of pick and stay stops end with it set.
  for (auto* walker : walkers) EXPECT_FALSE(walker->Out_Bus);
}

TEST_F(StopTest, FuelStopCountsAt3Point3AndHandsTheBusBackWithDoorsShut) {
  Build({PassengerPoints::isFueling, 0});
  SpawnBus();
  bool drivingAtReport = false;
  level.onReport = [&] { drivingAtReport = DrivingCameraOn(); };
  const double t0 = Park();
  // No doors or walkers are involved, so the report comes 1.1 s after the camera glide ends at
  // 2.2.
  RunUntil(t0 + 3.28);
  EXPECT_EQ(level.reports, 0);
  EXPECT_TRUE(StopCameraOn());
  RunUntil(t0 + 3.32);
  EXPECT_EQ(level.reports, 1);
  EXPECT_TRUE(drivingAtReport);
  EXPECT_FALSE(conductor->enabled());  // the doors never opened
  EXPECT_FALSE(DoorOpen());
  EXPECT_FALSE(manager->isBusStop);   // so a door press later starts no boarding
  EXPECT_TRUE(ControlsShown());
  EXPECT_FALSE(Active(manager->ObjectivePanel));
  // Runs well past the times at which other stops open doors and release riders, to show that none
  // of those steps reports a second time.
  RunUntil(t0 + 10);
  EXPECT_EQ(level.reports, 1);
}

TEST_F(StopTest, PickStopWithNoWalkersCompletesAfterTheDoorsOpenWithAWarning) {
  // Capturing starts before the stop is built, so the warning is caught whenever it is logged.
  engine::LogCapture log;
  Build({PassengerPoints::isPassengerPick, 0});
  SpawnBus();
  const double t0 = Park();
  // With no last walker to finish the stop, it completes at 4.3, the moment the walkers would have
  // set off.
  RunUntil(t0 + 4.2);
  EXPECT_EQ(level.reports, 0);
  RunUntil(t0 + 4.4);
  EXPECT_EQ(level.reports, 1);
  EXPECT_TRUE(log.Contains(engine::LogLevel::Warning, "no passengers"));
  EXPECT_TRUE(DrivingCameraOn());
}

TEST_F(StopTest, AStopSwitchedOnAgainIsArmedAfresh) {
  Build();
  SpawnBus();
  Park();
  stop->gameObject().SetActive(false);
  // Clears the manager's reference, so finding the stop there again proves that it registered
  // itself when switched on.
  manager->passengertriggerhandler.Reset();
  stop->gameObject().SetActive(true);
  EXPECT_FALSE(stop->isEnter);
  EXPECT_EQ(stop->WheelsEnter, 0);
  EXPECT_TRUE(stop->gameObject().GetChild(2)->activeSelf());
  EXPECT_TRUE(stop->GetComponent<engine::MiniMapItem>()->enabled());
  EXPECT_EQ(manager->passengertriggerhandler.Get(), stop);
  // Three wheels must not be enough: the four contacts of the first park have to be forgotten, not
  // just the flag.
  for (int i = 0; i < 3; ++i) stop->WheelEntered(*wheels[size_t(i)]);
  EXPECT_FALSE(stop->isEnter);
  stop->WheelEntered(*wheels[3]);
  EXPECT_TRUE(stop->isEnter);
}

TEST_F(StopTest, BoardingThatEndsAfterTheLevelIsDecidedShowsNoList) {
  Build({PassengerPoints::isPassengerPick, 1});
  SpawnBus();
  const double t0 = Park();
  // The walker sets off at 4.3, so the level is lost while boarding is under way. The objective is
  // still reported and the bus handed back; only the list and the clock pause are left out.
  RunUntil(t0 + 4.4);
  game::GameManager::Instance().GameStatus = game::GameManager::kLoose;  // the clock ran out meanwhile
  ASSERT_TRUE(RunUntilTrue([&] { return level.reports > 0; }, 20));
  EXPECT_FALSE(Active(manager->ObjectivePanel));
  EXPECT_FALSE(level.paused);
  EXPECT_TRUE(DrivingCameraOn());
}

// ---- the gameplay manager's door and stop operations ----

TEST_F(StopTest, DoorsOpenedTwiceAtAStopStartBoardingOnce) {
  Build({PassengerPoints::isPassengerDrop, 1, 3, false, true});
  SpawnBus();
  manager->OpenBusDoors();  // not at a stop: only the doors move
  RunUntil(world().time().time + 3);
  EXPECT_FALSE(walkers[0]->gameObject().activeSelf());
  // Sets by hand what a park would set, so the doors are tested without the camera sequence.
  manager->isBusStop = true;
  manager->OpenBusDoors();
  manager->OpenBusDoors();
  // A rider gets up 3 s after the doors open, as on the drop timeline from 2.3 to 5.3, so 3.1 s is
  // just enough.
  RunUntil(world().time().time + 3.1);
  EXPECT_TRUE(walkers[0]->gameObject().activeSelf());
  EXPECT_EQ(SeatsShown(), 0);  // one rider got up once, not twice
  // A second boarding run would take the single rider off twice and push this count below zero.
  EXPECT_EQ(rig->PassengerNo, 0);
}

}  // namespace
}  // namespace stop_test
