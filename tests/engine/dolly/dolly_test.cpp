// The dolly track: its length and the point at a distance along it (clamped, or round a loop),
// from local waypoints or child objects; the cart placed at its distance every frame.
#include <gtest/gtest.h>

#include "engine/core/world.h"
#include "engine/dolly/dolly.h"

using namespace engine;

namespace {

// The points come out of float interpolation and transforms, so each component is compared with a
// small tolerance.
void ExpectNear(const glm::vec3& a, const glm::vec3& b) {
  EXPECT_NEAR(a.x, b.x, 1e-4f);
  EXPECT_NEAR(a.y, b.y, 1e-4f);
  EXPECT_NEAR(a.z, b.z, 1e-4f);
}

// An L of a 3 m leg and a 4 m leg; closed, a 5 m diagonal brings it home.
const std::vector<glm::vec3> kL = {{0, 0, 0}, {3, 0, 0}, {3, 4, 0}};

// The open line is 3 + 4 = 7 and the loop 3 + 4 + 5 = 12. On the loop, 9.5 is 2.5 into the closing
// diagonal, half way from (3, 4) to the start. 13.5 wraps to 1.5, and -2.5 wraps backwards to 9.5,
// the same point on the diagonal.
TEST(Polyline, PositionsAlongAnOpenAndALoopedLine) {
  EXPECT_FLOAT_EQ(PolylineLength(kL, false), 7);
  EXPECT_FLOAT_EQ(PolylineLength(kL, true), 12);
  const struct {
    float distance;
    bool looped;
    glm::vec3 at;
  } cases[] = {
      {0, false, {0, 0, 0}},    {1.5f, false, {1.5f, 0, 0}}, {3, false, {3, 0, 0}},
      {5, false, {3, 2, 0}},    {7, false, {3, 4, 0}},
      {-1, false, {0, 0, 0}},   {100, false, {3, 4, 0}},  // clamped to the ends
      {9.5f, true, {1.5f, 2, 0}},                          // on the closing diagonal
      {12, true, {0, 0, 0}},    {13.5f, true, {1.5f, 0, 0}}, {-2.5f, true, {1.5f, 2, 0}},
  };
  for (const auto& c : cases) {
    // The comparisons sit in a shared helper, so without the trace a failure would not say which
    // case it came from.
    SCOPED_TRACE(testing::Message() << c.distance << (c.looped ? " looped" : ""));
    ExpectNear(PolylinePoint(kL, c.distance, c.looped), c.at);
  }
}

TEST(Polyline, DegenerateLines) {
  // A line of no length has nothing to divide or wrap by. No points give the origin, and one point
  // gives itself whatever the distance.
  EXPECT_EQ(PolylineLength({}, true), 0);
  EXPECT_EQ(PolylinePoint({}, 3, false), glm::vec3(0));
  const std::vector<glm::vec3> one = {{1, 2, 3}};
  EXPECT_EQ(PolylineLength(one, true), 0);
  EXPECT_EQ(PolylinePoint(one, 3, true), glm::vec3(1, 2, 3));
  // The doubled point makes a first leg of zero length. It has to be passed over, since
  // interpolating along it would divide by zero; distance 1 then falls on the second leg.
  const std::vector<glm::vec3> repeated = {{0, 0, 0}, {0, 0, 0}, {2, 0, 0}};
  ExpectNear(PolylinePoint(repeated, 1, false), {1, 0, 0});
}

// Gives each test a world of its own with a track that has no waypoints yet. The member order
// matters: trackObject is made from world and track from trackObject, so world must stay first.
// SetUp runs after these members are built.
struct Dolly : ::testing::Test {
  void SetUp() override { RegisterDollyTypes(); }
  World world;
  GameObject& trackObject = world.CreateGameObject("Track");
  DollyTrack& track = trackObject.AddComponent<DollyTrack>();
};

TEST_F(Dolly, LocalWaypointsAreMeasuredInWorldUnits) {
  track.m_Waypoints = kL;
  trackObject.transform().SetPosition({10, 0, 0});
  trackObject.transform().SetLocalScale(glm::vec3(2));
  // The scale of 2 doubles the 7 m line to 14. Distance 10 uses up the first leg, now 6, and goes
  // 4 up the second, giving (10 + 6, 4). Looped, the length is 24, so 26 standardizes to 2.
  EXPECT_FLOAT_EQ(track.PathLength(), 14);
  ExpectNear(track.EvaluatePosition(0), {10, 0, 0});
  ExpectNear(track.EvaluatePosition(10), {16, 4, 0});
  EXPECT_FLOAT_EQ(track.StandardizeDistance(20), 14);
  track.m_Looped = true;
  EXPECT_FLOAT_EQ(track.StandardizeDistance(26), 2);
}

TEST_F(Dolly, ChildWaypointsAreReadAsTheyStandNow) {
  track.m_UseChildren = true;
  ExpectNear(track.EvaluatePosition(5), {0, 0, 0});  // no waypoints: the track's own position
  world.CreateGameObject("P0", &trackObject).transform().SetPosition({0, 0, 0});
  GameObject& p1 = world.CreateGameObject("P1", &trackObject);
  p1.transform().SetPosition({0, 0, 8});
  EXPECT_FLOAT_EQ(track.PathLength(), 8);
  // Only the child moves and nothing tells the track, yet the length follows. A length cached from
  // the earlier call would still read 8.
  p1.transform().SetPosition({0, 0, 4});
  EXPECT_FLOAT_EQ(track.PathLength(), 4);
  ExpectNear(track.EvaluatePosition(1), {0, 0, 1});
}

// Moves the cart from its Update, as the camera mover does.
class Pusher : public Component {
 public:
  // Update uses this without a check, so it must be set before the first Step.
  DollyCart* cart = nullptr;
  float to = 0;
  void Update() override { cart->m_Position = to; }
};

TEST_F(Dolly, TheCartSitsAtItsDistanceInTheFrameItWasSet) {
  track.m_Waypoints = kL;
  GameObject& camera = world.CreateGameObject("Camera");
  auto& cart = camera.AddComponent<DollyCart>();
  cart.m_Path = &track;
  auto& pusher = world.CreateGameObject("Mover").AddComponent<Pusher>();
  pusher.cart = &cart;
  pusher.to = 5;
  // The Pusher writes the distance during Update, and the camera has to stand there after this
  // same Step. A cart placed before that write would trail one frame behind. Distance 5 is the 3 m
  // leg plus 2 m up the next.
  world.Step(0.1);
  ExpectNear(camera.transform().Position(), {3, 2, 0});
  pusher.to = 1;
  world.Step(0.1);
  ExpectNear(camera.transform().Position(), {1, 0, 0});
}

TEST_F(Dolly, ACartWithSpeedRunsToTheEndOrRoundTheLoop) {
  track.m_Waypoints = kL;
  auto& cart = world.CreateGameObject("Cart").AddComponent<DollyCart>();
  cart.m_Path = &track;
  cart.m_Speed = 10;
  world.Step(0.1);
  EXPECT_NEAR(cart.m_Position, 1, 1e-5);
  // At 10 m/s each step adds 1 m, so ten more would reach 11, but m_Position itself is held at 7.
  // That shows after the loop is closed: six steps from 7 make 13, which wraps to 1, whereas from
  // 11 they would end at 5.
  for (int i = 0; i < 10; ++i) world.Step(0.1);
  EXPECT_FLOAT_EQ(cart.m_Position, 7) << "stops at the end of an open track";
  ExpectNear(cart.transform().Position(), {3, 4, 0});
  track.m_Looped = true;
  for (int i = 0; i < 6; ++i) world.Step(0.1);
  EXPECT_NEAR(cart.m_Position, 1, 1e-4) << "round the 12 m loop";
}

TEST_F(Dolly, ACartWithoutATrackStaysPut) {
  auto& cart = world.CreateGameObject("Cart").AddComponent<DollyCart>();
  cart.transform().SetPosition({5, 5, 5});
  // With no path the distance is not applied. It is kept, though, and takes effect once a path is
  // set: 3 m is the corner of the L.
  cart.m_Position = 3;
  world.Step(0.1);
  EXPECT_EQ(cart.transform().Position(), glm::vec3(5, 5, 5));
  cart.m_Path = &track;
  track.m_Waypoints = kL;
  world.Step(0.1);
  ExpectNear(cart.transform().Position(), {3, 0, 0});
  world.Destroy(&trackObject);
  // Two steps, so that the cart also runs a whole frame after the track is gone, when m_Path must
  // no longer lead to it.
  world.Step(0.1);
  world.Step(0.1);
  ExpectNear(cart.transform().Position(), {3, 0, 0});  // its track destroyed, it stays where it was
}

}  // namespace
