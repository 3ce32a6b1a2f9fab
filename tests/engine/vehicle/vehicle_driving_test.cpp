// The shipped buses driven on flat ground: how they accelerate, brake, steer and hold the road,
// and the rules of the controls (engine, top speed, cruise, reverse, kinematic). The figures are
// measured and checked against what a bus should feel like.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "vehicle_test_support.h"

using namespace engine;
using engine::test::BusFixture;

namespace {

float Heading(const GameObject& g) {
  const glm::vec3 f = g.transform().Forward();
  return glm::degrees(std::atan2(f.x, f.z));
}

float Tilt(const GameObject& g) {
  return glm::degrees(std::acos(std::clamp(glm::dot(g.transform().Up(), glm::vec3(0, 1, 0)), -1.0f, 1.0f)));
}

class Hills : public BusFixture {
 protected:
  // A hill of `grade` (rise over run) under the whole test area, rising towards +Z, high enough
  // above the flat ground that the wheels meet it first. Returns its height at z = 0.
  static float BuildHill(World& world, float grade) {
    const float base = 10;
    GameObject& g = world.CreateGameObject("Hill");
    auto& mesh = g.AddComponent<MeshCollider>();
    mesh.vertices = {{-200, base - 200 * grade, -200}, {200, base - 200 * grade, -200},
                     {200, base + 400 * grade, 400}, {-200, base + 400 * grade, 400}};
    mesh.triangles = {0, 1, 2, 0, 2, 3};
    return base;
  }

