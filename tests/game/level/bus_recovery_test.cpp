// The recover action in city level 1 with its traffic about: from off the road, turned and tipped,
// the bus goes back onto its lane at rest, upright, facing along the route, clear of every vehicle
// and of the stop it waits for.
#include <gtest/gtest.h>

#include <glm/gtc/quaternion.hpp>

#include "engine/traffic/traffic.h"
#include "game/bus/bus_recovery.h"
#include "level_test_support.h"

namespace {

using level_test::LevelTest;

float Flat(const glm::vec3& a, const glm::vec3& b) { return glm::length(glm::vec2(a.x - b.x, a.z - b.z)); }

TEST_F(LevelTest, RecoverPutsTheBusOnItsLaneAtRestUprightAndClearOfTraffic) {
  Play(1);
  RunUntil(12);  // the traffic starts at 5 s
  engine::TrafficSystem& traffic = engine::TrafficSystem::Of(world());
  ASSERT_GT(traffic.VehicleCount(), 0);
  engine::VehicleController* bus = game::GamePlayManager::gameplaymanager->CurrentPlayerBus.Get();
  ASSERT_NE(bus, nullptr);
  engine::GameObject* lane = game::CurrentLane(world());
  ASSERT_NE(lane, nullptr);
  const glm::quat tipped = glm::angleAxis(glm::radians(80.0f), glm::vec3(0, 0, 1)) *
                           glm::angleAxis(glm::radians(70.0f), glm::vec3(0, 1, 0));
  for (float z = 10; z <= 170; z += 20) {
    // On the far pavement, across the street and on its side.
    bus->PlaceAt({-8.5f, 1.0f, z}, tipped);
    world().Step(kDt);
    ASSERT_GT(game::OffRouteMeters(world()).value_or(0), 8.0f) << z;
    std::string why;
    ASSERT_TRUE(game::RecoverBus(world(), why)) << why;
    world().Step(kDt);
    const glm::vec3 at = bus->transform().Position();
    const auto onLane = game::NearestLanePoint(*lane, at);
    ASSERT_TRUE(onLane);
    EXPECT_LT(onLane->distance, 0.1f) << z;
    EXPECT_GT(glm::dot(bus->transform().Forward(), onLane->heading), 0.99f) << z;
    EXPECT_GT(bus->transform().Up().y, 0.99f) << z;
    EXPECT_LT(bus->speed, 1.0f) << z;
    for (const auto& v : traffic.Vehicles())
      EXPECT_GT(Flat(v.object->transform().Position(), at), 11.0f) << v.object->name() << " at " << z;
    if (engine::GameObject* stop = game::CurrentStop(world())) {
      EXPECT_GT(Flat(stop->transform().Position(), at), 13.5f) << z;
    }
  }
}

// Overshot the bay it has to serve, by a little or a lot: the bus goes back before the stop, so it
// pulls in forwards; short of the stop it goes to the nearest clear point as ever.
TEST_F(LevelTest, RecoverAfterAnOvershootGoesBackBeforeTheStop) {
  Play(1);
  // The stop's rule alone: with no traffic no car moves the point (the test above has them), and
  // the figures do not hang on where the random stream happens to put the cars.
  RunUntil(12);
  engine::TrafficSystem::Of(world()).SetMaxVehicles(0);
  RunUntil(12.5);
  ASSERT_EQ(engine::TrafficSystem::Of(world()).VehicleCount(), 0);
  engine::VehicleController* bus = game::GamePlayManager::gameplaymanager->CurrentPlayerBus.Get();
  ASSERT_NE(bus, nullptr);
  engine::GameObject* lane = game::CurrentLane(world());
  engine::GameObject* stop = game::CurrentStop(world());
  ASSERT_NE(lane, nullptr);
  ASSERT_NE(stop, nullptr);
  const auto bay = game::NearestLanePoint(*lane, stop->transform().Position());
  ASSERT_TRUE(bay);
  auto recoverFrom = [&](float past) {
    bus->PlaceAt(bay->position + bay->heading * past + glm::vec3(0, 0.3f, 0), engine::LookRotation(bay->heading));
    world().Step(kDt);
    std::string why;
    EXPECT_TRUE(game::RecoverBus(world(), why)) << why;
    world().Step(kDt);
    const auto at = game::NearestLanePoint(*lane, bus->transform().Position());
    EXPECT_TRUE(at);
    EXPECT_GT(glm::dot(bus->transform().Forward(), at->heading), 0.99f);
    return at->along - bay->along;
  };
  for (float past : {16.0f, 25.0f, 38.0f, 60.0f, 110.0f}) {
    const float to = recoverFrom(past);
    EXPECT_LT(to, -13.0f) << past << " m past the stop: before it, clear of the bay";
    EXPECT_GT(to, -40.0f) << past << " m past the stop: not far back";
  }
  const float before = recoverFrom(-40);
  EXPECT_NEAR(before, -40.0f, 5.5f) << "short of the stop: where it was";
}

}  // namespace
