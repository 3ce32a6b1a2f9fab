// The driving camera: where the chase view sits, how its smoothing closes in whatever the frame
// rate, the fixed cockpit and wheel views, and a missing or vanished target.
#include <gtest/gtest.h>

#include <glm/gtx/norm.hpp>

#include "engine/core/log.h"
#include "engine/core/world.h"
#include "engine/physics/collider.h"
#include "engine/physics/physics_world.h"
#include "engine/physics/rigidbody.h"
#include "engine/vehicle/camera_clearance.h"
#include "engine/vehicle/vehicle_camera.h"
#include "engine/vehicle/vehicle_controller.h"  // RegisterVehicleTypes
#include "vehicle_test_support.h"

using namespace engine;

namespace {

constexpr double kDt = 1.0 / 60;

struct CameraRig : ::testing::Test {
  void SetUp() override { RegisterVehicleTypes(); }

  // A bus heading along +X (yaw 90) and a chase camera with round numbers.
  void Build() {
    bus = &world.CreateGameObject("Bus");
    bus->transform().SetPosition({10, 0, 20});
    bus->transform().SetEulerAngles({0, 90, 0});
    camObject = &world.CreateGameObject("Main Camera");
    cam = &camObject->AddComponent<VehicleCamera>();
    cam->distance = 16;
    cam->height = 6;
    cam->lookAtHeight = 2;
  }
  void Frames(int n, double dt = kDt) {
    for (int i = 0; i < n; ++i) world.Step(dt);
  }
  glm::vec3 CamPos() const { return camObject->transform().Position(); }
  // Where the chase view wants to be for the bus as it stands.
  glm::vec3 ChasePose() const {
    glm::vec3 f = bus->transform().Forward();
    f.y = 0;
    return bus->transform().Position() - glm::normalize(f) * 16.0f + glm::vec3(0, 6, 0);
  }

