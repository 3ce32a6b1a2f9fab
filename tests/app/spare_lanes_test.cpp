// City 1's spare lanes: off as shipped and for any cap the route's lane holds; on for a busier cap,
// where 200 cars come out on the ring road round the city with no car in another, in the bus or in
// anything solid the level stands.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "app/scale_commands.h"
#include "bench/played_level.h"
#include "bench/temp_data_folder.h"
#include "engine/physics/collider.h"
#include "engine/traffic/traffic.h"

namespace {

struct Play {
  busway_bench::TempDataFolder data{"busway-spare-lanes"};
  busway_bench::PlayedLevel level{data.path(), 1};

  explicit Play(int cap) {
    EXPECT_TRUE(data.ok());
    std::string error;
    level.setup = [&, cap](engine::World& world) {
      if (cap < 0) return;
      EXPECT_TRUE(busway::SetTrafficCap(world, cap, error)) << error;
      if (cap > 10) busway_bench::RoomForTraffic(world);
    };
    level.warmSeconds = 8;
    EXPECT_TRUE(level.Start(error)) << error;
  }
  engine::World& world() { return level.world(); }
  engine::TrafficSystem& traffic() { return engine::TrafficSystem::Of(world()); }
};

engine::GameObject* FindSpare(engine::World& world) {
  for (engine::TrafficLane* lane : world.FindObjectsOfType<engine::TrafficLane>(true))
    if (lane->gameObject().name() == "RingLane_1") return lane->gameObject().parent();
  return nullptr;
}

TEST(SpareLanes, StayOffAsShippedAndWhileTheRouteLaneHoldsTheCap) {
  for (const int cap : {-1, 10, 40}) {
    SCOPED_TRACE("traffic cap " + std::to_string(cap));
    Play play(cap);
    engine::GameObject* spare = FindSpare(play.world());
    ASSERT_NE(spare, nullptr) << "city 1 has no spare lanes";
    EXPECT_FALSE(spare->activeInHierarchy());
    EXPECT_EQ(play.traffic().LaneCount(), 1) << "only the route's lane in play";
  }
}

TEST(SpareLanes, TwoHundredCarsComeOutClearOfEachOtherTheBusAndTheCity) {
  Play play(200);
  engine::GameObject* spare = FindSpare(play.world());
  ASSERT_NE(spare, nullptr);
  EXPECT_TRUE(spare->activeInHierarchy());
  engine::TrafficSystem& traffic = play.traffic();
  ASSERT_EQ(traffic.LaneCount(), 3) << "the route's lane and the ring's two";

  // Everything solid the level stands (buildings, kerbs, walls, stops): boxes with no body.
  std::vector<engine::Footprint> solid;
  for (engine::BoxCollider* box : play.world().FindObjectsOfType<engine::BoxCollider>())
    if (!box->isTrigger && !box->gameObject().GetComponentInParent<engine::Rigidbody>()) solid.push_back(engine::BoxFootprint(*box));
  ASSERT_GT(solid.size(), 50u);

  const engine::VehicleController* bus = engine::VehicleSceneManager::Of(play.world()).activePlayerVehicle();
  ASSERT_NE(bus, nullptr);
  int most = 0, onRing = 0;
  for (int frame = 0; frame < 600; ++frame) {
    play.level.Step();
    ASSERT_EQ(play.level.AfterFrame(), busway_bench::PlayedLevel::Outcome::Playing);
    if (frame % 20 != 0) continue;
    std::vector<engine::Footprint> cars;
    for (const engine::TrafficSystem::Vehicle& v : traffic.Vehicles()) {
      const engine::GameObject* go = v.object.Get();
      ASSERT_NE(go, nullptr);
      const engine::BoxCollider* box = go->GetComponent<engine::BoxCollider>();
      ASSERT_NE(box, nullptr);
      cars.push_back(engine::BoxFootprint(*box));
      if (v.lane == 0) continue;  // the route's lane: its own tests keep it clear
      ++onRing;
      for (const engine::Footprint& s : solid) ASSERT_FALSE(cars.back().Overlaps(s)) << go->name() << " drives into the city";
    }
    const engine::BoxCollider* busBox = bus->GetComponent<engine::BoxCollider>();
    for (size_t i = 0; i < cars.size(); ++i) {
      if (busBox) {
        ASSERT_FALSE(cars[i].Overlaps(engine::BoxFootprint(*busBox))) << "a car in the bus";
      }
      for (size_t j = i + 1; j < cars.size(); ++j) ASSERT_FALSE(cars[i].Overlaps(cars[j])) << "two cars in each other";
    }
    most = std::max(most, int(cars.size()));
  }
  EXPECT_EQ(most, 200) << "the cap's cars all out";
  EXPECT_GT(onRing, 0);
  EXPECT_GT(traffic.Lane(0)->length(), 600.0f);  // lane 0 is the route's (737 m), the ring's are longer
  EXPECT_LT(traffic.Lane(0)->length(), 900.0f);
}

}  // namespace
