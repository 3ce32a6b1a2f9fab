// Lane geometry: distances round a loop, points, the speed a curve allows and blocked stretches.
#include <gtest/gtest.h>

#include <cmath>

#include "engine/traffic/lane_path.h"

using namespace engine;

namespace {

// A 100 x 20 m rectangle driven anticlockwise seen from above; corners are sharp.
LanePath Rectangle(float speed = 10) {
  return LanePath({{0, 0, 0}, {0, 0, 100}, {20, 0, 100}, {20, 0, 0}}, true, speed, 2.5f, 4);
}

TEST(LanePath, ALoopWrapsAndMeasuresAheadRoundTheEnd) {
  const LanePath p = Rectangle();
  EXPECT_FLOAT_EQ(p.length(), 240);
  EXPECT_FLOAT_EQ(p.Wrap(250), 10);
  EXPECT_FLOAT_EQ(p.Wrap(-10), 230);
  EXPECT_FLOAT_EQ(p.Ahead(230, 10), 20) << "ahead across the loop's start";
  int hint = 0;
  const glm::vec3 q = p.Point(110, hint);
  EXPECT_NEAR(q.x, 10, 1e-4);
  EXPECT_NEAR(q.z, 100, 1e-4);
  // The hint follows a vehicle on and survives a jump back.
  EXPECT_NEAR(p.Point(235, hint).x, 5, 1e-4);
  EXPECT_NEAR(p.Point(5, hint).z, 5, 1e-4);

  const LanePath open({{0, 0, 0}, {0, 0, 50}}, false, 10, 2.5f, 4);
  EXPECT_FLOAT_EQ(open.Wrap(80), 50) << "an open lane clamps";
  EXPECT_FLOAT_EQ(open.Ahead(40, 10), -30) << "behind is negative";
}

TEST(LanePath, CurvesAndTheBrakingBeforeThemSlowVehicles) {
  const LanePath p = Rectangle(20);  // m/s on the straight
  int hint = 0;
  EXPECT_NEAR(p.SpeedAt(50, hint), 20, 1e-3) << "mid-straight: the lane's speed";
  const float corner = p.SpeedAt(100, hint);
  EXPECT_LT(corner, 6) << "a right angle is taken slowly";
  // Braking at 4 m/s^2 from 20 m/s takes 50 m: 20 m before the corner is well below full speed.
  const float before = p.SpeedAt(80, hint);
  EXPECT_GT(before, corner);
  EXPECT_LT(before, 15);
  EXPECT_NEAR(before * before, corner * corner + 2 * 4 * 20, 1.0) << "the braking curve";

  const LanePath straight({{0, 0, 0}, {0, 0, 50}, {0, 0, 100}}, false, 20, 2.5f, 4);
  EXPECT_NEAR(straight.SpeedAt(50, hint), 20, 1e-3) << "a point on a straight line is no curve";
}

TEST(LanePath, BlockedStretchesAreSeenAheadAndRoundTheLoop) {
  LanePath p = Rectangle();
  p.Block(100, 120);
  EXPECT_FLOAT_EQ(p.DistanceToBlocked(90, 1000), 10);
  EXPECT_FLOAT_EQ(p.DistanceToBlocked(110, 1000), 0) << "inside";
  EXPECT_FLOAT_EQ(p.DistanceToBlocked(130, 1000), 210) << "the next one round the loop";
  EXPECT_FLOAT_EQ(p.DistanceToBlocked(130, 50), 50) << "beyond the horizon";
  EXPECT_TRUE(p.IsBlocked(97, 5));
  EXPECT_FALSE(p.IsBlocked(90, 5));
}

TEST(Footprint, OverlapsBySeparatingAxesAndHeight) {
  Footprint a;
  a.half = {1, 2};
  Footprint b = a;
  b.centre = {2.5f, 0};
  EXPECT_FALSE(a.Overlaps(b));
  // Turned 45 degrees, its corner reaches across the gap.
  const float c = std::sqrt(0.5f);
  b.axisX = {c, c};
  b.axisZ = {-c, c};
  EXPECT_TRUE(a.Overlaps(b));
  b.yMin = 2;
  b.yMax = 3;
  EXPECT_FALSE(a.Overlaps(b)) << "above it";
}

}  // namespace
