// The intro flight over a stop's points and its hand-over; the dolly camera mover.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "engine/core/log.h"
#include "engine/core/world.h"
#include "engine/dolly/dolly.h"
#include "engine/render_components/scene_components.h"
#include "game/world/camera_mover.h"
#include "game/world/start_cam_follow.h"
#include "game/world/world_types.h"

using namespace engine;
using game::CameraMover;
using game::StartCamFollow;

namespace {

// Game time here moves only when a test calls Step, so each test chooses exactly which frame it
// looks at. Expected times are sums of the intro's or cart's phases, compared with a small
// tolerance because events land on whole 0.02 s frames.
constexpr double kDt = 0.02;

// A stop's three camera points 10 units apart, the driving camera and a HUD that waits for the hand-over.
struct Intro : ::testing::Test {
  void SetUp() override {
    RegisterRenderTypes();
    RegisterDollyTypes();
    game::RegisterWorldTypes();
  }

  // The world has to stay the first member: the references below are bound to its objects in
  // declaration order, and camPoints also needs stop to exist already.
  World world;
  GameObject& stop = world.CreateGameObject("Stop");
  GameObject& camPoints = world.CreateGameObject("CamPoints", &stop);
  GameObject& driving = world.CreateGameObject("Main Camera");
  GameObject& hud = world.CreateGameObject("HUD");
  GameObject* intro = nullptr;
  StartCamFollow* follow = nullptr;
  LogCapture log;

  void Point(glm::vec3 at) {
    GameObject& p = world.CreateGameObject("Point_" + std::to_string(camPoints.childCount() + 1), &camPoints);
    p.transform().SetPosition(at);
  }

  // Builds the intro by hand before the first Step, so the component starts with its fields filled
  // in. A test can still change them through the returned reference, as the looping test does. The
  // HUD starts hidden and the intro's Camera disabled so that switching them on can be observed,
  // and the tilted start rotation lets a test tell whether the camera has turned.
  StartCamFollow& Make(std::initializer_list<glm::vec3> at) {
    for (glm::vec3 p : at) Point(p);
    hud.SetActive(false);
    intro = &world.CreateGameObject("IntroCamera");
    intro->transform().SetEulerAngles({20, 30, 0});
    intro->AddComponent<Camera>().SetEnabled(false);
    follow = &intro->AddComponent<StartCamFollow>();
    follow->pointsParent = &camPoints;
    follow->nextCamera = &driving;
    follow->objectsToEnable = {&hud};
    return *follow;
  }

