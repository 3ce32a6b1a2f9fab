// The minimap's road dots: sampled once, laid again only when the map has moved enough to show,
// and then where a fresh layout of the same map would put them.
#include <gtest/gtest.h>

#include <vector>

#include "engine/core/world.h"
#include "engine/minimap/minimap.h"
#include "engine/render_components/scene_components.h"
#include "engine/ui/widgets.h"
#include "game/world/minimap_roads.h"

namespace {

struct Roads : ::testing::Test {
  engine::World world;
  engine::GameObject& bus = world.CreateGameObject("Bus");
  engine::MiniMap& map = world.CreateGameObject("MiniMap").AddComponent<engine::MiniMap>();

  void SetUp() override {
    map.target = &bus;
    map.range = 100;
    auto& road = world.CreateGameObject("Road").AddComponent<engine::RoadRenderer>();
    road.points = {{0, 0, -200}, {0, 0, 200}, {150, 0, 200}};
  }
  game::MiniMapRoads& Layer() {
    auto& layer = world.CreateGameObject("Roads").AddComponent<game::MiniMapRoads>();
    layer.map = &map;
    return layer;
  }
  // The shown dots' places, in pool order.
  static std::vector<glm::vec2> Shown(const game::MiniMapRoads& layer) {
    std::vector<glm::vec2> out;
    const engine::GameObject& go = layer.gameObject();
    for (size_t i = 0; i < go.childCount(); ++i)
      if (const engine::GameObject* dot = go.GetChild(i); dot->activeSelf())
        out.push_back(dot->GetComponent<engine::RectTransform>()->anchoredPosition);
    return out;
  }
};

TEST_F(Roads, DotsFollowTheMapAsAFreshLayoutWouldAndStayWhileItStandsStill) {
  game::MiniMapRoads& kept = Layer();
  world.Step(0.02);
  const std::vector<glm::vec2> standing = Shown(kept);
  ASSERT_GT(kept.roadDots(), 0);
  world.Step(0.02);
  EXPECT_EQ(Shown(kept), standing) << "nothing moved: the same dots";

  bus.transform().SetPosition({20, 0, 30});
  bus.transform().SetEulerAngles({0, 35, 0});
  world.Step(0.02);
  const std::vector<glm::vec2> moved = Shown(kept);
  EXPECT_NE(moved, standing);
  game::MiniMapRoads& fresh = Layer();
  world.Step(0.02);
  EXPECT_EQ(Shown(kept), Shown(fresh));
  EXPECT_EQ(kept.roadDots(), fresh.roadDots());

  map.range = 0;  // no map: every dot hidden
  world.Step(0.02);
  EXPECT_TRUE(Shown(kept).empty());
  EXPECT_EQ(kept.roadDots(), 0);
}

TEST_F(Roads, AMoveTooSmallToShowKeepsTheDotsAndOneThatAddsUpLaysThemAgain) {
  game::MiniMapRoads& kept = Layer();
  const float unit = map.range / 90.0f;  // metres a canvas unit: the map is 180 units across
  world.Step(0.02);
  const std::vector<glm::vec2> laid = Shown(kept);
  ASSERT_GT(kept.roadDots(), 0);
  // A fifth of a unit a frame, as a driving bus moves it: the first frames keep the dots...
  for (int i = 1; i <= 2; ++i) {
    bus.transform().SetPosition({0, 0, 0.2f * unit * float(i)});
    world.Step(0.02);
    EXPECT_EQ(Shown(kept), laid) << "frame " << i;
  }
  // ... and once the shift adds up to half a unit they are laid where a fresh layout puts them.
  bus.transform().SetPosition({0, 0, 0.6f * unit});
  world.Step(0.02);
  EXPECT_NE(Shown(kept), laid);
  game::MiniMapRoads& fresh = Layer();
  world.Step(0.02);
  EXPECT_EQ(Shown(kept), Shown(fresh));

  // A turn counts by how far it swings the farthest dots, not by the angle alone.
  const std::vector<glm::vec2> before = Shown(kept);
  bus.transform().SetEulerAngles({0, 0.1f, 0});  // 0.0017 rad: a fifth of a unit at the corners
  world.Step(0.02);
  EXPECT_EQ(Shown(kept), before);
  bus.transform().SetEulerAngles({0, 0.5f, 0});
  world.Step(0.02);
  EXPECT_NE(Shown(kept), before);
}

}  // namespace
