// Traffic lights: the cycle is a function of the junction's clock alone, traffic stops at a red
// line (queueing behind the first to stop) and goes on green, and on amber a vehicle too near to
// stop in comfort goes on over the line.
#include <sstream>

#include "engine/traffic/junction.h"
#include "tests/engine/traffic/traffic_test_support.h"

namespace engine::test {
namespace {

class TrafficLights : public TrafficFixture {
 protected:
  // Lights across the out lane (x = +3, travelling +z) at z = `at`, red from now for `redFor` s,
  // then green for a long while.
  Junction& LightAt(float at, float redFor) {
    GameObject& go = world.CreateGameObject("Junction");
    auto& j = go.AddComponent<Junction>();
    j.street = "Oak Street";
    j.centre = {0, 0, at + 10};
    j.stopLines = {{{3, 0, at}, {0, 0, 1}, 3.5f}};
    j.green = 1000;
    j.amber = 4;
    j.red = redFor;
    j.offset = 1004;  // the red starts now
    return j;
  }
  // The nose (the front of its footprint) of each vehicle on the out lane, by distance along it.
  std::vector<float> Noses() {
    std::vector<float> out;
    for (const auto& v : traffic().Vehicles()) {
      const Footprint f = FootprintOf(*v.object);
      if (std::abs(f.centre.x - 3) < 0.5f && f.centre.y < 700) out.push_back(f.centre.y + f.half.y);
    }
    std::sort(out.begin(), out.end());
    return out;
  }
};

TEST(JunctionCycle, PhasesFollowTheClockAndTheOffset) {
  Junction j;
  j.stopLines.push_back({});
  j.green = 20;
  j.amber = 4;
  j.red = 10;
  struct Case {
    double t;
    float offset;
    SignalPhase phase;
    float left;
  };
  for (const Case& c : {Case{0, 0, SignalPhase::Green, 20}, Case{19.5, 0, SignalPhase::Green, 0.5f},
                        Case{20, 0, SignalPhase::Amber, 4}, Case{25, 0, SignalPhase::Red, 9},
                        Case{34, 0, SignalPhase::Green, 20}, Case{0, 24, SignalPhase::Red, 10},
                        Case{68 + 21, 0, SignalPhase::Amber, 3}, Case{-1, 0, SignalPhase::Red, 1}}) {
    j.offset = c.offset;
    float left = -1;
    EXPECT_EQ(j.PhaseAt(c.t, &left), c.phase) << "t " << c.t << " offset " << c.offset;
    EXPECT_NEAR(left, c.left, 1e-3) << "t " << c.t;
  }
  Junction plain;  // no stop lines: no lights, always green
  EXPECT_EQ(plain.PhaseAt(25), SignalPhase::Green);
}

TEST_F(TrafficLights, TrafficStopsAtTheRedLineQueuesAndGoesOnGreen) {
  Loop(1200);
  Junction& light = LightAt(500, 25);
  GameObject& bus = BoxBus({-3, 0, 520}, 180);  // near (traffic stays round it), on the other side
  TrafficSettings c;
  c.maxVehicles = 0;
  StartNow(bus, c);
  for (float s : {400.0f, 420.0f, 440.0f}) ASSERT_NE(traffic().SpawnAt(0, s, 9), nullptr);
  ASSERT_EQ(traffic().LaneStops(0)->size(), 1u) << "the out lane crosses the line once";
  Seconds(20);
  ASSERT_EQ(light.phase(), SignalPhase::Red);
  std::vector<float> noses = Noses();
  ASSERT_EQ(noses.size(), 3u);
  EXPECT_LT(noses[2], 500.0f) << "the first stopped short of the line";
  EXPECT_GT(noses[2], 497.5f) << "close to it";
  for (const auto& v : traffic().Vehicles()) EXPECT_LT(v.speed, 0.05f) << v.object->name();
  EXPECT_LT(noses[1], noses[2] - 4) << "the second queued behind the first";
  EXPECT_LT(noses[0], noses[1] - 4) << "and the third behind it";
  Seconds(15);  // green from 25 s
  ASSERT_EQ(light.phase(), SignalPhase::Green);
  noses = Noses();
  ASSERT_EQ(noses.size(), 3u);
  EXPECT_GT(noses[0], 510.0f) << "all went on over the line on green";
}

TEST_F(TrafficLights, OnAmberACarTooNearToStopGoesOnAndOneFurtherBackStops) {
  Loop(1200);
  Junction& light = LightAt(500, 20);
  light.offset = 1000;  // amber now
  GameObject& bus = BoxBus({-3, 0, 520}, 180);
  TrafficSettings c;
  c.maxVehicles = 0;
  StartNow(bus, c);
  ASSERT_NE(traffic().SpawnAt(0, 490, 9), nullptr);  // 10 m short: cannot stop gently
  ASSERT_NE(traffic().SpawnAt(0, 430, 9), nullptr);  // 70 m short: can
  Seconds(10);
  const std::vector<float> noses = Noses();
  ASSERT_EQ(noses.size(), 2u);
  EXPECT_GT(noses[1], 540.0f) << "the near one went through";
  EXPECT_LT(noses[0], 500.0f) << "the far one stopped at the line";
  EXPECT_GT(noses[0], 497.5f);
}

// The bus standing at a red light is not in the way of the car behind it: the light is. The car
// waits behind it without pulling round; once the light is green and the bus still stands, it does.
TEST_F(TrafficLights, ACarBehindTheBusAtARedLightWaitsForTheLightNotToPass) {
  Loop(1200);
  Junction& light = LightAt(500, 30);
  GameObject& bus = BoxBus({3, 0, 492});  // its front 2.5 m short of the line
  TrafficSettings c;
  c.maxVehicles = 0;
  StartNow(bus, c);
  ASSERT_NE(traffic().SpawnAt(0, 430, 9), nullptr);
  Seconds(25);
  ASSERT_EQ(light.phase(), SignalPhase::Red);
  EXPECT_FALSE(log.Contains("pulls round Bus")) << "it waited for the light";
  EXPECT_LT(traffic().LongestWaitSeconds(), 1.0f) << "held by the light, not by the bus";
  Seconds(15);  // green from 30 s, and the bus stands on
  EXPECT_TRUE(log.Contains("pulls round Bus"));
}

// A seeded world with traffic and one light on a 2 km loop; the phases and where the vehicles stand,
// every 5 s for 80 s.
std::string LightsRun(uint64_t seed) {
  RegisterTrafficTypes();
  World w;
  w.SetContentRoot(BUSWAY_CONTENT_DIR);
  w.random().Seed(seed);
  auto& mesh = w.CreateGameObject("Ground").AddComponent<MeshCollider>();
  mesh.vertices = {{-3000, 0, -3000}, {3000, 0, -3000}, {3000, 0, 3000}, {-3000, 0, 3000}};
  mesh.triangles = {0, 1, 2, 0, 2, 3};
  auto& lane = w.CreateGameObject("Lane").AddComponent<TrafficLane>();
  lane.points = {{3, 0, 0}, {3, 0, 2000}, {-3, 0, 2000}, {-3, 0, 0}};
  lane.loop = true;
  auto& j = w.CreateGameObject("Junction").AddComponent<Junction>();
  j.centre = {0, 0, 400};
  j.stopLines = {{{3, 0, 389}, {0, 0, 1}, 3.5f}, {{-3, 0, 411}, {0, 0, -1}, 3.5f}};
  j.offset = 13;
  GameObject& bus = w.CreateGameObject("Bus");
  bus.transform().SetPosition({-3, 0, 150});
  auto& m = w.CreateGameObject("Traffic").AddComponent<TrafficManager>();
  for (const char* name : {"car_red", "taxi", "van_white"}) m.vehicles.emplace_back(w.LoadTemplate(std::string("prefabs/traffic/") + name + ".json"));
  m.Invoke("StartTraffic", [&m, &bus] { m.StartTraffic(bus); }, 1);
  std::ostringstream out;
  int reds = 0, greens = 0;
  for (int i = 0; i < 60 * 80; ++i) {
    w.Step(1.0 / 60);
    if (i % 300 != 299) continue;
    const SignalPhase p = j.phase();
    reds += p == SignalPhase::Red;
    greens += p == SignalPhase::Green;
    out << SignalPhaseName(p) << " ";
    for (const auto& v : TrafficSystem::Of(w).Vehicles())
      if (v.object) out << v.object->name() << ":" << int(v.along * 100) << " ";
  }
  EXPECT_GT(reds, 0);
  EXPECT_GT(greens, 0);
  return out.str();
}

TEST(TrafficLightsSeed, TheSameRunShowsTheSamePhasesAndTheSameQueues) {
  const std::string a = LightsRun(5);
  EXPECT_NE(a.find("red"), std::string::npos);
  EXPECT_EQ(a, LightsRun(5));
}

}  // namespace
}  // namespace engine::test
