// The climbing off-road levels as the wheels meet them: the road ribbon is on top all along the
// track (the terrain beside and under it never comes through), the track climbs for real, each
// stop's bay is level road at the stop's own height, and between the stops the surface is bumpy.
#include "tests/game/level/level_test_support.h"

#include <algorithm>
#include <string>
#include <vector>

#include "engine/physics/collider.h"

namespace level_test {
namespace {

struct ReliefCase {
  int level;
  const char* root;
  float climb;  // the least rise from the lowest point of the track to its highest, metres
};

class OffRoadRelief : public LevelTest, public ::testing::WithParamInterface<ReliefCase> {
 protected:
  // The surface straight below (x, z): its height and the name of the object it belongs to.
  bool Down(float x, float z, float& y, std::string& what) {
    engine::RaycastHit hit;
    if (!engine::PhysicsWorld::Of(world()).Raycast({x, 200, z}, {0, -1, 0}, 400, &hit) || !hit.collider) return false;
    y = hit.point.y;
    what = hit.collider->gameObject().name();
    return true;
  }
};

TEST_P(OffRoadRelief, TheRoadIsOnTopLevelAtEveryStopAndBumpyBetween) {
  Play(GetParam().level);
  RunFor(0.1);
  const std::string root = std::string("Levels/") + GetParam().root;
  if (engine::VehicleController* bus = game::GamePlayManager::gameplaymanager->CurrentPlayerBus.Get())
    bus->gameObject().SetActive(false);  // the rays are for the ground alone
  engine::GameObject* road = world().FindPath(root + "/Scenery/Roads/Road");
  ASSERT_TRUE(road && road->GetComponent<engine::RoadRenderer>());
  std::vector<glm::vec3> line;
  for (const glm::vec3& p : road->GetComponent<engine::RoadRenderer>()->points) line.push_back(road->transform().TransformPoint(p));
  ASSERT_GT(line.size(), 100u);
  float low = 1e9f, high = -1e9f;
  std::vector<float> centre;  // the surface under each of the ribbon's points
  for (size_t i = 0; i + 1 < line.size(); ++i) {
    const glm::vec3 d = line[i + 1] - line[i];
    const glm::vec2 across = glm::normalize(glm::vec2(d.z, -d.x));
    for (float off : {-3.5f, 0.0f, 3.5f}) {  // the bus's width and more, either side of the centre line
      float y = 0;
      std::string what;
      // A little way into the segment: a ray down a shared edge of two triangles may slip through.
      const glm::vec3 at = line[i] + d * 0.3f;
      ASSERT_TRUE(Down(at.x + across.x * off, at.z + across.y * off, y, what)) << i;
      EXPECT_EQ(what, "Road") << "point " << i << ", " << off << " m across, at height " << y;
      if (off == 0) centre.push_back(y);
      low = std::min(low, y);
      high = std::max(high, y);
    }
  }
  EXPECT_GE(high - low, GetParam().climb);

  engine::GameObject* stops = world().FindPath(root + "/Route/Stops");
  ASSERT_TRUE(stops);
  for (const auto& s : stops->children()) {
    const engine::Transform& t = s->transform();
    float first = 0;
    for (int k = -3; k <= 3; ++k) {  // along the 15 m box, end to end
      const glm::vec3 p = t.TransformPoint({0, 0, 2.5f * float(k)});
      float y = 0;
      std::string what;
      ASSERT_TRUE(Down(p.x, p.z, y, what)) << s->name();
      EXPECT_EQ(what, "Road") << s->name();
      if (k == -3) first = y;
      EXPECT_NEAR(y, first, 0.02f) << s->name() << " is not level at " << 2.5f * float(k) << " m";
      EXPECT_NEAR(y, t.Position().y + 0.04f, 0.05f) << s->name() << " is not at its road's height";
    }
  }

  // Bumps: somewhere along the track the surface stands a few centimetres off the straight line
  // between its heights 3 m before and after.
  float bump = 0;
  for (size_t i = 3; i + 3 < centre.size(); ++i) bump = std::max(bump, std::abs(centre[i] - 0.5f * (centre[i - 3] + centre[i + 3])));
  EXPECT_GT(bump, 0.02f);
}

INSTANTIATE_TEST_SUITE_P(Levels, OffRoadRelief,
                         ::testing::Values(ReliefCase{42, "OffRoad_02", 10}, ReliefCase{43, "OffRoad_03", 18},
                                           ReliefCase{44, "OffRoad_04", 20}, ReliefCase{45, "OffRoad_05", 25},
                                           ReliefCase{46, "OffRoad_06", 32}),
                         [](const auto& info) { return std::string(info.param.root); });

}  // namespace
}  // namespace level_test
