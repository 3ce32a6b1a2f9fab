// Traffic around a reference object: the ring, the cap, the seed, and the gaps kept.
#include <gtest/gtest.h>

#include <cmath>

#include "engine/core/log.h"
#include "engine/core/world.h"
#include "engine/traffic/traffic.h"

using namespace engine;

namespace {

constexpr double kDt = 1.0 / 50;

// A road 600 units long along Z: a lane each way, 3.3 either side of the middle.
struct Traffic : ::testing::Test {
  void SetUp() override { RegisterTrafficTypes(); }

  World world;
  GameObject& bus = world.CreateGameObject("Bus");
  GameObject& car = world.CreateGameObject("CarTemplate");
  TrafficManager* manager = nullptr;

  void Build(uint64_t seed = 1) {
    world.random().Seed(seed);
    car.SetActive(false);
    auto lane = [&](const char* name, glm::vec3 a, glm::vec3 b) {
      world.CreateGameObject(name).AddComponent<TrafficLane>().points = {a, b};
    };
    lane("Forward", {3.3f, 0, -300}, {3.3f, 0, 300});
    lane("Back", {-3.3f, 0, 300}, {-3.3f, 0, -300});
    manager = &world.CreateGameObject("Traffic").AddComponent<TrafficManager>();
    manager->vehicles = {&car};
  }
  TrafficSystem& traffic() { return TrafficSystem::Of(world); }
  void Run(double seconds) {
    for (int i = 0, n = int(std::lround(seconds / kDt)); i < n; ++i) world.Step(kDt);
  }
  std::vector<glm::vec3> Cars() {
    std::vector<glm::vec3> out;
    for (const auto& v : traffic().Vehicles()) out.push_back(v.object->transform().Position());
    return out;
  }
};

TEST_F(Traffic, NothingComesUntilItIsStarted) {
  Build();
  Run(5);
  EXPECT_EQ(traffic().VehicleCount(), 0);
  EXPECT_FALSE(traffic().NearestDistance().has_value());
}

TEST_F(Traffic, CarsComeInTheRingUpToTheCapAndGoBeyondIt) {
  Build();
  manager->StartTraffic(bus);
  Run(0.5);
  const TrafficSettings& s = manager->settings;
  ASSERT_GT(traffic().VehicleCount(), 0);
  for (glm::vec3 p : Cars()) {
    EXPECT_GE(glm::distance(p, bus.transform().Position()), s.spawnMinDistance - 15) << p.z;  // they have moved on a little
    EXPECT_LE(glm::distance(p, bus.transform().Position()), s.removeDistance);
  }
  for (int f = 0; f < 50 * 30; ++f) {
    world.Step(kDt);
    ASSERT_LE(traffic().VehicleCount(), s.maxVehicles);
    for (glm::vec3 p : Cars()) ASSERT_LE(glm::distance(p, bus.transform().Position()), s.removeDistance + 1);
  }
  EXPECT_GE(traffic().VehicleCount(), 4);
  EXPECT_TRUE(traffic().NearestDistance().has_value());

  // The bus far from every lane: every car goes and none comes.
  bus.transform().SetPosition({0, 0, 2000});
  Run(1);
  EXPECT_EQ(traffic().VehicleCount(), 0);
  EXPECT_EQ(world.FindPath("CarTemplate(Clone)"), nullptr);
}

TEST_F(Traffic, CarsStopBehindAStandingBusAndKeepTheirGaps) {
  Build();
  bus.transform().SetPosition({3.3f, 0, 0});  // on the forward lane, not moving
  manager->settings.maxVehicles = 8;
  manager->StartTraffic(bus);
  Run(60);
  const TrafficSettings& s = manager->settings;
  std::vector<float> queue;
  for (const auto& v : traffic().Vehicles()) {
    const glm::vec3 p = v.object->transform().Position();
    if (p.x > 0 && p.z < 0) queue.push_back(p.z);  // the forward lane, behind the bus
  }
  ASSERT_GE(queue.size(), 2u);
  std::sort(queue.begin(), queue.end());
  EXPECT_LE(queue.back(), -(s.referenceLength + s.vehicleLength) / 2 - s.gap + 0.1f) << "into the bus";
  EXPECT_GE(queue.back(), -(s.referenceLength + s.vehicleLength) / 2 - s.gap - 1.0f) << "queued up close";
  for (size_t i = 1; i < queue.size(); ++i) EXPECT_GE(queue[i] - queue[i - 1], s.vehicleLength + s.gap - 0.1f);
  for (const auto& v : traffic().Vehicles()) {
    if (v.object->transform().Position().x > 0 && v.object->transform().Position().z < 0) {
      EXPECT_EQ(v.speed, 0);
    }
  }

  // The oncoming lane is not blocked by a bus on the other side of the road.
  bool oncomingMoving = false;
  for (const auto& v : traffic().Vehicles())
    if (v.object->transform().Position().x < 0 && v.speed > 1) oncomingMoving = true;
  EXPECT_TRUE(oncomingMoving);

  // The bus drives off and the queue follows.
  bus.transform().SetPosition({3.3f, 0, 250});
  Run(5);
  for (const auto& v : traffic().Vehicles()) {
    if (v.object->transform().Position().x > 0) {
      EXPECT_GT(v.speed, 1);
    }
  }
}

TEST_F(Traffic, TheSameSeedBringsTheSameTraffic) {
  auto run = [](uint64_t seed) {
    RegisterTrafficTypes();
    World w;
    w.random().Seed(seed);
    GameObject& bus = w.CreateGameObject("Bus");
    GameObject& car = w.CreateGameObject("Car");
    car.SetActive(false);
    w.CreateGameObject("L").AddComponent<TrafficLane>().points = {{3.3f, 0, -300}, {3.3f, 0, 300}};
    w.CreateGameObject("R").AddComponent<TrafficLane>().points = {{-3.3f, 0, 300}, {-3.3f, 0, -300}};
    auto& m = w.CreateGameObject("Traffic").AddComponent<TrafficManager>();
    m.vehicles = {&car};
    m.StartTraffic(bus);
    std::vector<glm::vec3> out;
    for (int f = 0; f < 500; ++f) {
      bus.transform().SetPosition({0, 0, float(f) * 0.2f});
      w.Step(kDt);
    }
    for (const auto& v : TrafficSystem::Of(w).Vehicles()) out.push_back(v.object->transform().Position());
    return out;
  };
  EXPECT_EQ(run(3), run(3));
  EXPECT_NE(run(3), run(4));
}

TEST_F(Traffic, CarsAtALanesEndGoAndAGoneReferenceStopsTheTraffic) {
  Build();
  manager->StartTraffic(bus);
  Run(2);
  ASSERT_GT(traffic().VehicleCount(), 0);
  LogCapture log;
  world.Destroy(&bus);
  Run(0.1);
  EXPECT_FALSE(traffic().Running());
  EXPECT_EQ(traffic().VehicleCount(), 0);
  EXPECT_TRUE(log.Contains(LogLevel::Warning, "reference object is gone"));
}

}  // namespace