  World world;
  GameObject* bus = nullptr;
  GameObject* camObject = nullptr;
  VehicleCamera* cam = nullptr;
};

void ExpectNear(glm::vec3 a, glm::vec3 b, float tol, const char* what) {
  EXPECT_LT(glm::distance(a, b), tol) << what << ": (" << a.x << ", " << a.y << ", " << a.z << ") vs (" << b.x
                                      << ", " << b.y << ", " << b.z << ")";
}

TEST_F(CameraRig, TheChaseViewSitsBehindAndAboveAndLooksAtTheBus) {
  Build();
  cam->SetTarget(bus);
  // Behind along the bus's heading (+X), not behind along the world's +Z.
  ExpectNear(CamPos(), {-6, 6, 20}, 1e-3f, "snapped on SetTarget");
  const glm::vec3 toLookPoint = glm::normalize(glm::vec3(10, 2, 20) - CamPos());
  EXPECT_GT(glm::dot(camObject->transform().Forward(), toLookPoint), 0.9999f);
  EXPECT_NEAR(camObject->transform().Up().y, std::sqrt(1 - toLookPoint.y * toLookPoint.y), 1e-3f) << "no roll";

  Frames(30);
  ExpectNear(CamPos(), {-6, 6, 20}, 1e-3f, "a standing bus keeps the camera still");

  // A pitched bus (on a ramp) moves the camera with its heading only.
  bus->transform().SetEulerAngles({-20, 90, 0});
  cam->SnapToTarget();
  ExpectNear(CamPos(), {-6, 6, 20}, 1e-3f, "tilt ignored");
}

TEST_F(CameraRig, TheChaseViewClosesInSmoothlyAndSettles) {
  Build();
  cam->SetTarget(bus);
  bus->transform().SetPosition({40, 0, 20});  // 30 m further along its heading
  const glm::vec3 goal = ChasePose();

  Frames(1);
  const float first = glm::distance(CamPos(), goal);
  EXPECT_GT(first, 1.0f) << "no jump on a moving target";
  EXPECT_LT(first, 29.0f) << "but it does follow at once";
  float last = first;
  for (int i = 0; i < 30; ++i) {
    Frames(1);
    const float d = glm::distance(CamPos(), goal);
    EXPECT_LT(d, last) << "frame " << i << ": never falls back or overshoots";
    last = d;
  }
  Frames(180);
  ExpectNear(CamPos(), goal, 0.01f, "settled after 3.5 s");
  EXPECT_GT(glm::dot(camObject->transform().Forward(), glm::normalize(glm::vec3(40, 2, 20) - CamPos())), 0.999f);

  // A turn of the bus swings the camera round behind its new heading.
  bus->transform().SetEulerAngles({0, 180, 0});
  Frames(300);
  ExpectNear(CamPos(), {40, 6, 36}, 0.01f, "behind the new heading (-Z)");
}

// The same seconds at different frame rates end in about the same place: the lag is a time, not a
// number of frames.
TEST_F(CameraRig, SmoothingDependsOnTimeNotOnTheFrameRate) {
  struct Rate {
    double dt;
    int frames;
  };
  std::vector<glm::vec3> ends;
  for (Rate r : {Rate{1.0 / 30, 15}, Rate{1.0 / 60, 30}, Rate{1.0 / 144, 72}}) {
    World w;
    GameObject& b = w.CreateGameObject("Bus");
    GameObject& c = w.CreateGameObject("Cam");
    auto& vc = c.AddComponent<VehicleCamera>();
    vc.SetTarget(&b);
    b.transform().SetPosition({0, 0, 50});
    for (int i = 0; i < r.frames; ++i) w.Step(r.dt);
    ends.push_back(c.transform().Position());
  }
  EXPECT_GT(glm::distance(ends[1], glm::vec3(0, 6, 50 - 16)), 1.0f) << "still catching up at 0.5 s";
  ExpectNear(ends[0], ends[1], 0.05f, "30 vs 60 fps");
  ExpectNear(ends[2], ends[1], 0.05f, "144 vs 60 fps");
}

TEST_F(CameraRig, ThePausedGameHoldsTheChaseCamera) {
  Build();
  cam->SetTarget(bus);
  bus->transform().SetPosition({40, 0, 20});
  world.time().timeScale = 0;
  Frames(60);
  ExpectNear(CamPos(), {-6, 6, 20}, 1e-4f, "no movement at time scale 0");
  world.time().timeScale = 1;
  Frames(300);
  ExpectNear(CamPos(), ChasePose(), 0.01f, "follows again once resumed");
}

TEST_F(CameraRig, CockpitAndWheelViewsRideWithTheBus) {
  struct Case {
    CameraMode mode;
    glm::vec3 offset;
  };
  for (const Case& k : {Case{CameraMode::FirstPerson, {-0.6f, 2.5f, 4.9f}}, Case{CameraMode::Wheel, {1.9f, 0.9f, 1.5f}}}) {
    World w;
    GameObject& b = w.CreateGameObject("Bus");
    b.transform().SetPosition({10, 0, 20});
    b.transform().SetEulerAngles({0, 90, 0});
    auto& vc = w.CreateGameObject("Cam").AddComponent<VehicleCamera>();
    vc.firstPersonOffset = {-0.6f, 2.5f, 4.9f};
    vc.wheelOffset = {1.9f, 0.9f, 1.5f};
    vc.SetTarget(&b);
    vc.SetCameraMode(k.mode);
    for (const glm::vec3 at : {glm::vec3(10, 0, 20), glm::vec3(60, 1, -5)}) {
      b.transform().SetPosition(at);
      w.Step(kDt);  // one frame: no lag in these views
      ExpectNear(vc.transform().Position(), b.transform().TransformPoint(k.offset), 1e-3f, "offset in the bus's frame");
      EXPECT_GT(glm::dot(vc.transform().Forward(), b.transform().Forward()), 0.9999f) << "looks where the bus goes";
    }
    // Back to the chase view: the change takes effect at once, there and then.
    vc.SetCameraMode(CameraMode::ThirdPerson);
    ExpectNear(vc.transform().Position(), glm::vec3(60 - 16, 7, -5), 1e-3f, "chase view at once");
    vc.cameraMode = k.mode;  // the field written directly: the next frame takes it whole
    w.Step(kDt);
    ExpectNear(vc.transform().Position(), b.transform().TransformPoint(k.offset), 1e-3f, "and back");
  }
}

// The wheel view hangs from the camera pivot: the side views swing it out behind the bus.
TEST_F(CameraRig, TheWheelViewFollowsThePivotInTheBussFrame) {
  Build();
  GameObject& pivot = world.CreateGameObject("Cam_Pivot");
  cam->pivot = &pivot;
  cam->wheelOffset = {1.9f, 0.9f, 1.5f};
  cam->SetTarget(bus);
  cam->SetCameraMode(CameraMode::Wheel);
  ExpectNear(CamPos(), bus->transform().TransformPoint({1.9f, 0.9f, 1.5f}), 1e-3f, "pivot at the origin");
  pivot.transform().SetLocalPosition({-4.5f, 1.2f, -17.5f});
  pivot.transform().SetLocalEulerAngles({0, 10, 0});
  Frames(1);
  const glm::vec3 want = bus->transform().TransformPoint(glm::vec3(-4.5f, 1.2f, -17.5f) +
                                                         QuatFromEuler({0, 10, 0}) * glm::vec3(1.9f, 0.9f, 1.5f));
  ExpectNear(CamPos(), want, 1e-3f, "swung out to the left side");
  const glm::vec3 look = bus->transform().Rotation() * QuatFromEuler({0, 10, 0}) * glm::vec3(0, 0, 1);
  EXPECT_GT(glm::dot(camObject->transform().Forward(), look), 0.9999f) << "turned with the pivot";
}

// The bus's hull: a point inside leaves by the nearest of its sides, ends and roof, never the
// floor; a point outside stays; a camera kept clear of it never shows a frame inside.
TEST_F(CameraRig, CamerasLeaveTheHullByTheNearestFaceAndStayOut) {
  Build();
  auto& hull = bus->AddComponent<BoxCollider>();
  hull.center = {0, 1.9f, 0};
  hull.size = {2.5f, 3, 11};
  const float m = 0.3f;
  struct Case {
    glm::vec3 local, out;  // in the bus's frame
  };
  for (Case c : {Case{{0.2f, 1.0f, 0}, {1.25f + m, 1.0f, 0}},          // out of the right side
                 Case{{-0.9f, 1.5f, -2}, {-1.25f - m, 1.5f, -2}},       // the left
                 Case{{0, 3.2f, 3}, {0, 3.4f + m, 3}},                  // over the roof
                 Case{{0.1f, 1.5f, 5.3f}, {0.1f, 1.5f, 5.5f + m}},      // out of the front
                 Case{{0, 0.45f, 0.1f}, {1.25f + m, 0.45f, 0.1f}},      // low down: a side, not the floor
                 Case{{3, 1, 0}, {3, 1, 0}}}) {                         // outside already
    const glm::vec3 at = bus->transform().TransformPoint(c.local);
    ExpectNear(bus->transform().InverseTransformPoint(OutOfHull(*bus, at, m)), c.out, 1e-4f, "out of the hull");
    EXPECT_FALSE(InsideHull(*bus, OutOfHull(*bus, at, m), m * 0.99f));
  }
  // A stop camera switched on at the bus's middle, then glided through it.
  GameObject& stopCam = world.CreateGameObject("StopCam", bus);
  stopCam.SetActive(false);
  stopCam.AddComponent<CameraClearance>();
  stopCam.SetActive(true);
  EXPECT_FALSE(InsideHull(*bus, stopCam.transform().Position(), 0.1f)) << "not a frame inside";
  for (float z = -8; z <= 8; z += 0.5f) {
    stopCam.transform().SetLocalPosition({0, 1.5f, z});
    Frames(1);
    EXPECT_FALSE(InsideHull(*bus, stopCam.transform().Position(), 0.1f)) << "z " << z;
  }
  // Beyond the hull it eases back to where it was put.
  stopCam.transform().SetLocalPosition({0, 2, 9});
  Frames(120);
  ExpectNear(stopCam.transform().LocalPosition(), {0, 2, 9}, 0.05f, "back out where it was put");
}

TEST_F(CameraRig, AMissingOrVanishedTargetLeavesTheCameraWhereItIs) {
  LogCapture log;
  Build();
  camObject->transform().SetPosition({1, 2, 3});
  Frames(10);
  ExpectNear(CamPos(), {1, 2, 3}, 1e-6f, "no target yet");
  cam->SetTarget(nullptr);
  cam->SnapToTarget();
  Frames(1);
  ExpectNear(CamPos(), {1, 2, 3}, 1e-6f, "null target");

  cam->SetTarget(bus);
  const glm::vec3 behind = CamPos();
  world.Destroy(bus);
  Frames(10);
  EXPECT_FALSE(cam->target);
  ExpectNear(CamPos(), behind, 1e-6f, "the bus is gone");
  EXPECT_EQ(log.Count(LogLevel::Error), 0);
}

// A target written straight into the field (a scene file, a copy of a rig) is met with a jump
// rather than a flight from wherever the camera stood; so is a switch to another bus.
TEST_F(CameraRig, ANewTargetIsMetWithAJump) {
  Build();
  camObject->transform().SetPosition({500, 50, 500});
  cam->target = bus;
  Frames(1);
  ExpectNear(CamPos(), {-6, 6, 20}, 1e-3f, "first frame with a field-set target");

  GameObject& other = world.CreateGameObject("OtherBus");
  other.transform().SetPosition({0, 0, 300});
  cam->target = &other;
  Frames(1);
  ExpectNear(CamPos(), {0, 6, 284}, 1e-3f, "another bus");
}

// Reversing towards a building must not put the chase camera inside it: a wall between the bus
// and the chase pose pulls the camera in front of it at once, on the line to the look point; a
// traffic car (a body) does not; with the wall gone the camera eases back out.
TEST_F(CameraRig, TheChaseViewStaysInFrontOfAWallBehindTheBus) {
  RegisterPhysicsTypes();
  Build();
  GameObject& wall = world.CreateGameObject("Wall");
  wall.transform().SetPosition({0, 5, 20});  // faces at x = -0.5 and 0.5, between the bus and the chase pose
  wall.AddComponent<BoxCollider>().size = {1, 10, 30};
  GameObject& car = world.CreateGameObject("Car");
  car.transform().SetPosition({5, 4, 20});
  car.AddComponent<BoxCollider>().size = {2, 2, 4};
  car.AddComponent<Rigidbody>().isKinematic = true;
  Frames(3);  // a fixed step builds the colliders
  cam->SetTarget(bus);
  const glm::vec3 look{10, 2, 20};
  const glm::vec3 towardsChase = glm::normalize(glm::vec3(-6, 6, 20) - look);
  const float along = glm::dot(CamPos() - look, towardsChase);
  EXPECT_GT(CamPos().x, 0.5f) << "in front of the wall, not in it";
  EXPECT_NEAR(CamPos().x, 0.5f + cam->sceneryClearance * -towardsChase.x, 0.05f) << "its clearance off the wall";
  ExpectNear(CamPos(), look + towardsChase * along, 1e-3f, "on the line from the look point to the chase pose");
  Frames(30);
  EXPECT_GT(CamPos().x, 0.5f) << "held in front of it while the chase closes in";

  const float held = CamPos().x;
  wall.SetActive(false);
  Frames(1);
  EXPECT_LT(CamPos().x, held);
  EXPECT_GT(CamPos().x, held - 1) << "it eases out rather than jumping back";
  Frames(300);
  ExpectNear(CamPos(), ChasePose(), 0.01f, "back at the chase pose, the car notwithstanding");
}

}  // namespace

