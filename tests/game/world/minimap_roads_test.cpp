// The minimap's road dots: sampled once, laid again only when the map moves, and always where a
// fresh layout of the same map would put them.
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

}  // namespace
