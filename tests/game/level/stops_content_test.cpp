// The real levels' stops: each level played through stop by stop with its own walkers (the bus set
// down in each bay, its wheels reported as the physics would), and the content check of the stop
// chains against documents with a fault put in.
#include "tests/game/level/level_test_support.h"

#include "engine/vehicle/autopilot.h"
#include "game/bus/bus_handler.h"
#include "game/bus/bus_parts.h"
#include "game/stops/passengers_trigger_handler.h"
#include "game/stops/single_passenger_ai.h"
#include "game/level/checks/stop_chain_check.h"

namespace level_test {
namespace {

// Parameterised on the global level number, so both TEST_P bodies below run once for each level in
// the instantiation list. The helpers go through the gameplay manager's singleton without a null
// check, so call them only after Play has loaded the scene.
class StopsContent : public LevelTest, public ::testing::WithParamInterface<int> {
 protected:
  game::GamePlayManager& manager() { return *game::GamePlayManager::gameplaymanager; }

  // Sets the bus down in the stop's bay at rest and reports its four wheels inside.
  void ParkAt(game::PassengersTriggerHandler& stop) {
    // The pose is set before the wheels are reported, so the handler sees the bus already in its
    // bay. WheelEntered is called directly instead of waiting for physics contacts, which is why
    // the caller can test isEnter without a frame passing.
    engine::Transform& bus = manager().CurrentPlayerBus->transform();
    bus.SetPosition(stop.transform().Position());
    bus.SetRotation(stop.transform().Rotation());
    for (const char* tag : game::PassengersTriggerHandler::kWheelTags)
      for (engine::GameObject* wheel : world().FindGameObjectsWithTag(tag)) stop.WheelEntered(*wheel);
  }