  // Adding 0.02 many times leaves a rounding error, and the 1e-9 keeps that from costing an extra
  // frame. A time between two frames is overshot by less than one step.
  void RunUntil(double t) {
    while (world.time().time + 1e-9 < t) world.Step(kDt);
  }
  // The first frame at which the hand-over has happened.
  double HandOverTime(double limit = 120) {
    while (!follow->handedOver() && world.time().time < limit) world.Step(kDt);
    // The limit stops a flight that never ends from hanging the test. The -1 then fails any
    // comparison with an expected time.
    return follow->handedOver() ? world.time().time : -1;
  }
  // The hand-over is three changes together: the intro object goes off, the driving camera is on
  // and the HUD is shown.
  void ExpectHandedOver() {
    EXPECT_FALSE(intro->activeSelf());
    EXPECT_TRUE(driving.activeSelf());
    EXPECT_TRUE(hud.activeSelf());
  }
};

TEST_F(Intro, ItSitsAboveTheFirstPointAtOneSecondThenFliesAndHandsOverAtTheComputedTime) {
  Make({{0, 0, 0}, {10, 0, 0}, {10, 0, 10}});
  RunUntil(1.0);  // the scene started in the first frame, at 0.02
  EXPECT_FALSE(intro->GetComponent<Camera>()->enabled());
  RunUntil(1.02);
  const Transform& t = intro->transform();
  EXPECT_LT(glm::distance(t.Position(), glm::vec3(0, 5, 0)), 1e-4f);
  // The camera sits at (0, 5, 0) and looks at the unraised point (10, 0, 0), so the direction is
  // (10, -5, 0). A dot product above 0.9999 allows under one degree of error.
  EXPECT_GT(glm::dot(t.Forward(), glm::normalize(glm::vec3(10, -5, 0))), 0.9999f);  // at point 1, not raised
  EXPECT_TRUE(intro->GetComponent<Camera>()->enabled());
  EXPECT_TRUE(driving.activeSelf());

  RunUntil(3.98);  // the rest of waitTime + 2 with the driving camera still on behind
  EXPECT_TRUE(driving.activeSelf());
  RunUntil(4.06);
  // The driving camera goes off at about 4 s, but the HUD stays hidden until the hand-over.
  EXPECT_FALSE(driving.activeSelf());
  EXPECT_FALSE(hud.activeSelf());

  // 1 s at point 0, 2 s to point 1, 1 s, 2 s to point 2, 1 s, then no final pose: the 3 s rest.
  RunUntil(8);
  // 1 + 3 + 1 + 2 + 1 = 8 s, the moment the camera is due to leave point 1. The tolerance in x
  // leaves room for a frame or two of movement.
  EXPECT_NEAR(t.Position().x, 10, 0.15f);
  EXPECT_NEAR(t.Position().y, 5, 1e-3f);
  // The 8 s so far, then 2 s of flight, 1 s at the last point and the 3 s rest make 14.
  EXPECT_NEAR(HandOverTime(), 14, 0.1);
  ExpectHandedOver();
  EXPECT_EQ(log.Count(LogLevel::Error), 0);
}

TEST_F(Intro, AGlideEndsOnTheFinalPoseBeforeTheLastRest) {
  StartCamFollow& f = Make({{0, 0, 0}, {10, 0, 0}});
  GameObject& final = world.CreateGameObject("CamFinal", &stop);
  final.transform().SetPosition({10, 2, -6});
  final.transform().SetEulerAngles({10, 0, 0});
  f.finalPosition = &final;
  double glideEnd = -1;
  while (!f.handedOver() && world.time().time < 60) {
    world.Step(kDt);
    const Transform& t = intro->transform();
    // Only the first frame on the final pose is recorded. The absolute value is needed because a
    // quaternion and its negative are the same rotation.
    if (glideEnd < 0 && glm::distance(t.Position(), final.transform().Position()) <= 0.1f &&
        std::abs(glm::dot(t.Rotation(), final.transform().Rotation())) > 0.99999f)
      glideEnd = world.time().time;
  }
  ASSERT_GT(glideEnd, 9.0);  // 1 + 3 + 1 + 2 + 1, then the glide
  // The loop stops at the hand-over, so the difference is the length of the last rest alone.
  EXPECT_NEAR(world.time().time - glideEnd, 3, 0.1);
  ExpectHandedOver();
}

TEST_F(Intro, OnePointRestsAboveItWithoutTurningThenHandsOver) {
  Make({{3, 0, 3}});
  const glm::quat before = intro->transform().Rotation();
  RunUntil(1.02);
  EXPECT_LT(glm::distance(intro->transform().Position(), glm::vec3(3, 5, 3)), 1e-4f);
  // The start wait, the 3 s with the driving camera on behind, 1 s at the point and the last rest:
  // 8 s, with no flight between points.
  EXPECT_NEAR(HandOverTime(), 1 + 3 + 1 + 3, 0.1);
  EXPECT_GT(std::abs(glm::dot(intro->transform().Rotation(), before)), 0.99999f);
  ExpectHandedOver();
}

// With nothing to fly over the intro would cover the driving view for good, the HUD never shown.
TEST_F(Intro, NoPointsHandsOverAtOnce) {
  Make({});
  // The wait of one second before the path is taken still passes; everything after it is dropped.
  EXPECT_NEAR(HandOverTime(), 1, 0.03);
  ExpectHandedOver();
  EXPECT_TRUE(log.Contains(LogLevel::Warning, "has no path points"));
}

TEST_F(Intro, AKeyOrATapWhileItIsOnSkipsToTheHandOver) {
  Make({{0, 0, 0}, {10, 0, 0}});
  // Pressed and released before the intro begins at 1.02 s, so the key is no longer down when
  // skipping becomes possible.
  world.input().QueueKey("space", true);
  RunUntil(0.5);
  world.input().QueueKey("space", false);
  RunUntil(5);  // a key before the intro began changes nothing
  EXPECT_TRUE(intro->activeSelf());
  EXPECT_FALSE(driving.activeSelf());
  world.input().QueueMouseButton(0, true, {640, 360});
  world.Step(kDt);
  ExpectHandedOver();
  EXPECT_TRUE(log.Contains("Intro skipped"));
  // Left alone, this flight would hand over at 1 + 3 + 1 + 2 + 1 + 3 = 11 s, so 20 s is well past
  // anything it could still do.
  RunUntil(20);  // the cancelled flight does not come back
  ExpectHandedOver();
}

// A player holding a key (the throttle, say) from before the flight means to drive: it skips at once.
TEST_F(Intro, AKeyHeldFromBeforeTheFlightSkipsItAsItStarts) {
  Make({{0, 0, 0}, {10, 0, 0}});
  RunUntil(0.5);
  world.input().QueueKey("Up", true);
  // The key went down at 0.5 s and the intro begins at 1.02 s, so a held key counts, not just a
  // fresh press.
  RunUntil(1.1);
  ExpectHandedOver();
  EXPECT_TRUE(log.Contains("Intro skipped"));
}

// A stop that takes the bus before the intro has taken its path ends it for good.
TEST_F(Intro, ASkipBeforeThePathIsTakenHandsOverAndTheFlightNeverStarts) {
  Make({{0, 0, 0}, {10, 0, 0}});
  RunUntil(0.5);
  follow->Skip();
  // No Step lies between the skip and this check: Skip hands over within the call.
  ExpectHandedOver();
  // Runs past 1.02 s, when the path would have been taken, and past 4 s, when the driving camera
  // would have been switched off.
  RunUntil(6);
  ExpectHandedOver();
  EXPECT_FALSE(follow->isFlying());
  EXPECT_FALSE(intro->GetComponent<Camera>()->enabled());
}

TEST_F(Intro, ALoopingIntroNeverHandsOver) {
  Make({{0, 0, 0}, {4, 0, 0}}).loop = true;
  // Without the loop this short path would be over in about 10 s.
  RunUntil(60);
  EXPECT_TRUE(intro->activeSelf());
  EXPECT_FALSE(driving.activeSelf());
  EXPECT_FALSE(hud.activeSelf());
  EXPECT_TRUE(follow->isFlying());
}

TEST_F(Intro, TheValidatorWarnsOfALoopingIntro) {
  Make({{0, 0, 0}});
  // The world is never stepped: the check reads the fields as they were set and returns the number
  // of warnings.
  EXPECT_EQ(game::WarnAboutIntros(world.ActiveScene(), "Level"), 0);
  follow->loop = true;
  EXPECT_EQ(game::WarnAboutIntros(world.ActiveScene(), "Level"), 1);
  EXPECT_TRUE(log.Contains(LogLevel::Warning, "Level: the intro camera IntroCamera loops"));
}

// A speed or turning rate of 0 would never reach a point: an authoring error, and it jumps instead.
TEST_F(Intro, ASpeedOrTurnRateOfZeroJumpsAndTheIntroStillEnds) {
  for (auto [speed, turn] : {std::pair{0.0f, 5.0f}, {5.0f, 0.0f}, {-1.0f, -1.0f}}) {
    World w;
    // A capture for each round, so that the counts below don't add up over the three pairs.
    LogCapture local;
    GameObject& parent = w.CreateGameObject("CamPoints");
    for (glm::vec3 p : {glm::vec3(0, 0, 0), glm::vec3(10, 0, 0)}) w.CreateGameObject("P", &parent).transform().SetPosition(p);
    GameObject& final = w.CreateGameObject("CamFinal");
    final.transform().SetPosition({5, 8, -5});
    final.transform().SetEulerAngles({30, 10, 0});
    GameObject& cam = w.CreateGameObject("IntroCamera");
    auto& f = cam.AddComponent<StartCamFollow>();
    f.pointsParent = &parent;
    f.finalPosition = &final;
    f.speed = speed;
    f.rotationSpeed = turn;
    while (!f.handedOver() && w.time().time < 60) w.Step(kDt);
    EXPECT_TRUE(f.handedOver()) << speed << " " << turn;
    EXPECT_LE(w.time().time, 20) << speed << " " << turn;
    EXPECT_LT(glm::distance(cam.transform().Position(), final.transform().Position()), 0.1f);
    EXPECT_GE(local.CountContaining("must be above 0"), 1);
    // The first two pairs have one bad field and the last has two. A message repeated every frame
    // would go far over this.
    EXPECT_LE(local.CountContaining("must be above 0"), 2) << "once per field";
  }
}

// ---- the camera mover ----

struct Mover : ::testing::Test {
  void SetUp() override {
    RegisterDollyTypes();
    game::RegisterWorldTypes();
  }
  World world;
  DollyTrack& track = world.CreateGameObject("Track").AddComponent<DollyTrack>();
  GameObject& cartObject = world.CreateGameObject("Cart");
  DollyCart& cart = cartObject.AddComponent<DollyCart>();
  CameraMover& mover = world.CreateGameObject("Mover").AddComponent<CameraMover>();
  GameObject& from = world.CreateGameObject("From");
  GameObject& to = world.CreateGameObject("To");
  LogCapture log;