  // Parked facing uphill on the handbrake, then pulled away: the distance up the hill it covers in
  // `seconds` at full throttle, after its worst roll back (negative: it ended below where it stood).
  struct HillRun {
    float rolledBack = 0;
    float climbed = 0;
    float kmh = 0;
  };
  HillRun PullAwayUphill(const std::string& bus, float grade, double seconds) {
    const float y = BuildHill(world, grade);
    GameObject* t = world.LoadTemplate("prefabs/buses/" + bus + ".json");
    GameObject* b = world.Instantiate(*t, {0, y + 0.1f, 0}, QuatFromEuler({-glm::degrees(std::atan(grade)), 0, 0}));
    VehicleController& v = *b->GetComponent<VehicleController>();
    auto& rb = *v.GetComponent<Rigidbody>();
    v.SetHandbrakeInput(1);
    v.SetBrakeInput(1);
    Seconds(2);
    const glm::vec3 uphill = glm::normalize(glm::vec3(0, grade, 1));
    const glm::vec3 start = rb.position();
    v.StartEngine();
    v.SetBrakeInput(0);
    v.SetHandbrakeInput(0);
    v.SetThrottleInput(1);
    HillRun run;
    for (int i = 0; i < int(seconds / world.time().fixedDeltaTime); ++i) {
      Steps(1);
      run.rolledBack = std::max(run.rolledBack, -glm::dot(rb.position() - start, uphill));
    }
    run.climbed = glm::dot(rb.position() - start, uphill);
    run.kmh = v.SignedSpeed();
    return run;
  }
};

class EachBus : public Hills, public ::testing::WithParamInterface<const char*> {};

// What each bus should feel like from 0 to 50 km/h and back: the road buses alike, the Trail Bus
// (all-wheel drive, low gearing, grippy tyres, strong brakes) quicker off the line and shorter to stop.
struct Figures {
  const char* bus;
  double minSeconds, maxSeconds;  // 0-50 km/h at full throttle
  float minMetres, maxMetres;     // 50-0 km/h at full brake
};
constexpr Figures kFigures[] = {
    {"city_bus", 7.5, 10.5, 25, 35},
    {"coach_bus", 7.5, 10.5, 25, 35},
    {"double_decker", 7.5, 10.5, 25, 35},
    {"offroad_bus", 6.5, 8.5, 19, 26},
};

const Figures& FiguresOf(const std::string& bus) {
  for (const Figures& f : kFigures)
    if (bus == f.bus) return f;
  ADD_FAILURE() << "no figures for " << bus;
  return kFigures[0];
}

TEST_P(EachBus, PullsAwayAndStopsLikeABus) {
  const Figures& want = FiguresOf(GetParam());
  VehicleController& v = Spawn(GetParam());
  auto& rb = *v.GetComponent<Rigidbody>();
  EXPECT_EQ(v.WheelsOnGround(), 4);
  EXPECT_LT(v.speed, 0.1f) << "settled at rest";
  v.StartEngine();
  const double t50 = TimeTo(v, 50);
  RecordProperty("seconds_0_to_50", std::to_string(t50));
  EXPECT_GE(t50, want.minSeconds) << GetParam();
  EXPECT_LE(t50, want.maxSeconds) << GetParam();

  const glm::vec3 from = rb.position();
  v.SetBrakeInput(1);
  int steps = 0;
  while (v.speed > 0.2f && steps < 2000) {
    Steps(1);
    ++steps;
  }
  const float metres = glm::distance(rb.position(), from);
  RecordProperty("metres_50_to_0", std::to_string(metres));
  EXPECT_GE(metres, want.minMetres) << GetParam();
  EXPECT_LE(metres, want.maxMetres) << GetParam();
  Seconds(2);
  EXPECT_LT(v.speed, 0.1f) << "held by the brake";
  EXPECT_LT(std::abs(rb.position().x), 0.05f) << "a straight line stays straight";
}

TEST_P(EachBus, StaysUprightInANormalTurnAt40) {
  VehicleController& v = Spawn(GetParam());
  GameObject& bus = v.gameObject();
  v.StartEngine();
  ASSERT_GT(TimeTo(v, 40), 0);
  v.maximumSpeed = 40;  // hold 40 through the turn
  v.SetThrottleInput(1);
  v.SetSteerInput(1);
  float worstTilt = 0;
  int leastOnGround = 4;
  const float start = Heading(bus);
  double turned = 0, last = start;
  for (int i = 0; i < 300; ++i) {
    Steps(1);
    worstTilt = std::max(worstTilt, Tilt(bus));
    leastOnGround = std::min(leastOnGround, v.WheelsOnGround());
    double h = Heading(bus), d = h - last;
    if (d > 180) d -= 360;
    if (d < -180) d += 360;
    turned += d;
    last = h;
  }
  // Full lock at 40 km/h is a corner of about 45 m radius, some 0.3 g: a brisk, normal turn.
  const double radius = 6.0 * (40 / 3.6) / glm::radians(turned);
  RecordProperty("worst_tilt_degrees", std::to_string(worstTilt));
  RecordProperty("turn_radius_m", std::to_string(radius));
  EXPECT_GT(turned, 60) << "steering right turns right (towards +X)";
  EXPECT_LT(radius, 60);
  EXPECT_GT(v.speed, 30) << "it kept going";
  EXPECT_LT(worstTilt, 8) << GetParam();
  EXPECT_EQ(leastOnGround, 4) << "no wheel lifted";
}

// Every bus pulls away from a stop on a 10 % street without rolling back into the car behind.
TEST_P(EachBus, PullsAwayUpATenPercentHill) {
  const HillRun run = PullAwayUphill(GetParam(), 0.10f, 10);
  RecordProperty("kmh_after_10s_up_10_percent", std::to_string(run.kmh));
  EXPECT_LT(run.rolledBack, 0.3f) << GetParam();
  EXPECT_GT(run.kmh, 15) << GetParam();
}

// Held Down on a slope the bus can climb stops it and holds it there, facing up or down the hill,
// even pressed while it already rolls back: only a fresh press at a standstill reverses.
TEST_P(EachBus, AHeldBrakeStopsAndHoldsOnAnEighteenPercentSlope) {
  const float grade = 0.18f;
  const float y = BuildHill(world, grade);
  for (const float facing : {1.0f, -1.0f}) {
    GameObject* t = world.LoadTemplate("prefabs/buses/" + std::string(GetParam()) + ".json");
    const float pitch = -glm::degrees(std::atan(grade)) * facing;
    GameObject* b = world.Instantiate(*t, {facing * 40, y + 0.1f, 0}, QuatFromEuler({pitch, facing > 0 ? 0.0f : 180.0f, 0}));
    VehicleController& v = *b->GetComponent<VehicleController>();
    auto& rb = *v.GetComponent<Rigidbody>();
    v.StartEngine();
    Seconds(1.5);  // rolling back (or on) down the hill
    ASSERT_GT(v.speed, 2) << GetParam() << ": it rolls without a brake";
    v.SetBrakeInput(1);
    Seconds(2.5);
    EXPECT_LT(v.speed, 0.5f) << GetParam() << (facing > 0 ? " facing uphill" : " facing downhill");
    Seconds(1);  // the springs settle
    const glm::vec3 at = rb.position();
    Seconds(10);
    EXPECT_LT(glm::distance(rb.position(), at), 0.1f) << GetParam() << ": held there";
    world.Destroy(b);
    Steps(1);
  }
}

INSTANTIATE_TEST_SUITE_P(Shipped, EachBus, ::testing::ValuesIn(engine::test::kBuses));

// Off the road: the Trail Bus's all-wheel drive and low gearing take it from a standstill up an
// 18 % track, where the road buses only just hold their ground.
TEST_F(Hills, TheTrailBusClimbsAnEighteenPercentTrackFromAStandstill) {
  const HillRun run = PullAwayUphill("offroad_bus", 0.18f, 15);
  RecordProperty("kmh_after_15s_up_18_percent", std::to_string(run.kmh));
  EXPECT_LT(run.rolledBack, 0.3f);
  EXPECT_GT(run.kmh, 8);
  EXPECT_GT(run.climbed, 15);
}


using Driving = BusFixture;

TEST_F(Driving, TheEngineGatesTheThrottleAndAKinematicBodyDoesNotDrive) {
  VehicleController& v = Spawn("city_bus");
  auto& rb = *v.GetComponent<Rigidbody>();
  const glm::vec3 at = rb.position();
  v.SetThrottleInput(1);
  Seconds(2);
  EXPECT_LT(glm::distance(rb.position(), at), 0.02f) << "engine off";

  v.StartEngine(false);  // a start that takes its time
  EXPECT_FALSE(v.engineRunning);
  EXPECT_TRUE(v.engineStarting());
  Seconds(v.engineStartSeconds - 0.1);
  EXPECT_FALSE(v.engineRunning);
  Seconds(0.2);
  EXPECT_TRUE(v.engineRunning);

  rb.SetKinematic(true);
  const glm::vec3 frozen = rb.position();
  Seconds(2);
  EXPECT_LT(glm::distance(rb.position(), frozen), 1e-4f) << "kinematic";
  EXPECT_EQ(v.speed, 0);
  rb.SetKinematic(false);
  Seconds(2);
  EXPECT_GT(v.speed, 5) << "released, it drives again";
  v.StopEngine();
  v.SetThrottleInput(0);
  const float before = v.speed;
  Seconds(2);
  EXPECT_LT(v.speed, before) << "engine off: it only coasts down";
}

TEST_F(Driving, TheTopSpeedCapsAndPermanentThrottleHoldsIt) {
  VehicleController& v = Spawn("city_bus");
  v.StartEngine();
  v.maximumSpeed = 30;
  v.SetThrottleInput(1);
  Seconds(15);
  EXPECT_NEAR(v.speed, 30, 1.0f);
  Seconds(5);
  EXPECT_NEAR(v.speed, 30, 1.0f) << "and stays there";

  // Cruise: the throttle let go, the permanent throttle holds a speed set while moving.
  v.maximumSpeed = 25;
  v.permanentThrottle = true;
  v.SetThrottleInput(0);
  Seconds(10);
  EXPECT_NEAR(v.speed, 25, 1.0f);
  v.permanentThrottle = false;
  Seconds(5);
  EXPECT_LT(v.speed, 23) << "without it, it coasts";
}

TEST_F(Driving, SpeedIsKilometresPerHourOfTheDistanceCovered) {
  VehicleController& v = Spawn("city_bus");
  auto& rb = *v.GetComponent<Rigidbody>();
  v.StartEngine();
  v.maximumSpeed = 36;  // 10 m/s
  v.SetThrottleInput(1);
  Seconds(20);
  const glm::vec3 from = rb.position();
  double sum = 0;
  const int n = 250;
  for (int i = 0; i < n; ++i) {
    Steps(1);
    sum += v.speed;
  }
  const double metres = glm::distance(rb.position(), from);
  const double kmh = metres / (n * 0.02) * 3.6;
  EXPECT_NEAR(sum / n, kmh, kmh * 0.01);
  EXPECT_NEAR(kmh, 36, 1.0);
}

TEST_F(Driving, TheBrakeHeldThroughAStopHoldsAndPressedAgainReverses) {
  VehicleController& v = Spawn("city_bus");
  auto& rb = *v.GetComponent<Rigidbody>();
  v.StartEngine();
  ASSERT_GT(TimeTo(v, 20), 0);
  v.SetBrakeInput(1);
  Seconds(6);
  EXPECT_LT(v.speed, 0.1f) << "held through the stop: no reversing";
  const glm::vec3 stopped = rb.position();
  v.SetBrakeInput(0);
  Steps(2);
  v.SetBrakeInput(1);  // pressed afresh at a standstill
  Seconds(8);
  EXPECT_LT(v.SignedSpeed(), -5);
  EXPECT_GT(v.speed, 5) << "speed is never negative";
  EXPECT_LE(v.speed, v.reverseSpeed + 0.5f);
  EXPECT_LT(glm::dot(rb.position() - stopped, v.transform().Forward()), -5) << "it went backwards";
  v.SetBrakeInput(0);
  v.SetThrottleInput(1);  // forward while rolling back: first it stops
  Seconds(4);
  EXPECT_GT(v.SignedSpeed(), 0);
}

// Reversing, the pedal let go for a moment and pressed again goes on reversing (a tap is not the
// brake); let go for longer, rolling back, a press brakes as ever.
TEST_F(Driving, APressSoonAfterReversingGoesOnReversing) {
  VehicleController& v = Spawn("city_bus");
  v.StartEngine();
  Steps(5);
  v.SetBrakeInput(1);  // at a standstill: reverse
  Seconds(4);
  ASSERT_LT(v.SignedSpeed(), -3);
  v.SetBrakeInput(0);
  Seconds(0.3);
  ASSERT_LT(v.SignedSpeed(), -1) << "still rolling back";
  v.SetBrakeInput(1);
  Seconds(3);
  EXPECT_LT(v.SignedSpeed(), -5) << "pressed again: on reversing";
  v.SetBrakeInput(0);
  Seconds(2);
  v.SetBrakeInput(1);
  Seconds(3);
  EXPECT_GT(v.SignedSpeed(), -1) << "pressed after a while, rolling: it brakes";
}

TEST_F(Driving, TheHandbrakeStopsTheBusAndTheWheelsSteerAndSpin) {
  VehicleController& v = Spawn("city_bus");
  v.StartEngine();
  ASSERT_GT(TimeTo(v, 20), 0);
  GameObject* fl = nullptr;
  GameObject* rl = nullptr;
  for (auto* w : v.Wheels()) {
    if (w->gameObject().CompareTag("FL")) fl = &w->gameObject();
    if (w->gameObject().CompareTag("RL")) rl = &w->gameObject();
  }
  ASSERT_TRUE(fl && rl);
  const glm::quat spinA = rl->transform().LocalRotation();
  Steps(3);
  EXPECT_LT(std::abs(glm::dot(spinA, rl->transform().LocalRotation())), 0.9999f) << "a rolling wheel spins";
  v.SetSteerInput(-1);
  Seconds(1);
  // The axle shows the steering whatever the spin: turned left, its outer end swings forward.
  const glm::vec3 front = fl->transform().LocalRotation() * glm::vec3(1, 0, 0);
  EXPECT_GT(front.z, 0.1f) << "the front wheel points left";
  const glm::vec3 rear = rl->transform().LocalRotation() * glm::vec3(1, 0, 0);
  EXPECT_NEAR(rear.z, 0, 1e-4f) << "the rear one does not steer";
  v.SetSteerInput(0);
  v.SetHandbrakeInput(1);
  Seconds(8);
  EXPECT_LT(v.speed, 0.2f);
}

// A fuel store kept outside the bus, as a level's tank is.
struct Store : FuelSupply {
  float FuelLeft() const override { return left; }
  void DrawFuel(float units) override { left = std::max(0.0f, left - units); }
  float left = 0;
};

TEST_F(Driving, ALinkedFuelStoreIsAllTheFuelTheEngineBurnsAndNeeds) {
  LogCapture log;
  VehicleController& v = Spawn("city_bus");
  auto& store = world.CreateGameObject("Tank").AddComponent<Store>();
  store.left = 20;
  const float own = v.fuelTank;
  v.fuelPerKm = 1000;  // a unit a metre
  v.LinkFuelSupply(&store);
  EXPECT_EQ(v.Fuel(), 20);
  v.StartEngine();
  v.SetThrottleInput(1);
  for (int i = 0; i < 3000 && v.engineRunning; ++i) Steps(1);
  EXPECT_EQ(store.left, 0);
  EXPECT_FALSE(v.engineRunning) << "the engine dies with the store empty";
  EXPECT_EQ(v.fuelTank, own) << "its own tank is never burnt while a store is linked";

  v.StartEngine();
  EXPECT_FALSE(v.engineRunning) << "an empty store does not start it";
  EXPECT_TRUE(log.Contains(LogLevel::Warning, "the tank is empty"));
  store.left = 5;
  v.StartEngine();
  EXPECT_TRUE(v.engineRunning);

  world.Destroy(&store.gameObject());
  Steps(1);
  EXPECT_EQ(v.LinkedFuelSupply(), nullptr);
  EXPECT_EQ(v.Fuel(), own) << "with the store gone, the bus runs on its own tank again";
}

}  // namespace
