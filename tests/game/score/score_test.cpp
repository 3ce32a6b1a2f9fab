// The driving score: each penalty caused on purpose shows as exactly its own line; the records
// file keeps the best apart from the save and survives damage.
#include <fstream>
#include <functional>
#include <sstream>

#include <gtest/gtest.h>

#include "engine/nav/nav_components.h"
#include "engine/physics/collider.h"
#include "engine/physics/rigidbody.h"
#include "engine/platform/sha256.h"
#include "engine/render_components/scene_components.h"
#include "engine/traffic/junction.h"
#include "engine/traffic/traffic_system.h"
#include "engine/vehicle/autopilot.h"
#include "game/bus/bus_handler.h"
#include "game/cab/gameplay_ui_handler.h"
#include "game/core/zrk_save_load.h"
#include "game/score/driving_score.h"
#include "game/score/score_meter.h"
#include "game/score/score_records.h"
#include "game/score/score_rules.h"
#include "game/stops/walker_ai.h"
#include "game/world/pedistrian_controller.h"
#include "game/world/walker_space.h"
#include "tests/game/level/level_test_support.h"

namespace {

using game::DrivingScore;
using game::ScorePart;

// ---- the arithmetic: each cause loses points in its own part, named by its own words ----

struct PenaltyCase {
  const char* name;
  std::function<void(DrivingScore&)> cause;
  ScorePart part;
  const char* line;  // the part's line starts with this
};

TEST(DrivingScore, EachPenaltyShowsAsItsOwnLineAndNoOther) {
  const std::vector<PenaltyCase> cases = {
      {"hard braking with riders", [](DrivingScore& s) { for (int i = 0; i < 60; ++i) s.Comfort(0.02f, -4.0f, 0, 0, true, "before Market Street"); },
       ScorePart::Comfort, "Comfort -4: Hard braking before Market Street"},
      {"sharp turn with riders", [](DrivingScore& s) { for (int i = 0; i < 50; ++i) s.Comfort(0.02f, 0, 4.0f, 0, true, "before Town Hall"); },
       ScorePart::Comfort, "Comfort -3: Sharp turn before Town Hall"},
      {"speeding", [](DrivingScore& s) { for (int i = 0; i < 100; ++i) s.Speed(0.02f, 63, 50, "on the way to Library"); },
       ScorePart::Rules, "Rules -4: Speeding over 50 km/h on the way to Library"},
      {"a car hit", [](DrivingScore& s) { s.Collision(DrivingScore::Hit::Traffic, 5000, "before Depot"); },
       ScorePart::Rules, "Rules -8: Hit a car before Depot"},
      {"scenery hit", [](DrivingScore& s) { s.Collision(DrivingScore::Hit::Scenery, 5000, "before Depot"); },
       ScorePart::Rules, "Rules -5: Hit the scenery before Depot"},
      {"doors open while moving", [](DrivingScore& s) { for (int i = 0; i < 100; ++i) s.Doors(true, 12, "before Depot"); },
       ScorePart::Rules, "Rules -5: Doors open while moving before Depot"},
      {"someone on foot hit", [](DrivingScore& s) { s.HitWalker(2.5f, "before Depot"); },
       ScorePart::Rules, "Rules -15: Hit a pedestrian before Depot"},
      {"parked off the line", [](DrivingScore& s) { s.Stop("Museum", 1.35f, 0, 5); },
       ScorePart::Precision, "Precision -6: Parked 1.4 m off the line at Museum"},
      {"into the bay too fast", [](DrivingScore& s) { s.Stop("Park", 0, 0, 28); },
       ScorePart::Precision, "Precision -6: Into Park at 28 km/h"},
      {"little time left", [](DrivingScore& s) { s.TimeLeft(30, 300); },
       ScorePart::Time, "Time -9: Won with only 0:30 left"},
      {"a red light run", [](DrivingScore& s) { s.RedLight("Mill Lane"); },
       ScorePart::Rules, "Rules -10: Red light on Mill Lane"},
      {"a turn without the indicator", [](DrivingScore& s) { s.TurnWithoutIndicator("Oak Street"); },
       ScorePart::Rules, "Rules -4: Turn without indicator at Oak Street"},
      {"slow on an untimed route", [](DrivingScore& s) { s.TimeAgainstEstimate(460, 200); },
       ScorePart::Time, "Time -7: Took 7:40 for a route of about 3:20"},
  };
  for (const auto& c : cases) {
    DrivingScore s;
    c.cause(s);
    EXPECT_EQ(s.Line(c.part), c.line) << c.name;
    for (int p = 0; p < game::kScoreParts; ++p)
      if (ScorePart(p) != c.part) {
        EXPECT_EQ(s.Lost(ScorePart(p)), 0.0f) << c.name << ": " << s.Line(ScorePart(p));
      }
    EXPECT_LT(s.Score(), 100) << c.name;
  }
}

TEST(DrivingScore, CarefulDrivingLosesNothing) {
  DrivingScore s;
  for (int i = 0; i < 500; ++i) {
    s.Comfort(0.02f, -2.0f, 2.5f, 5.0f, true, "before X");  // within every limit
    s.Speed(0.02f, 52, 50, "x");                             // within the tolerance
  }
  s.Comfort(0.02f, -9.0f, 9.0f, 50, false, "before X");  // nobody on board to feel it
  s.Collision(DrivingScore::Hit::Traffic, 1000, "x");     // a touch, not a collision
  s.HitWalker(0.5f, "x");                                 // someone walking into a creeping bus
  s.Doors(true, 2, "x");                                  // open at a standstill
  s.Doors(false, 40, "x");
  s.Stop("A", 0.3f, 0.9f, 12);
  s.TimeLeft(120, 300);
  s.TimeAgainstEstimate(300, 200);
  EXPECT_EQ(s.Score(), 100);
  EXPECT_TRUE(s.Moments().empty());
  EXPECT_EQ(s.Line(ScorePart::Comfort), "Comfort: no points lost");
  EXPECT_EQ(s.Stars(60, 90), 3);
}

TEST(DrivingScore, PartsAreCappedAndTheWorstMomentIsNamed) {
  DrivingScore s;
  for (int i = 0; i < 10; ++i) s.Collision(DrivingScore::Hit::Scenery, 2000, "before A");
  s.Collision(DrivingScore::Hit::Pedestrian, 2000, "before B");
  EXPECT_EQ(s.Lost(ScorePart::Rules), s.tuning().cap[size_t(ScorePart::Rules)]);
  EXPECT_EQ(s.Line(ScorePart::Rules), "Rules -35: Hit a pedestrian before B");
  EXPECT_EQ(s.Score(), 65);
  EXPECT_EQ(s.Stars(60, 90), 2);
  EXPECT_EQ(s.Stars(70, 90), 1);
  // One run of hard braking is one moment, however many steps it lasts.
  DrivingScore b;
  for (int i = 0; i < 20; ++i) b.Comfort(0.02f, -4, 0, 0, true, "before C");
  for (int i = 0; i < 20; ++i) b.Comfort(0.02f, 0, 0, 0, true, "before C");
  for (int i = 0; i < 20; ++i) b.Comfort(0.02f, -4, 0, 0, true, "before D");
  ASSERT_EQ(b.Moments().size(), 2u);
  EXPECT_EQ(b.Moments()[1].what, "Hard braking before D");
}

// Who drove into whom, from the velocities and the contact's normal (from the other to the bus);
// the bus heads +z, its right is +x.
TEST(ScoreFault, TheOneClosingInRanIntoTheOther) {
  const glm::vec3 right(1, 0, 0);
  struct Case {
    const char* name;
    glm::vec3 bus, theirs, normal;
    bool busFault;
  };
  const glm::vec3 fromAhead(0, 0, -1), fromLeftFrontCorner = glm::normalize(glm::vec3(0.96f, 0, -0.28f));
  const std::vector<Case> cases = {
      {"into a car standing ahead", {0, 0, 6}, {0, 0, 0}, fromAhead, true},
      {"into a slower car ahead", {0, 0, 8}, {0, 0, 3}, fromAhead, true},
      {"a car into the standing bus", {0, 0, 0}, {0, 0, -5}, fromAhead, false},
      {"a touch at a crawl", {0, 0, 0.5f}, {0, 0, 0}, fromAhead, false},
      // A faster car on its left cuts in and its tail meets the bus's front corner.
      {"a car cutting in at the front corner", {0, 0, 5.1f}, {1.6f, 0, 8.9f}, fromLeftFrontCorner, false},
      // The bus pulls out of a bay to its left into a car passing it.
      {"pulling out into a passing car", {-1.5f, 0, 7.2f}, {0, 0, 7.0f}, glm::vec3(1, 0, 0), true},
      {"a car swerving into the bus's side", {0, 0, 6}, {2, 0, 6}, glm::vec3(1, 0, 0), false},
      // A faster car cuts across the bus's nose: met head on, but drawing away.
      {"a car cutting across the nose", {0, 0, 2.6f}, {1.6f, 0, 8.8f}, fromAhead, false},
      {"head on, both moving", {0, 0, 5}, {0, 0, -5}, fromAhead, true},
  };
  for (const auto& c : cases)
    EXPECT_EQ(game::BusDroveInto(c.bus, c.bus, c.theirs, c.normal, right), c.busFault) << c.name;
}

// ---- in the real gameplay scene: the meter reads the simulation ----

class ScoreMeterTest : public level_test::LevelTest {
 protected:
  game::ScoreMeter& meter() {
    game::ScoreMeter* m = game::ScoreMeter::Current();
    EXPECT_NE(m, nullptr);
    return *m;
  }
  engine::VehicleController& bus() { return *game::GamePlayManager::gameplaymanager->CurrentPlayerBus.Get(); }
  void Riders(int n) {
    game::BusHandler* rig = game::GamePlayManager::gameplaymanager->PlayerBusRig();
    ASSERT_NE(rig, nullptr);
    for (int i = 0; i < n; ++i) rig->ShowPassengerInBus();
  }
  // The driver's keys, as a player presses them.
  void Key(const char* key, bool down) {
    world().input().QueueKey(key, down);
    Frames(1);
  }
  // Full throttle until `kmh`, within `seconds`; the throttle stays held.
  void DriveUpTo(float kmh, double seconds = 20) {
    bus().StartEngine(true);
    Key("Up", true);
    const double end = world().time().time + seconds;
    while (bus().SignedSpeed() < kmh && world().time().time < end) world().Step(kDt);
    ASSERT_GE(bus().SignedSpeed(), kmh);
  }
  void BrakeHard(double seconds) {
    Key("Up", false);
    Key("Down", true);
    RunFor(seconds);
    Key("Down", false);
  }
  void ExpectOnly(ScorePart part, const std::string& line) {
    const auto& s = meter().score();
    EXPECT_EQ(s.Line(part).substr(0, line.size()), line) << s.Line(part);
    for (int p = 0; p < game::kScoreParts; ++p)
      if (ScorePart(p) != part) {
        EXPECT_EQ(s.Lost(ScorePart(p)), 0.0f) << s.Line(ScorePart(p));
      }
  }
  void NoTraffic() {
    // The street to the first stop, with nothing else on it.
    if (engine::GameObject* t = At("Traffic")) t->SetActive(false);
  }
  // City 1's light, on its first street (Mill Lane), held at one phase for the whole test.
  engine::Junction& HoldLight(engine::SignalPhase phase) {
    engine::GameObject* go = At("Levels/City_01/Scenery/Junctions/Junction_1");
    EXPECT_NE(go, nullptr);
    auto& j = *go->GetComponent<engine::Junction>();
    EXPECT_TRUE(j.Signalled());
    j.green = phase == engine::SignalPhase::Green ? 1e6f : 0.0f;
    j.amber = 0;
    j.red = phase == engine::SignalPhase::Red ? 1e6f : 0.0f;
    j.offset = 0;
    return j;
  }
  // How far the bus's middle is past the light's stop line on its side (negative: short of it).
  float PastTheLine(const engine::Junction& j) {
    const auto line = j.WorldStopLine(0);
    const glm::vec3 p = bus().transform().Position();
    return glm::dot(glm::vec2(p.x, p.z) - line.point, line.direction);
  }
  game::GamePlayUIHandler& dash() { return *game::GamePlayManager::gameplaymanager->gameplayUIHandler.Get(); }
  // The autopilot at the wheel, as the script command starts it.
  engine::Autopilot& Autopilot(int level) {
    engine::GameObject* route = At("Levels/City_0" + std::to_string(level) + "/Route/Waypoints");
    EXPECT_NE(route, nullptr);
    auto& pilot = bus().gameObject().AddComponent<engine::Autopilot>();
    pilot.SetEnabled(false);
    pilot.route = route;
    for (const auto& o : controller().Levels[size_t(level - 1)].Objectives) pilot.finishPoints.push_back(o.FinishPoint);
    return pilot;
  }
  // Steps until `done` or `seconds` pass; whether it came.
  bool RunUntilTrue(double seconds, const std::function<bool()>& done) {
    const double end = world().time().time + seconds;
    while (world().time().time < end) {
      world().Step(kDt);
      if (done()) return true;
    }
    return false;
  }
};

TEST_F(ScoreMeterTest, HardBrakingWithRidersOnBoardCostsComfort) {
  Play(1);
  NoTraffic();
  Frames(30);
  Riders(3);
  DriveUpTo(30);
  BrakeHard(4);
  ExpectOnly(ScorePart::Comfort, "Comfort -");
  EXPECT_NE(meter().score().Line(ScorePart::Comfort).find("Hard braking before Market Street"), std::string::npos)
      << meter().score().Line(ScorePart::Comfort);
}

TEST_F(ScoreMeterTest, TheSameBrakingWithNobodyOnBoardCostsNothing) {
  Play(1);
  NoTraffic();
  Frames(30);
  DriveUpTo(30);
  BrakeHard(4);
  EXPECT_EQ(meter().score().Score(), 100) << meter().ToJson().dump();
}

TEST_F(ScoreMeterTest, SpeedingPastTheRoadsLimitCostsRules) {
  Play(1);
  NoTraffic();
  Frames(30);
  game::ScoreLevelRules rules = meter().rules();
  EXPECT_EQ(rules.speedLimitKmh, 50);  // the city's
  rules.speedLimitKmh = 20;             // reached on the first street
  meter().SetRules(rules);
  DriveUpTo(32);
  RunFor(1.5);
  Key("Up", false);
  ExpectOnly(ScorePart::Rules, "Rules -");
  EXPECT_NE(meter().score().Line(ScorePart::Rules).find("Speeding over 20 km/h on the way to Market Street"),
            std::string::npos)
      << meter().score().Line(ScorePart::Rules);
}

TEST_F(ScoreMeterTest, HittingAParkedCarCostsRules) {
  Play(1);
  NoTraffic();
  Frames(30);
  // A parked car across the street ahead of the spawn.
  const engine::Transform& spawn = bus().transform();
  engine::GameObject& car = world().CreateGameObject("ParkedCar");
  car.transform().SetPosition(spawn.Position() + spawn.Forward() * 30.0f + glm::vec3(0, 0.8f, 0));
  car.transform().SetRotation(spawn.Rotation());
  car.AddComponent<engine::BoxCollider>().size = {4.5f, 1.5f, 2.0f};
  auto* body = &car.AddComponent<engine::Rigidbody>();
  body->isKinematic = true;
  body->mass = 1200;
  Frames(2);
  DriveUpTo(20);
  RunFor(6);  // into it, then pushing against it
  Key("Up", false);
  ExpectOnly(ScorePart::Rules, "Rules -8: Hit a car before Market Street");
  EXPECT_EQ(meter().score().Moments().size(), 1u) << meter().ToJson().dump();  // one collision, however long it scrapes
}

// A car of the level's own traffic, queued at Mill Lane's red light and standing there: the bus
// driven into its back costs exactly the car line, once; crept into it under 1 m/s, a nudge, nothing
// (the bus still touches it). The bus's weight puts even the nudge over the impulse's 1500 N s: the
// closing speed is what tells it from a collision.
TEST_F(ScoreMeterTest, DrivingIntoATrafficCarStandingAtARedLight) {
  for (const bool crash : {true, false}) {
    SCOPED_TRACE(crash ? "driven into it" : "crept into it");
    Play(1);
    engine::Junction& light = HoldLight(engine::SignalPhase::Red);
    auto& traffic = engine::TrafficSystem::Of(world());
    ASSERT_TRUE(RunUntilTrue(10, [&] { return traffic.Running(); })) << "the level's traffic starts";
    traffic.SetMaxVehicles(0);  // no other car comes: this one alone, where the test puts it
    // The lane the bus drives, which crosses the light's line on its side.
    int lane = -1;
    float lineAt = 0;
    for (int i = 0; i < traffic.LaneCount() && lane < 0; ++i)
      if (const auto* stops = traffic.LaneStops(i))
        for (const auto& st : *stops)
          if (traffic.Junctions()[size_t(st.junction)].Get() == &light && st.line == 0) {
            lane = i;
            lineAt = st.s;
          }
    ASSERT_GE(lane, 0) << "a lane crosses Mill Lane's line on the bus's side";
    engine::GameObject* car = traffic.SpawnAt(lane, lineAt - 30, 8);
    ASSERT_NE(car, nullptr);
    auto carSpeed = [&] {
      for (const auto& v : traffic.Vehicles())
        if (v.object.Get() == car) return v.speed;
      return -1.0f;
    };
    ASSERT_TRUE(RunUntilTrue(15, [&] { return carSpeed() == 0.0f; })) << "the car stops at the red line";
    RunFor(1);
    ASSERT_EQ(carSpeed(), 0.0f) << "and stands there";
    const glm::vec3 carAt = car->transform().Position(), ahead = car->transform().Forward();
    // Behind it, going its way: 12 m of road to run up on, or a few centimetres to creep.
    bus().PlaceAt(carAt - ahead * (crash ? 22.0f : 9.0f) + glm::vec3(0, 0.3f, 0), car->transform().Rotation());
    Frames(20);
    ASSERT_EQ(meter().score().Score(), 100) << meter().ToJson().dump();
    bus().StartEngine(true);
    engine::Rigidbody& body = *bus().gameObject().GetComponent<engine::Rigidbody>();
    std::vector<engine::BodyContact> contacts;
    bool touched = false;
    float fastest = 0;
    const double end = world().time().time + 8;
    while (world().time().time < end) {
      const float kmh = bus().SignedSpeed();
      // Driven: full throttle. Crept: throttle only while under 2 km/h.
      const bool throttle = crash || kmh < 2.0f;
      world().input().QueueKey("Up", throttle);
      world().Step(kDt);
      fastest = std::max(fastest, bus().SignedSpeed());
      contacts.clear();
      engine::ContactsOf(body, contacts);
      for (const auto& c : contacts)
        if (c.other && (&c.other->gameObject() == car || c.other->gameObject().IsChildOf(*car))) touched = true;
      if (touched && crash) break;
    }
    Key("Up", false);
    RunFor(2);
    ASSERT_TRUE(touched) << "the bus reached the car (fastest " << fastest << " km/h)";
    EXPECT_LT(PastTheLine(light), 0.0f) << "held short of the line by the car";
    if (crash) {
      EXPECT_GT(fastest, 10.0f);
      ExpectOnly(ScorePart::Rules, "Rules -8: Hit a car before Market Street");
      EXPECT_EQ(meter().score().Moments().size(), 1u) << meter().ToJson().dump();
      EXPECT_TRUE(log_.Contains("Score: Hit a car before Market Street (" + car->name() + ",")) << "that car";
    } else {
      EXPECT_LT(fastest, 3.6f) << "under 1 m/s";
      EXPECT_EQ(meter().score().Score(), 100) << meter().ToJson().dump();
    }
    TearDown();
    SetUp();
  }
}

// One of the low walls along the edge of city 1's first street, the bus put on the road facing it
// and driven into it: exactly the scenery line, once, however long it pushes against it.
TEST_F(ScoreMeterTest, DrivingIntoAWallCostsTheSceneryLine) {
  Play(1);
  NoTraffic();
  Frames(30);
  engine::GameObject* wall = At("Levels/City_01/Scenery/Edge/Wall_114");
  ASSERT_NE(wall, nullptr);
  ASSERT_NE(wall->GetComponent<engine::BoxCollider>(), nullptr);
  ASSERT_EQ(wall->GetComponent<engine::Rigidbody>(), nullptr) << "static scenery";
  const glm::vec3 at = wall->transform().Position();
  // Across the road from it, on the far lane, heading for it.
  bus().PlaceAt({at.x + 13.0f, 0.3f, at.z}, engine::LookRotation({-1, 0, 0}));
  Frames(20);
  ASSERT_EQ(meter().score().Score(), 100) << meter().ToJson().dump();
  engine::Rigidbody& body = *bus().gameObject().GetComponent<engine::Rigidbody>();
  std::vector<engine::BodyContact> contacts;
  bool touched = false;
  float fastest = 0;
  bus().StartEngine(true);
  Key("Up", true);
  ASSERT_TRUE(RunUntilTrue(8, [&] {
    fastest = std::max(fastest, bus().SignedSpeed());
    contacts.clear();
    engine::ContactsOf(body, contacts);
    for (const auto& c : contacts)
      if (c.other && &c.other->gameObject() == wall) touched = true;
    return touched;
  })) << "the bus reached the wall (fastest " << fastest << " km/h)";
  RunFor(3);  // pushing against it
  Key("Up", false);
  ExpectOnly(ScorePart::Rules, "Rules -5: Hit the scenery before Market Street");
  EXPECT_EQ(meter().score().Moments().size(), 1u) << meter().ToJson().dump();
  EXPECT_TRUE(log_.Contains("Score: Hit the scenery before Market Street (Wall_114,")) << "the wall, not the kerb";
}

// The doors opened at a standstill and the bus driven off with them open: one moment, however
// long it runs so; opened at the stops (the bus frozen) they cost nothing.
TEST_F(ScoreMeterTest, DrivingOffWithTheDoorsOpenCostsRules) {
  Play(1);
  NoTraffic();
  Frames(30);
  game::GamePlayManager::gameplaymanager->OpenBusDoors();
  RunFor(2);
  EXPECT_EQ(meter().score().Score(), 100);  // standing with them open is no fault
  DriveUpTo(15);
  RunFor(3);
  Key("Up", false);
  ExpectOnly(ScorePart::Rules, "Rules -5: Doors open while moving before Market Street");
  EXPECT_EQ(meter().score().Moments().size(), 1u) << meter().ToJson().dump();
}

// Someone on foot carries no collider: the bus's body finds them. A pedestrian of the crowd and a
// passenger waiting for the bus, each standing in the street ahead: the bus drives into them,
// costs exactly one pedestrian hit, and knocks them aside (never through them), where they stand a
// moment and are free to walk on.
TEST_F(ScoreMeterTest, HittingSomeoneOnFootCostsRulesAndKnocksThemAside) {
  for (const bool pedestrian : {true, false}) {
    SCOPED_TRACE(pedestrian ? "a pedestrian" : "a passenger waiting for the bus");
    Play(1);
    NoTraffic();
    Frames(30);
    const engine::Transform& spawn = bus().transform();
    engine::GameObject* placed = At("Levels/City_01/Passengers/Passenger_1_1");
    if (pedestrian) {
      placed = &world().CreateGameObject("Walker");
      placed->AddComponent<engine::NavMeshAgent>();
      placed->AddComponent<game::PedistrianController>();
    }
    ASSERT_NE(placed, nullptr);
    engine::GameObject& walker = *placed;
    auto knocked = [&] {
      return pedestrian ? walker.GetComponent<game::PedistrianController>()->knocked()
                        : walker.GetComponent<game::WalkerAI>()->knocked();
    };
    const glm::vec3 at = spawn.Position() + spawn.Forward() * 25.0f;
    walker.transform().SetPosition(at);
    Frames(2);
    // Standing there: no wandering off before the bus comes.
    if (auto* p = walker.GetComponent<game::PedistrianController>()) {
      p->behaviour = game::Behaviour::None;
      p->navAgent()->ResetPath();
      walker.transform().SetPosition(at);
    }
    DriveUpTo(20);
    bool wasKnocked = false;
    for (int i = 0; i < 300; ++i) {
      world().Step(kDt);
      wasKnocked = wasKnocked || knocked();
      // Never inside the bus's body.
      std::vector<game::SolidBox> body;
      game::AddSolidBoxes(bus().gameObject(), false, walker.transform().Position(), 1, body);
      for (const auto& b : body) ASSERT_FALSE(b.Contains(walker.transform().Position())) << "step " << i;
    }
    Key("Up", false);
    ExpectOnly(ScorePart::Rules, "Rules -15: Hit a pedestrian before Market Street");
    EXPECT_EQ(meter().score().Moments().size(), 1u) << meter().ToJson().dump();
    EXPECT_TRUE(wasKnocked);
    RunFor(3);
    EXPECT_FALSE(knocked());  // back on its feet
  }
}

// Over Mill Lane's stop line on red: that line alone, the word at the bar's edge, the red lamps lit.
TEST_F(ScoreMeterTest, RunningARedLightCostsRules) {
  Play(1);
  NoTraffic();
  engine::Junction& light = HoldLight(engine::SignalPhase::Red);
  Frames(30);
  ASSERT_EQ(light.phase(), engine::SignalPhase::Red);
  for (auto* lamp : light.gameObject().GetComponentsInChildren<engine::MeshRenderer>()) {
    if (lamp->gameObject().name() == "Lamp_red") {
      EXPECT_GT(lamp->color.r, 0.9f) << "the red lamps are lit";
    }
    if (lamp->gameObject().name() == "Lamp_green") {
      EXPECT_LT(lamp->color.g, 0.3f) << "the green ones dim";
    }
  }
  ASSERT_LT(PastTheLine(light), -20.0f) << "the bus starts short of the line";
  DriveUpTo(25);
  Key("Up", false);
  std::string said;
  ASSERT_TRUE(RunUntilTrue(15, [&] {
    if (!meter().score().Moments().empty() && meter().Feedback) said = meter().Feedback->text;
    return PastTheLine(light) > 2;
  })) << "the bus rolled over the line";
  ExpectOnly(ScorePart::Rules, "Rules -10: Red light on Mill Lane");
  EXPECT_EQ(meter().score().Moments().size(), 1u) << meter().ToJson().dump();
  EXPECT_EQ(said, "Red light!");
}

// The same drive on green costs nothing.
TEST_F(ScoreMeterTest, TheSameDriveOnGreenCostsNothing) {
  Play(1);
  NoTraffic();
  engine::Junction& light = HoldLight(engine::SignalPhase::Green);
  Frames(30);
  DriveUpTo(25);
  Key("Up", false);
  ASSERT_TRUE(RunUntilTrue(15, [&] { return PastTheLine(light) > 2; }));
  EXPECT_EQ(meter().score().Score(), 100) << meter().ToJson().dump();
}

// The autopilot stands at the red line (its middle short of it) for as long as it is red and goes
// on green; the run costs nothing.
TEST_F(ScoreMeterTest, TheAutopilotWaitsAtRedAndGoesOnGreen) {
  Play(1);
  NoTraffic();
  engine::Junction& light = HoldLight(engine::SignalPhase::Red);
  Frames(30);
  bus().StartEngine(true);
  Autopilot(1).SetEnabled(true);
  RunFor(40);
  EXPECT_LT(bus().speed, 0.5f) << "standing";
  EXPECT_LT(PastTheLine(light), -3.0f) << "short of the line";
  EXPECT_GT(PastTheLine(light), -15.0f) << "near it";
  HoldLight(engine::SignalPhase::Green);
  EXPECT_TRUE(RunUntilTrue(20, [&] { return PastTheLine(light) > 5; })) << "on over it on green";
  EXPECT_EQ(meter().score().Lost(ScorePart::Rules), 0.0f) << meter().ToJson().dump();
}

// City 3's first corner, Baker Street, turned right by the autopilot: with the indicator it works
// itself the turn is clean; without one, or with the left one on, it costs that line alone.
TEST_F(ScoreMeterTest, TurningAtAJunctionWithoutTheIndicatorCostsRules) {
  struct Case {
    const char* name;
    bool autopilotIndicates;
    bool leftOn;
    bool costs;
  };
  for (const Case c : {Case{"the autopilot indicates", true, false, false}, Case{"no indicator", false, false, true},
                       Case{"the left indicator", false, true, true}}) {
    SCOPED_TRACE(c.name);
    Play(3);
    NoTraffic();
    Frames(30);
    // Short of the corner, driving to where the second stop is.
    bus().PlaceAt({3, 0.3f, 112}, engine::LookRotation({0, 0, 1}));
    engine::GameObject* stop2 = At("Levels/City_03/Route/Stops/Stop_2");
    ASSERT_NE(stop2, nullptr);
    engine::GameObject& finish = world().CreateGameObject("TestFinish");
    finish.transform().SetPosition(stop2->transform().Position());
    finish.transform().SetRotation(stop2->transform().Rotation());
    auto& box = finish.AddComponent<engine::BoxCollider>();
    box.isTrigger = true;
    box.center = {0, 1.5f, 0};
    box.size = {4.6f, 3, 15};
    bus().StartEngine(true);
    engine::Autopilot& pilot = Autopilot(3);
    pilot.finishPoints = {engine::Ref<engine::GameObject>(&finish)};
    pilot.indicate = c.autopilotIndicates;
    pilot.SetEnabled(true);
    if (c.leftOn) dash().Left_Indicator();
    bool indicatedRight = false;
    ASSERT_TRUE(RunUntilTrue(40, [&] {
      indicatedRight = indicatedRight || dash().isRightindicatorOn;
      return bus().transform().Position().x > 30;
    })) << "round the corner";
    EXPECT_EQ(indicatedRight, c.autopilotIndicates);
    if (c.costs) {
      ExpectOnly(ScorePart::Rules, "Rules -4: Turn without indicator at Baker Street");
      EXPECT_EQ(meter().score().Moments().size(), 1u) << meter().ToJson().dump();
    } else {
      EXPECT_EQ(meter().score().Score(), 100) << meter().ToJson().dump();
      EXPECT_FALSE(dash().isRightindicatorOn) << "switched off after the turn";
    }
    TearDown();
    SetUp();
  }
}

TEST_F(ScoreMeterTest, DumpStateShapeAndTheLevelsRules) {
  Play(1);
  Frames(10);
  const auto j = meter().ToJson();
  EXPECT_EQ(j["score"], 100);
  EXPECT_EQ(j["stars"], 3);
  for (const char* part : {"comfort", "rules", "precision", "time"}) EXPECT_EQ(j["lost"][part], 0.0) << part;
  EXPECT_EQ(meter().rules().stops, (std::vector<std::string>{"Market Street", "Town Hall"}));
}

// Every defined level has its score rules, its stops named, thresholds the validator accepts.
TEST(ScoreRules, ContentCoversEveryLevel) {
  const auto table = game::LoadScoreRules(std::filesystem::path(BUSWAY_CONTENT_DIR) / game::kScoreRulesFile);
  ASSERT_EQ(table.error, "");
  for (int level : {1, 2, 3, 4, 5, 6, 21, 22, 23, 24, 25, 26, 41, 42, 43, 44, 45, 46}) {
    const auto* r = table.Of(level);
    ASSERT_NE(r, nullptr) << level;
    EXPECT_LT(r->twoStars, r->threeStars) << level;
    for (const auto& name : r->stops) EXPECT_EQ(name.find("stop "), std::string::npos) << level << ": " << name;
  }
}

// ---- the records file ----

class ScoreRecordsTest : public level_test::LevelTest {
 protected:
  std::filesystem::path Records() { return dir_.path() / "Records.json"; }
  std::string Bytes(const std::filesystem::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
  }
  void Write(const std::filesystem::path& p, const std::string& text) { std::ofstream(p, std::ios::binary) << text; }
};

TEST_F(ScoreRecordsTest, KeepsTheBestAndReadsItBack) {
  game::ScoreRecords r;
  r.Load();
  EXPECT_TRUE(r.All().empty());
  EXPECT_FALSE(std::filesystem::exists(Records()));  // nothing written until there is a result
  EXPECT_TRUE(r.Offer(1, 71, 2));
  EXPECT_FALSE(r.Offer(1, 65, 2));  // worse: kept as it was
  EXPECT_TRUE(r.Offer(1, 93, 3));
  EXPECT_TRUE(r.Offer(22, 60, 2));
  game::ScoreRecords again;
  again.Load();
  ASSERT_NE(again.Best(1), nullptr);
  EXPECT_EQ(again.Best(1)->score, 93);
  EXPECT_EQ(again.Best(1)->stars, 3);
  EXPECT_EQ(again.Best(22)->stars, 2);
  EXPECT_EQ(again.Best(2), nullptr);
}

TEST_F(ScoreRecordsTest, DamageIsMovedAsideAndNeverTouchesTheSave) {
  SetProgress([](game::SaveData& s) { s.Coins = 1234; });
  const std::string save = Bytes(dir_.path() / "SavedGame.json");
  const std::string goodLevels = R"({"1":{"score":90,"stars":3}})";
  const std::vector<std::pair<const char*, std::string>> damage = {
      {"not JSON", "{\"levels\": {"},
      {"digest does not match", R"({"levels":{"1":{"score":100,"stars":3}},"digest":")" + engine::Sha256Hex(goodLevels) + "\"}"},
      {"wrong types", R"({"levels":{"1":{"score":"lots","stars":3}},"digest":"x"})"},
      {"no digest", R"({"levels":{}})"},
  };
  int n = 0;
  for (const auto& [what, text] : damage) {
    Write(Records(), text);
    game::ScoreRecords r;
    r.Load();
    ++n;
    EXPECT_TRUE(r.All().empty()) << what;
    EXPECT_FALSE(std::filesystem::exists(Records())) << what;
    const auto kept = dir_.path() / ("Records.json.corrupt-" + std::to_string(n));
    if (n <= game::ScoreRecords::kKeptDamaged) {
      EXPECT_EQ(Bytes(kept), text) << what;
    }
    // A new result after the damage is written as a sound file.
    EXPECT_TRUE(r.Offer(3, 80, 2)) << what;
    game::ScoreRecords again;
    again.Load();
    EXPECT_EQ(again.Best(3)->score, 80) << what;
    std::filesystem::remove(Records());
  }
  EXPECT_EQ(Bytes(dir_.path() / "SavedGame.json"), save);
  game::ZRK_SaveLoad::LoadProgress();
  EXPECT_EQ(game::SaveData::Instance()->Coins, 1234);
}

// A data folder from before the records (a save, no Records.json) plays and wins as before: the
// save keeps its layout and digest, the coins are paid as ever, and the records file appears.
TEST_F(ScoreRecordsTest, AnOldDataFolderWithoutRecordsLoadsAndPaysAsBefore) {
  SetProgress([](game::SaveData& s) { s.Coins = 500; });
  const level_test::Json before = SaveFile();
  ASSERT_FALSE(std::filesystem::exists(Records()));
  Play(1);
  Frames(10);
  CompleteObjectives();
  RunFor(8);
  const level_test::Json after = SaveFile();
  EXPECT_EQ(after["Coins"], 800);  // 300 for city level 1, as before
  std::vector<std::string> keysBefore, keysAfter;
  for (const auto& [k, v] : before.items()) keysBefore.push_back(k);
  for (const auto& [k, v] : after.items()) keysAfter.push_back(k);
  EXPECT_EQ(keysAfter, keysBefore);  // the save's layout is unchanged
  ASSERT_TRUE(std::filesystem::exists(Records()));
  game::ScoreRecords r;
  r.Load();
  ASSERT_NE(r.Best(1), nullptr);
  EXPECT_GE(r.Best(1)->stars, 1);
}

}  // namespace
