// The minimap around its target: map space turns with the target, markers follow their objects.
#include <gtest/gtest.h>

#include <cmath>
#include <utility>

#include "engine/core/world.h"
#include "engine/minimap/minimap.h"
#include "engine/ui/widgets.h"

using namespace engine;

namespace {

struct Map : ::testing::Test {
  void SetUp() override { RegisterMinimapTypes(); }
  World world;
  GameObject& bus = world.CreateGameObject("Bus");
  MiniMap& map = world.CreateGameObject("MiniMap").AddComponent<MiniMap>();

  GameObject& Marker(const std::string& name, glm::vec3 at) {
    auto& go = world.CreateGameObject(name);
    go.transform().SetPosition(at);
    go.AddComponent<MiniMapItem>();
    return go;
  }
};

void ExpectNear(glm::vec2 a, glm::vec2 b) {
  EXPECT_NEAR(a.x, b.x, 1e-4f);
  EXPECT_NEAR(a.y, b.y, 1e-4f);
}

TEST_F(Map, NothingIsMappedWithoutALiveTarget) {
  EXPECT_FALSE(map.MapPoint({0, 0, 0}).has_value());
  Marker("Stop", {10, 0, 0});
  EXPECT_TRUE(map.Markers().empty());
  map.target = &bus;
  EXPECT_EQ(map.Markers().size(), 1u);
  world.Destroy(&bus);
  world.Step(0.016);
  EXPECT_FALSE(map.MapPoint({0, 0, 0}).has_value());
}

// A map of no size places nothing, markers included.
TEST_F(Map, NothingIsMappedWithoutARange) {
  map.target = &bus;
  map.range = 0;
  Marker("Stop", {10, 0, 0});
  EXPECT_FALSE(map.MapPoint({10, 0, 0}).has_value());
  EXPECT_TRUE(map.Markers().empty());
}

TEST_F(Map, PointsTurnWithTheTargetsHeadingOrStayNorthUp) {
  map.target = &bus;
  map.range = 100;
  bus.transform().SetPosition({10, 0, 10});
  bus.transform().SetEulerAngles({0, 90, 0});  // facing +X

  // 50 m ahead of the bus is map up; 50 m to its right (world -Z when facing +X) is map right.
  ExpectNear(*map.MapPoint({60, 0, 10}), {0, 0.5f});
  ExpectNear(*map.MapPoint({10, 0, -40}), {0.5f, 0});
  map.rotateWithTarget = false;
  ExpectNear(*map.MapPoint({60, 0, 10}), {0.5f, 0});
  ExpectNear(*map.MapPoint({10, 5, 110}), {0, 1});
}

TEST_F(Map, MarkersListActiveItemsWithRangeAndRelativeHeading) {
  map.target = &bus;
  map.range = 100;
  auto& near = Marker("Near", {0, 0, 20});
  near.transform().SetEulerAngles({0, 30, 0});
  near.GetComponent<MiniMapItem>()->rotateWithObject = true;
  Marker("Far", {0, 0, 250});
  Marker("Off", {5, 0, 5}).SetActive(false);
  bus.transform().SetEulerAngles({0, 10, 0});

  const auto markers = map.Markers();
  ASSERT_EQ(markers.size(), 2u);
  EXPECT_EQ(&markers[0].item->gameObject(), &near);
  EXPECT_TRUE(markers[0].inside);
  EXPECT_NEAR(markers[0].angle, 20, 1e-3);
  EXPECT_FALSE(markers[1].inside);
  EXPECT_EQ(markers[1].angle, 0);
}

// A stop beyond the range is drawn on the map's edge in its direction (the way to go), whole
// inside the frame; nearer points are left where they are.
TEST_F(Map, AFarItemIsBroughtToTheEdgeAlongItsDirection) {
  EXPECT_TRUE(Marker("Stop", {0, 0, 0}).GetComponent<MiniMapItem>()->keepAtEdge) << "the default";
  struct Case {
    glm::vec2 point, at;
  } cases[] = {
      {{0, 2.7f}, {0, 0.9f}},        // far ahead: top edge, inset
      {{-4, -2}, {-0.9f, -0.45f}},   // behind-left: the side it is further out on
      {{0.5f, 0.2f}, {0.5f, 0.2f}},  // within range: where it is
      {{0, 0.95f}, {0, 0.9f}},       // in range but under the inset: brought in whole
      {{0, 0}, {0, 0}},
  };
  for (const Case& c : cases) ExpectNear(MiniMap::AtEdge(c.point, 0.1f), c.at);
  ExpectNear(MiniMap::AtEdge({std::nanf(""), 1}, 0.1f), {0, 0});
}

// The distance text names the nearest marked place, not a vehicle's arrow nor the target's own
// marker, and empties when there is none; far distances in tens of metres.
TEST_F(Map, TheDistanceTextSaysHowFarTheNearestPlaceIs) {
  const std::pair<float, const char*> words[] = {{0, "0 m"},       {42.4f, "42 m"},  {99.4f, "99 m"},
                                                 {99.6f, "100 m"}, {324, "320 m"},   {1236, "1240 m"},
                                                 {-3, "0 m"},      {std::nanf(""), "0 m"}};
  for (const auto& [m, w] : words) EXPECT_EQ(MiniMap::DistanceWords(m), w) << m;

  map.target = &bus;
  bus.AddComponent<MiniMapItem>().rotateWithObject = true;  // the bus's own arrow
  Marker("Car", {0, 0, 5}).GetComponent<MiniMapItem>()->rotateWithObject = true;
  GameObject& stop = Marker("Stop", {30, 4, 40});
  Marker("LaterStop", {300, 0, 0}).SetActive(false);
  auto& text = world.CreateGameObject("Label").AddComponent<Text>();
  map.distanceText = &text;
  map.distanceLabel = "Stop";
  world.Step(1.0 / 60);
  ASSERT_TRUE(map.NearestPlaceDistance());
  EXPECT_NEAR(*map.NearestPlaceDistance(), 50, 1e-3) << "flat distance, the car and the bus not counted";
  EXPECT_EQ(text.text, "Stop 50 m");
  stop.SetActive(false);
  world.Step(1.0 / 60);
  EXPECT_FALSE(map.NearestPlaceDistance());
  EXPECT_EQ(text.text, "");
}

}  // namespace