  // A straight track along x, where distance on the track equals the x coordinate. Calling it
  // again replaces the waypoints.
  void Line(float length) {
    track.m_Waypoints = {{0, 0, 0}, {length, 0, 0}};
    cart.m_Path = &track;
    mover.dollyCart = &cart;
    mover.dollyTrack = &track;
  }
};

TEST_F(Mover, ACartRunsTheTenUnitLineInTwoSecondsAndIsSwitchedOff) {
  Line(10);
  from.transform().SetPosition({-3, 1, 0});  // nearest to the start
  to.transform().SetPosition({12, -2, 0});   // nearest to the end: the last sample, a tenth short
  mover.StartCameraMove(from.transform(), to.transform());
  EXPECT_TRUE(mover.isMoving());
  EXPECT_EQ(mover.startPos(), 0);
  // Samples lie at 0, 0.1 and so on, short of the full length of 10, so the last one is 9.9.
  EXPECT_NEAR(mover.endPos(), 9.9f, 1e-3f);
  for (int i = 0; i < 50; ++i) world.Step(0.02);
  // Fifty steps of 0.02 s are 1 s, half of the move, and the cart runs at an even speed.
  EXPECT_NEAR(cart.m_Position, mover.endPos() / 2, 0.01f);
  EXPECT_NEAR(cartObject.transform().Position().x, mover.endPos() / 2, 0.01f);
  while (mover.isMoving() && world.time().time < 5) world.Step(0.02);
  EXPECT_NEAR(world.time().time, 2, 0.03);
  // Compared exactly: the cart is set on its end, not left wherever the last frame brought it.
  EXPECT_EQ(cart.m_Position, mover.endPos());
  EXPECT_FALSE(cartObject.activeSelf());
}

TEST_F(Mover, NearestTrackDistancesAreSampledEveryTenthOfAUnit) {
  Line(10);
  EXPECT_EQ(mover.GetPositionOnTrack({0, 0, 0}), 0);
  // 3.3 is 0.03 away along the track and 3.4 is 0.07. The height of 5 adds equally to both and
  // doesn't change the choice.
  EXPECT_NEAR(mover.GetPositionOnTrack({3.33f, 5, 0}), 3.3f, 1e-4f);
  EXPECT_NEAR(mover.GetPositionOnTrack({3.36f, -1, 0}), 3.4f, 1e-4f);
  Line(0);
  EXPECT_EQ(mover.GetPositionOnTrack({5, 5, 5}), 0);
  mover.dollyTrack = nullptr;
  EXPECT_EQ(mover.GetPositionOnTrack({5, 5, 5}), 0);
}

TEST_F(Mover, MissingReferencesAreLoggedAndNothingStarts) {
  Line(10);
  // One missing reference is enough to refuse the move; the track is still set here.
  mover.dollyCart = nullptr;
  mover.StartCameraMove(from.transform(), to.transform());
  EXPECT_FALSE(mover.isMoving());
  EXPECT_TRUE(log.Contains(LogLevel::Error, "Missing dollyCart or dollyTrack reference!"));
}

TEST_F(Mover, AMoveOfNoDurationEndsAtOnceOnItsEnd) {
  Line(10);
  to.transform().SetPosition({7, 0, 0});
  mover.moveDuration = 0;
  mover.StartCameraMove(from.transform(), to.transform());
  // One frame must finish the move. Dividing the elapsed time by a duration of 0 would give no
  // usable fraction.
  world.Step(0.02);
  EXPECT_NEAR(cart.m_Position, 7, 1e-3f);
  EXPECT_FALSE(mover.isMoving());
  EXPECT_FALSE(cartObject.activeSelf());
  EXPECT_FALSE(std::isnan(cart.m_Position));
}

TEST_F(Mover, ATrackOfNoFiniteOrSearchableLengthEndsItsSearch) {
  Line(10);
  track.m_Waypoints = {{0, 0, 0}, {std::numeric_limits<float>::infinity(), 0, 0}};
  // Steps of 0.1 would never reach an infinite end, so the search gives up and answers 0.
  EXPECT_EQ(mover.GetPositionOnTrack({5, 0, 0}), 0);
  EXPECT_TRUE(log.Contains(LogLevel::Error, "no finite length"));
  // This length would need a billion samples. A float also stops growing by 0.1 from 2097152 on,
  // where neighbouring values are 0.25 apart.
  track.m_Waypoints = {{0, 0, 0}, {1e8f, 0, 0}};
  const float far = mover.GetPositionOnTrack({3e6f, 0, 0});
  EXPECT_TRUE(log.Contains(LogLevel::Error, "too long to search every 0.1 units"));
  EXPECT_GT(far, 2e6f);  // as far as the search got
}

}  // namespace