  // Counts by activeSelf, each seat's own flag, so hiding a parent of the seats would not change
  // the result.
  int SeatsShown() {
    int n = 0;
    for (const auto& seat : manager().PlayerBusRig()->Passengers_InBus) n += seat->activeSelf() ? 1 : 0;
    return n;
  }
};

TEST_P(StopsContent, EveryStopIsServedByItsOwnWalkersToTheWin) {
  game::ZRK_GameController& level = Play(GetParam());
  RunFor(0.1);
  const auto& objectives = level.Levels[size_t(GetParam() - 1)].Objectives;
  // Running tally of who should be on board: a pick-up of 3 followed by a drop of 2 leaves 1, and
  // the seats shown must agree after each stop.
  int riders = 0;
  for (size_t i = 0; i < objectives.size(); ++i) {
    auto* stop = objectives[i].FinishPoint->GetComponent<game::PassengersTriggerHandler>();
    ASSERT_NE(stop, nullptr);
    RunFor(0.1);
    ASSERT_EQ(manager().passengertriggerhandler.Get(), stop) << "stop " << i + 1 << " is not the one in play";
    // Read before parking, because a fall of exactly one in this count is the sign that the stop
    // has been served.
    const int before = gm().Objectives;
    ParkAt(*stop);
    ASSERT_TRUE(stop->isEnter) << "stop " << i + 1;
    // Gives the walkers 90 game seconds; if they never finish, the assertion after the loop names
    // the stop instead of the test hanging.
    const double t0 = world().time().time;
    while (gm().Objectives == before && world().time().time < t0 + 90) Frames(1);
    ASSERT_EQ(gm().Objectives, before - 1) << "stop " << i + 1 << " never counted";
    switch (stop->currentPassengerPoint) {
      case game::PassengerPoints::isPassengerPick:
        riders += stop->PassengerCount();
        break;
      case game::PassengerPoints::isPassengerDrop:
        riders -= stop->PassengerCount();
        break;
      default:
        break;
    }
    RunFor(0.1);  // the last walker's seat
    EXPECT_EQ(SeatsShown(), riders) << "after stop " << i + 1;
    // Once a stop is served the bus must be back under physics and the driving camera active, or
    // the player could not drive on.
    EXPECT_FALSE(game::parts::IsKinematic(manager().CurrentPlayerBus->gameObject()));
    EXPECT_TRUE(manager().Vehicle_Camera->gameObject().activeInHierarchy());
    // The passenger list is accepted only while objectives remain; after the last stop the run
    // goes straight on to the win screen.
    if (Active("Canvas/ObjectivePanel") && gm().Objectives > 0) Click("Canvas/ObjectivePanel/Window/Accept_Btn");
  }
  // The win screen comes after GameWinDelay, so the wait is that delay plus half a second. The
  // last playable level shows the final panel in place of the usual one.
  RunFor(level.GameWinDelay + 0.5);
  EXPECT_TRUE(Active(level.currentLevelNumber() == level.PlayableLevels ? "Canvas/FinalComplete" : "Canvas/LevelComplete"));
}

INSTANTIATE_TEST_SUITE_P(Levels, StopsContent,
                         ::testing::Values(1, 2, 3, 4, 5, 6, 21, 22, 23, 24, 25, 26, 41, 42, 43, 44, 45, 46));

// Driven by the autopilot from the spawn, with the passenger list accepted as soon as it shows,
// every level is won before its clock runs out.
TEST_P(StopsContent, TheAutopilotWinsItWithinItsClock) {
  game::ZRK_GameController& level = Play(GetParam(), 0);  // the city bus, the one a new player has
  RunFor(1);
  engine::VehicleController& bus = *manager().CurrentPlayerBus;
  const game::Level_Data& data = level.Levels[size_t(GetParam() - 1)];
  auto& pilot = bus.gameObject().AddComponent<engine::Autopilot>();
  pilot.route = data.LevelObject->FindChild("Route/Waypoints");
  // Added in objective order, the order in which the stops come into play.
  for (const auto& o : data.Objectives) pilot.finishPoints.push_back(o.FinishPoint);
  bus.StartEngine(true);
  const double t0 = world().time().time;
  // Ends on a win, a loss or 600 game seconds; the last bound stops a stuck bus from looping
  // forever on a level without a timer.
  while (gm().Objectives > 0 && gm().GameStatus != game::GameManager::kLoose && world().time().time < t0 + 600) {
    Frames(1);
    // The panel can be showing while its button is not yet interactable, so the click waits for
    // both.
    if (Active("Canvas/ObjectivePanel") && At("Canvas/ObjectivePanel/Window/Accept_Btn")->GetComponent<engine::Button>()->interactable)
      Click("Canvas/ObjectivePanel/Window/Accept_Btn");
  }
  EXPECT_EQ(gm().Objectives, 0) << "level " << GetParam() << ": " << gm().Objectives << " objectives open, "
                                 << level.LevelTime << " s left";
  // LevelTime counts down, so this asks for at least 15 seconds in hand; untimed levels need only
  // their objectives done.
  if (level.timerEnabled()) {
    EXPECT_GE(level.LevelTime, 15) << "level " << GetParam() << " is won with too little margin";
  }
}

TEST_F(LevelTest, ThePassengerListHoldsTheClockUntilItsTicksAreDone) {
  Play(2);  // timed
  RunFor(0.2);
  game::GamePlayManager& manager = *game::GamePlayManager::gameplaymanager;
  // Brings the list up directly, with no need to drive to a stop first.
  manager.Cam_BackAnimation();
  ASSERT_TRUE(Active("Canvas/ObjectivePanel"));
  const float left = controller().LevelTime;
  RunFor(5);
  // Exact equality is meant: five seconds with the list open must not take anything off the clock.
  EXPECT_FLOAT_EQ(controller().LevelTime, left);
  Click("Canvas/ObjectivePanel/Window/Accept_Btn");
  RunFor(3.1);  // three ticks
  EXPECT_FALSE(Active("Canvas/ObjectivePanel"));
  RunFor(2.05);
  EXPECT_LT(controller().LevelTime, left);
}

// ---- the content check ----

struct ChainFault {
  // Also becomes the test's name suffix, so it must be unique and hold only letters, digits and
  // underscores.
  const char* name;
  const char* target;  // an override path inside City_01
  // Values set over the target component's own, as the single entry of the overrides object.
  Json fields;
  const char* fault;   // text the report holds
};

class StopChainCheck : public LevelTest, public ::testing::WithParamInterface<ChainFault> {
 protected:
  // Needs no Play: the check runs on a scratch scene, and the return value is its count while the
  // texts land in `faults`.
  int Check(const Json& overrides, std::vector<std::string>& faults) {
    return CheckCityOneWith(overrides, faults, [](const game::ZRK_GameController& c, const auto& report) {
      return game::CheckStopChains(c, report);
    });
  }
};

// A plain TEST_F on the parameterised fixture, so it must not call GetParam.
TEST_F(StopChainCheck, TheShippedLevelsPlayThrough) {
  std::vector<std::string> faults;
  EXPECT_EQ(Check(Json::object(), faults), 0) << (faults.empty() ? "" : faults[0]);
}

TEST_P(StopChainCheck, AFaultInTheChainIsReportedWithItsStop) {
  std::vector<std::string> faults;
  // At least one, not exactly one, since a single bad stop can upset later links of the chain. The
  // expected text must still be in the first report.
  EXPECT_GE(Check(Json{{GetParam().target, GetParam().fields}}, faults), 1);
  ASSERT_FALSE(faults.empty());
  EXPECT_NE(faults[0].find("level 1, stop"), std::string::npos) << faults[0];
  EXPECT_NE(faults[0].find(GetParam().fault), std::string::npos) << faults[0];
}

// Each case breaks one component of City_01, which is why the reports are expected to say level 1.
// For instance, five null Points exceed the limit of 4 by their number alone.
INSTANTIATE_TEST_SUITE_P(
    Faults, StopChainCheck,
    ::testing::Values(
        ChainFault{"DropOfARiderNeverPicked", "Route/Stops/Stop_1:PassengersTriggerHandler",
                   {{"Passengers", {"@./Passengers/Passenger_1_1", "@./Passengers/Passenger_1_2"}}},
                   "not on board and due to get off"},
        ChainFault{"WalkerNotWaitingToBoard", "Passengers/Passenger_1_2:SinglePassengerAI", {{"In_Bus", false}},
                   "not waiting to board"},
        ChainFault{"DropOfARiderDueABreak", "Passengers/Passenger_1_3:SinglePassengerAI", {{"isStayLevel", true}},
                   "due to get off"},
        ChainFault{"PointsLongerThanTheBusPaths", "Passengers/Passenger_1_1:SinglePassengerAI",
                   {{"Points", {nullptr, nullptr, nullptr, nullptr, nullptr}}}, "Points; it needs 1 to 4"},
        ChainFault{"FuelStopWithPassengers", "Route/Stops/Stop_2:PassengersTriggerHandler",
                   {{"currentPassengerPoint", "isFueling"}}, "a fuel stop walks nobody"}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace level_test
