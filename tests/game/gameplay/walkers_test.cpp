// Walkers, the seat cursor, the speedometer, the passenger list and the manager's own operations.
#include "tests/game/gameplay/stop_fixture.h"

#include "engine/physics/collider.h"
#include "game/world/walker_space.h"

namespace stop_test {
namespace {

// ---- the walk ----

TEST_F(StopTest, AWalkerCoversOnePointFiveInFiftyStepsAndNeverOvershoots) {
  Build({PassengerPoints::isPassengerPick, 1, 1});
  SpawnBus();
  GameObject& target = Make("Far", {5, 0, 11}, nullptr);
  game::SinglePassengerAI& w = *walkers[0];
  w.In_Bus = false;  // walks its own Points
  w.Points = {&target};
  w.SetEnabled(true);
  Frames(1);  // its Start: physics steps reach it from the next frame
  Frames(50);
  // Fifty steps at the default stride of 0.03 make 1.5, so from z = 1 the walker stands at about
  // 2.5.
  EXPECT_NEAR(glm::distance(w.transform().Position(), glm::vec3(5, 0, 1)), 1.5f, 1e-4f);
  // A long stride lands on the point instead of stepping past it.
  target.transform().SetPosition({5, 0, 5.5f});
  w.SetEnabled(false);
  w.SetEnabled(true);
  // The point is now 3 units off. With a stride of 2 per step the walker goes to 4.5, where 1 unit
  // is left, and the second step must end at 5.5 rather than run on to 6.5.
  w.agentSpeed = 2.0f;
  Frames(2);
  EXPECT_EQ(w.transform().Position(), glm::vec3(5, 0, 5.5f));
  Frames(1);
  EXPECT_TRUE(w.isReach);
}

// Two walkers bound for one door, the second right on the first's heels: it holds back until
// there is about half a metre between them, then follows at that distance; none waits for ever.
TEST_F(StopTest, WalkersQueueHalfAMetreApartOnTheWayToADoor) {
  Build({PassengerPoints::isPassengerPick, 2, 1});
  SpawnBus();
  GameObject& door = Make("Door", {5, 0, 11}, nullptr);
  game::SinglePassengerAI& first = *walkers[0];
  game::SinglePassengerAI& second = *walkers[1];
  for (game::SinglePassengerAI* w : {&first, &second}) {
    w->In_Bus = false;
    w->Points = {&door};
  }
  first.transform().SetPosition({5, 0, 1});
  // The gap starts at 0.3, under kSpacing, so the second has to wait before it follows.
  second.transform().SetPosition({5, 0, 0.7f});
  first.SetEnabled(true);
  second.SetEnabled(true);
  Frames(1);
  float closest = 1e9f;
  for (int i = 0; i < 250; ++i) {
    Frames(1);
    // The first 31 frames are left out because the gap is still opening from 0.3; counting them
    // would fail a correct walk. At 0.03 a step the missing 0.2 takes about seven frames.
    if (i > 30) closest = std::min(closest, glm::distance(first.transform().Position(), second.transform().Position()));
  }
  EXPECT_GE(closest, game::WalkerAI::kSpacing - 0.05f) << "they kept apart";
  // After some 250 steps of 0.03 the first is near z = 8.5, still short of the door at 11, so the
  // gap was measured on the way. The 3.0 catches a second walker stuck at 0.7.
  EXPECT_GT(second.transform().Position().z, 3.0f) << "and the second followed";
  ASSERT_TRUE(RunUntilTrue([&] { return first.isReach && second.isReach; }, 20)) << "both got there in the end";
}

// One passenger waits on the far side of the bus and one behind the shelter's wall: their straight
// lines to the door cross the bus body and the wall. Measured every step, they walk round both,
// go into the bus only along the door path, and board.
TEST_F(StopTest, PassengersWalkRoundTheBusBodyAndTheShelterWallToBoard) {
  Build({PassengerPoints::isPassengerPick, 2, 3});
  SpawnBus();
  auto& body = bus->gameObject().AddComponent<engine::BoxCollider>();
  body.center = {0, 1.9f, 0};
  body.size = {2.5f, 3, 11};
  GameObject& wall = Make("ShelterWall", {7, 1.2f, 2}, &stop->gameObject());
  auto& wallBox = wall.AddComponent<engine::BoxCollider>();
  wallBox.size = {0.2f, 2.4f, 3};
  walkers[0]->transform().SetPosition({-3, 0, 2});
  walkers[1]->transform().SetPosition({9, 0, 2});
  // Both boxes are taken once, before the run, so the checks hold only while bus and wall stand
  // still.
  const game::SolidBox busBox = game::SolidBox::Of(body), wallSolid = game::SolidBox::Of(wallBox);
  Park();
  bool inBody = false, inWall = false;
  // 5400 frames, 90 seconds at 60 a second, bound the wait; the first report ends it early. The
  // flags gather with |=, so a single step inside a box fails the test.
  for (int i = 0; i < 60 * 90 && level.reports == 0; ++i) {
    Frames(1);
    for (game::SinglePassengerAI* w : walkers) {
      if (!w->isActiveAndEnabled()) continue;
      const glm::vec3 p = w->transform().Position();
      inWall |= wallSolid.Contains(p);
      // With three points, index 2 is the last and lies beyond the door, so the bus check covers
      // the legs to points 0 and 1. The wall check has no such exception.
      if (w->destPoint < 2) inBody |= busBox.Contains(p);  // before the door path goes in
    }
  }
  EXPECT_FALSE(inBody) << "a passenger walked through the bus";
  EXPECT_FALSE(inWall) << "a passenger walked through the shelter";
  EXPECT_EQ(level.reports, 1) << "both boarded";
}

TEST_F(StopTest, WithinHalfAUnitAWalkerTurnsToTheNextPointAtOnceAndHeadsOn) {
  Build({PassengerPoints::isPassengerPick, 1, 2});
  SpawnBus();
  // Near is 0.4 ahead of the walker's start at z = 1, inside the half unit that counts as arrival.
  GameObject& near = Make("Near", {5, 0, 1.4f}, nullptr);
  GameObject& next = Make("Next", {9, 0, 1.4f}, nullptr);
  next.transform().SetEulerAngles({0, 90, 0});
  game::SinglePassengerAI& w = *walkers[0];
  w.In_Bus = false;
  w.Points = {&near, &next};
  w.SetEnabled(true);
  Frames(2);  // its Start, then its first physics step
  EXPECT_EQ(w.destPoint, 1);
  // A yaw of 90 degrees faces +x. Next lies at (4, 0, 0.4) from the walker's start, and looking
  // straight at it from there would give a dot of about 0.995, which the tolerance of 1e-4
  // rejects.
  EXPECT_NEAR(glm::dot(w.transform().Forward(), glm::vec3(1, 0, 0)), 1.0f, 1e-4f);
  EXPECT_GT(w.transform().Position().x, 5.0f);  // moved towards the next point on the same step
}

// The flags tell which leg comes next, and a served leg hands over to the following one. The stay
// stop takes two legs, out and back in, which is how three reports cover four walks.
TEST_F(StopTest, APassengerWalksFourLegsOverPickStayAndDrop) {
  Build({PassengerPoints::isPassengerPick, 1, 3, true});
  SpawnBus();
  game::SinglePassengerAI& w = *walkers[0];
  auto serve = [&](PassengerPoints kind) {
    // The kind is set first; switching the stop off and on then lets the same stop be served again
    // with the new kind.
    stop->currentPassengerPoint = kind;
    stop->gameObject().SetActive(false);
    stop->gameObject().SetActive(true);
    // Counted before parking, so that a report from an earlier round cannot end the wait.
    const int before = level.reports;
    Park();
    // A failed ASSERT in a lambda returns from the lambda alone; the test body would carry on with
    // its own checks.
    ASSERT_TRUE(RunUntilTrue([&] { return level.reports > before; }, 60));
  };
  serve(PassengerPoints::isPassengerPick);
  EXPECT_TRUE(w.StayOut_Bus);
  EXPECT_EQ(SeatsShown(), 1);
  serve(PassengerPoints::isPassengerStay);
  EXPECT_TRUE(w.Out_Bus);
  EXPECT_EQ(SeatsShown(), 1);
  serve(PassengerPoints::isPassengerDrop);
  EXPECT_FALSE(w.In_Bus || w.StayOut_Bus || w.StayIn_Bus || w.Out_Bus);
  EXPECT_EQ(SeatsShown(), 0);  // the rider's seat emptied, not the next one along
  EXPECT_FALSE(w.gameObject().activeSelf());
  EXPECT_EQ(level.reports, 3);
}

TEST_F(StopTest, ARiderWhoseLegStartsOffTheBusIsPlacedAtItsFirstPoint) {
  Build({PassengerPoints::isPassengerDrop, 1, 3, false, true});
  SpawnBus();
  // No frame is run after this line, so the placing and the swap of points must happen during
  // activation itself.
  walkers[0]->gameObject().SetActive(true);
  EXPECT_EQ(walkers[0]->transform().Position(), rig->Out_Points[0]->transform().Position());
  // Get() compares the objects themselves: the walker holds the bus's own way out, not points of
  // its own that happen to lie in the same place.
  EXPECT_EQ(walkers[0]->Points[2].Get(), rig->Out_Points[2].Get());
}

TEST_F(StopTest, WalkerPointsLongerThanTheBusPathWalkWhatThereIs) {
  engine::LogCapture log;
  // Five points for each walker, against the three of the bus path.
  Build({PassengerPoints::isPassengerPick, 2, 5});
  SpawnBus();
  walkers[1]->Points.clear();
  // Taken before the park, because the walkers report their errors during the run. Two are
  // expected: one for the list longer than the path, one for the emptied list.
  const int before = world().AuthoringErrors();
  const double t0 = Park();
  RunUntil(t0 + 4.4);
  EXPECT_EQ(world().AuthoringErrors() - before, 2);
  EXPECT_TRUE(log.Contains("gives 3"));
  EXPECT_TRUE(log.Contains("no point to walk to"));
  // The walk is cut to the shorter of the two: min(5, 3) = 3.
  EXPECT_EQ(walkers[0]->WalkLength(), 3u);
  // Both legs end: the stop is not held up by the walker with nothing to walk.
  ASSERT_TRUE(RunUntilTrue([&] { return level.reports > 0; }, 20));
}

TEST_F(StopTest, TheConductorWalksToTheDoorStandsIdleAndIsSeatedAtTheEnd) {
  Build();
  SpawnBus();
  manager->isBusStop = true;
  manager->OpenBusDoors();
  ASSERT_TRUE(RunUntilTrue([&] { return conductor->isReach; }, 10));
  // He may stop short of the point by the half unit at which a walker counts as arrived.
  EXPECT_NEAR(glm::distance(conductor->transform().Position(), rig->Conductor_Points[1]->transform().Position()),
              0.0f, 0.5f);
  Frames(3);  // the end step repeats while he stands there
  // The yaw must be set, not added: a turn added on each repeated step would have moved on from
  // 270 by now.
  EXPECT_NEAR(conductor->transform().LocalEulerAngles().y, 270.0f, 1e-3f);
  // The reset undoes what the walk changed, so that the conductor can be sent out again from his
  // seat, starting at point 0.
  manager->ResetConductorPos();
  EXPECT_FALSE(conductor->enabled());
  EXPECT_EQ(conductor->destPoint, 0);
  EXPECT_FALSE(conductor->isReach);
  EXPECT_EQ(conductor->transform().Position(), rig->Conductor_Pos->transform().Position());
}

// ---- the seat cursor and the speedometer ----

TEST_F(StopTest, SeatCursorShowsSixThenWrapsAndHidesTheLastShown) {
  Build();
  SpawnBus();
  for (int i = 0; i < 6; ++i) rig->ShowPassengerInBus();
  EXPECT_EQ(SeatsShown(), 6);
  // The cursor names the next seat to show, and after seat 5 it returns to 0. Hiding then has to
  // step back from 0 to 5, as a plain 0 - 1 would leave the array.
  EXPECT_EQ(rig->PassengerNo, 0);
  rig->HidePassengerInBus();
  EXPECT_FALSE(rig->Passengers_InBus[5]->activeSelf());
  // A second round, away from the wrap: three shows fill seats 0 to 2 and leave the cursor at 3,
  // then hiding steps it back to 2 and empties that seat.
  for (auto& s : rig->Passengers_InBus) s->SetActive(false);
  rig->PassengerNo = 0;
  for (int i = 0; i < 3; ++i) rig->ShowPassengerInBus();
  rig->HidePassengerInBus();
  EXPECT_FALSE(rig->Passengers_InBus[2]->activeSelf());
  EXPECT_TRUE(rig->Passengers_InBus[1]->activeSelf());
  EXPECT_EQ(rig->PassengerNo, 2);
}

TEST_F(StopTest, ASeatArrayShortOfSixIsAnAuthoringErrorNotACrash) {
  engine::LogCapture log;
  Build();
  rig->Passengers_InBus.resize(2);
  // Two seats leave indices 0 and 1, so the cursor stands on the first missing one. It must move
  // on to 3 even though no model was shown.
  rig->PassengerNo = 2;
  rig->ShowPassengerInBus();
  EXPECT_EQ(rig->PassengerNo, 3);
  EXPECT_TRUE(log.Contains("no seat model 2"));
}

TEST_F(StopTest, SpeedometerShowsTheWholeKilometresPerHour) {
  Build();
  bus->speed = 63.9f;  // as the vehicle's physics step leaves it
  // Called directly rather than through a frame, whose physics step could overwrite the speed. The
  // fraction is cut off, not rounded: 63.9 reads 63, not 64.
  rig->LateUpdate();
  EXPECT_EQ(rig->Speed_Text->text, "63");
}

// ---- the passenger list ----

TEST_F(StopTest, PassengerListTicksOnePerSecondThenClosesAndTheClockRuns) {
  Build();
  SpawnBus();
  manager->Cam_BackAnimation();
  ASSERT_TRUE(level.paused);
  ASSERT_TRUE(Active(manager->ObjectivePanel));
  const double t0 = world().time().time;
  list->Accept_Btn->Click();
  // The button is locked from the first click, so a second one cannot start another count on top
  // of this one.
  EXPECT_FALSE(list->Accept_Btn->interactable);
  auto ticks = [&] {
    int n = 0;
    for (const auto& t : list->TickImages) n += t->activeSelf() ? 1 : 0;
    return n;
  };
  // The first tick comes with the click itself, the others at 1 and 2 seconds, and the panel
  // closes at 3, a full second after the last tick. The extra 0.01 puts each check just past its
  // moment.
  EXPECT_EQ(ticks(), 1);
  RunUntil(t0 + 1.01);
  EXPECT_EQ(ticks(), 2);
  RunUntil(t0 + 2.01);
  EXPECT_EQ(ticks(), 3);
  EXPECT_TRUE(Active(manager->ObjectivePanel));
  RunUntil(t0 + 3.01);
  EXPECT_FALSE(Active(manager->ObjectivePanel));
  EXPECT_FALSE(level.paused);
  // The next stop's list starts afresh.
  manager->Cam_BackAnimation();
  EXPECT_TRUE(list->Accept_Btn->interactable);
  EXPECT_EQ(ticks(), 0);
}

TEST_F(StopTest, APassengerListWithNoTicksClosesAtOnce) {
  Build();
  list->TickImages.clear();
  manager->Cam_BackAnimation();
  list->Accept_Btn->Click();
  // No time is run between click and check, so with an empty list the closing must not wait for a
  // first second.
  EXPECT_FALSE(Active(manager->ObjectivePanel));
  EXPECT_FALSE(level.paused);
}

// ---- the manager ----

TEST_F(StopTest, GamePlayTextShownAgainGetsItsOwnThreeSeconds) {
  Build();
  const double t0 = world().time().time;
  manager->ShowGamePlayText("first");
  RunUntil(t0 + 2);
  // The first text's three seconds end at t0 + 3, the second's at t0 + 5. The check at t0 + 4 lies
  // between them and fails if the first timer still hides the panel.
  manager->ShowGamePlayText("second");
  RunUntil(t0 + 4);
  EXPECT_TRUE(Active(manager->GamePlay_TextBG));
  EXPECT_EQ(manager->GamePlay_TextMessage->text, "second");
  RunUntil(t0 + 5.05);
  EXPECT_FALSE(Active(manager->GamePlay_TextBG));
}

TEST_F(StopTest, MiniMapWithOneEntrySwitchesOnlyItsImage) {
  Build();
  manager->MiniMapObjects.resize(1);
  manager->HideMiniMap();
  EXPECT_FALSE(manager->MiniMapObjects[0]->GetComponent<engine::Image>()->enabled());
  EXPECT_TRUE(manager->MiniMapObjects[0]->activeSelf());
  manager->ShowMiniMap();
  EXPECT_TRUE(manager->MiniMapObjects[0]->GetComponent<engine::Image>()->enabled());
}

TEST_F(StopTest, IntroCameraGetsTheFirstStopsPointsHalfASecondIn) {
  Build();
  GameObject& introGo = world().CreateGameObject("IntroCamera");
  auto& intro = introGo.AddComponent<game::StartCamFollow>();
  manager->startCamera = &intro;
  // 0.48 and 0.52 bracket the half second by little more than a frame on either side.
  RunUntil(0.48);
  EXPECT_FALSE(intro.pointsParent);
  RunUntil(0.52);
  EXPECT_EQ(intro.pointsParent.Get(), stop->gameObject().GetChild(0));
  EXPECT_EQ(intro.finalPosition.Get(), stop->gameObject().GetChild(1));
}

TEST_F(StopTest, AStopWithoutCameraChildrenIsAnAuthoringErrorAndTheIntroKeepsItsOwn) {
  engine::LogCapture log;
  Build();
  GameObject& introGo = world().CreateGameObject("IntroCamera");
  auto& intro = introGo.AddComponent<game::StartCamFollow>();
  manager->startCamera = &intro;
  world().Destroy(stop->gameObject().GetChild(1));
  world().Destroy(stop->gameObject().GetChild(2));
  // 0.6 is past the moment of the handover, so an empty reference means the points were refused,
  // not that they are still to come.
  RunUntil(0.6);
  EXPECT_FALSE(intro.pointsParent);
  EXPECT_TRUE(log.Contains("camera points"));
}

TEST_F(StopTest, FuelGaugeBelowAFifthTakesTheTanksValueOnceTheEngineWasStarted) {
  Build();
  SpawnBus();
  GameObject& gaugeGo = world().CreateGameObject("Fuel");
  auto& gauge = gaugeGo.AddComponent<engine::Image>();
  manager->FuelFill_Image = &gauge;
  // 0.1 is under the fifth (0.2) while the tank holds 0.6, so a copied value shows as a jump.
  gauge.SetFillAmount(0.1f);
  bus->fuelTank = 0.6f;
  Frames(1);
  EXPECT_FLOAT_EQ(gauge.fillAmount(), 0.1f);  // not until the engine button was pressed
  manager->isFuelOn = true;
  Frames(1);
  EXPECT_FLOAT_EQ(gauge.fillAmount(), 0.6f);
  // The gauge now reads 0.6, so the rule no longer applies; if the tank were still copied, 40
  // would move the gauge.
  bus->fuelTank = 40;
  Frames(1);
  EXPECT_FLOAT_EQ(gauge.fillAmount(), 0.6f);  // above a fifth it is left alone
}

// One game mode and what the manager should switch for it.
struct EnvironmentCase {
  int mode;
  int activeIndex;  // -1: nothing switched
  // Whether the minimap camera is sent to (0, 0, -250); otherwise it keeps its place.
  bool minimapMoved;
};

class ShowGameEnvironment : public StopTest, public ::testing::WithParamInterface<EnvironmentCase> {};

TEST_P(ShowGameEnvironment, PicksTheModesSceneryAndSky) {
  Build();
  GameObject& settingsGo = world().CreateGameObject("RenderSettings");
  auto& settings = settingsGo.AddComponent<engine::RenderSettings>();
  const engine::SkyMaterial before = settings.skybox;
  for (int i = 0; i < 3; ++i) {
    manager->GameEnvironments.push_back(&world().CreateGameObject("Env_" + std::to_string(i)));
    engine::SkyMaterial sky;
    // The exponent marks each sky: index 0 has 1, index 1 has 2, index 2 has 3, so the chosen one
    // can be read back from the render settings.
    sky.exponent = float(i + 1);
    manager->SkyBoxes.push_back(sky);
  }
  GameObject& mapCam = world().CreateGameObject("MiniMapCam");
  mapCam.transform().SetLocalPosition({1, 2, 3});
  manager->MiniMapCam = &mapCam;
  game::GameManager::Instance().GameMode = GetParam().mode;
  manager->ShowGameEnvironment();
  // The sceneries start active, so with index -1 the three stay on; otherwise one stays on and the
  // other two must go off.
  for (int i = 0; i < 3; ++i)
    EXPECT_EQ(manager->GameEnvironments[size_t(i)]->activeSelf(), GetParam().activeIndex < 0 || i == GetParam().activeIndex);
  EXPECT_FLOAT_EQ(settings.skybox.exponent,
                  GetParam().activeIndex < 0 ? before.exponent : float(GetParam().activeIndex + 1));
  EXPECT_EQ(mapCam.transform().LocalPosition(), GetParam().minimapMoved ? glm::vec3(0, 0, -250) : glm::vec3(1, 2, 3));
}

// Mode 5 lies beyond the three sceneries and must leave scenery, sky and minimap camera as they
// were.
INSTANTIATE_TEST_SUITE_P(Modes, ShowGameEnvironment,
                         ::testing::Values(EnvironmentCase{0, 0, false}, EnvironmentCase{1, 1, false},
                                           EnvironmentCase{2, 2, true}, EnvironmentCase{5, -1, false}));

TEST_F(StopTest, ShortEnvironmentArraysAreAuthoringErrors) {
  engine::LogCapture log;
  Build();
  // One scenery and no sky, so mode 1 misses in both arrays. The lone scenery belongs to mode 0
  // and is switched off all the same.
  manager->GameEnvironments = {&world().CreateGameObject("City")};
  game::GameManager::Instance().GameMode = 1;
  manager->ShowGameEnvironment();
  EXPECT_FALSE(manager->GameEnvironments[0]->activeSelf());
  EXPECT_TRUE(log.Contains("GameEnvironments has no entry for mode 1"));
  EXPECT_TRUE(log.Contains("SkyBoxes has no entry for mode 1"));
}

TEST_F(StopTest, WipersOffAreResetToRest) {
  Build();
  SpawnBus();
  GameObject& wiper = Make("Wiper", {0, 2, 5}, &bus->gameObject());
  wiper.transform().SetLocalEulerAngles({0, 0, 40});
  rig->BusWippers = {&wiper};
  dash->isWipperOn = false;
  manager->CheckBusWipperON_OFF();
  // glm::quat takes w first, so this is the identity: the 40 degrees are gone without a frame
  // being run.
  EXPECT_EQ(wiper.transform().LocalRotation(), glm::quat(1, 0, 0, 0));
}

}  // namespace
}  // namespace stop_test