namespace {

using SmoothFollow = engine::test::BusFixture;

// Frames of 1/60 s see a fixed step in some frames and none in others. The drawn bus (and so the
// camera behind it) still moves the same distance every frame: physics draws it between steps.
TEST_F(SmoothFollow, ADrivenBusAndItsCameraMoveEvenlyFrameByFrame) {
  VehicleController& v = Spawn("city_bus");
  auto& cam = world.CreateGameObject("Cam").AddComponent<VehicleCamera>();
  cam.followSpeed = 0;  // rigidly behind: any unevenness would be the bus's
  cam.SetTarget(&v.gameObject());
  v.StartEngine();
  v.maximumSpeed = 36;
  v.SetThrottleInput(1);
  Seconds(20);  // at a steady 10 m/s
  for (double dt : {1.0 / 60, 1.0 / 144, 1.0 / 45}) {
    SCOPED_TRACE(dt);
    glm::vec3 lastBus = v.transform().Position(), lastCam = cam.transform().Position();
    float lo = 1e9f, hi = 0, camLo = 1e9f, camHi = 0;
    for (int i = 0; i < 120; ++i) {
      world.Step(dt);
      const float d = glm::distance(v.transform().Position(), lastBus);
      const float c = glm::distance(cam.transform().Position(), lastCam);
      lo = std::min(lo, d), hi = std::max(hi, d), camLo = std::min(camLo, c), camHi = std::max(camHi, c);
      lastBus = v.transform().Position();
      lastCam = cam.transform().Position();
    }
    const float expected = 10 * float(dt);
    EXPECT_NEAR(lo, expected, expected * 0.05f);
    EXPECT_NEAR(hi, expected, expected * 0.05f);
    EXPECT_NEAR(camLo, expected, expected * 0.05f);
    EXPECT_NEAR(camHi, expected, expected * 0.05f);
  }
}

}  // namespace
