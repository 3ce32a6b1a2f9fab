// Rain streaks: how many by quality level, always in the box round the camera, falling and
// drifting with time, the same for the same seed.
#include <gtest/gtest.h>

#include "engine/core/world.h"
#include "engine/render_components/weather.h"

using namespace engine;

namespace {

struct Rain : ::testing::Test {
  void SetUp() override { RegisterRenderTypes(); }
  World world;
  RainEffect& rain = world.CreateGameObject("Rain").AddComponent<RainEffect>();
  std::vector<glm::vec3> out;

  bool AllInBox(glm::vec3 camera) const {
    for (const glm::vec3& p : out)
      for (int k = 0; k < 3; ++k)
        if (std::abs(p[k] - camera[k]) > rain.extents[k] + 1e-3f) return false;
    return true;
  }
};

TEST_F(Rain, TheQualityLevelSetsTheCountAndTheLevelsBeyondTakeTheNearest) {
  rain.countByQuality = {100, 300, 900};
  for (auto [level, count] : {std::pair{0, 100}, {1, 300}, {2, 900}, {5, 900}, {-1, 100}}) {
    rain.StreakPositions({0, 0, 0}, 0, level, out);
    EXPECT_EQ(int(out.size()), count) << "quality " << level;
  }
  rain.countByQuality.clear();
  rain.StreakPositions({0, 0, 0}, 0, 1, out);
  EXPECT_TRUE(out.empty());
}

TEST_F(Rain, StreaksStayInTheBoxRoundTheCameraWhereverItGoesAndFallWithTime) {
  rain.countByQuality = {400};
  for (glm::vec3 camera : {glm::vec3(0, 2, 0), glm::vec3(350, 5, -1200), glm::vec3(-20000, 0, 7)}) {
    for (double t : {0.0, 0.5, 1000.25}) {
      rain.StreakPositions(camera, t, 0, out);
      EXPECT_TRUE(AllInBox(camera)) << "camera at " << camera.x << " time " << t;
    }
  }
  // Over a short time each streak moves along the fall (unless it wrapped to the top).
  rain.StreakPositions({0, 0, 0}, 1.0, 0, out);
  const std::vector<glm::vec3> before = out;
  rain.StreakPositions({0, 0, 0}, 1.05, 0, out);
  int fell = 0;
  for (size_t i = 0; i < out.size(); ++i) {
    const glm::vec3 d = out[i] - before[i];
    if (d.y < -0.7f && d.y > -0.9f && d.x > 0) ++fell;  // 16 units/s down, a drift of 1.2 to +X
  }
  EXPECT_GT(fell, 380);
  EXPECT_LT(rain.FallDirection().y, -0.99f);
}

TEST_F(Rain, TheSameSeedLaysTheSameRain) {
  RainEffect& other = world.CreateGameObject("Other").AddComponent<RainEffect>();
  std::vector<glm::vec3> mine, theirs;
  rain.StreakPositions({1, 2, 3}, 4, 1, mine);
  other.StreakPositions({1, 2, 3}, 4, 1, theirs);
  EXPECT_EQ(mine, theirs);
  other.seed = 2;
  other.StreakPositions({1, 2, 3}, 4, 1, theirs);
  EXPECT_NE(mine, theirs);
}

}  // namespace
