// What the player sees of a level: the driving camera on the spawned bus, and each level's scenery
// (ground, a road along the route, a visible stop at every finish point).
#include <glm/gtx/norm.hpp>

#include "engine/render/scene_components.h"
#include "engine/vehicle/vehicle_camera.h"
#include "level_test_support.h"

namespace {

using namespace level_test;

TEST_F(LevelTest, TheDrivingCameraChasesTheSpawnedBus) {
  struct Case {
    int level, player;
  };
  for (const Case& k : {Case{1, 0}, Case{21, 1}, Case{41, 2}}) {
    Play(k.level, k.player);
    Frames(1);
    engine::Camera* main = engine::Camera::main(world());
    ASSERT_NE(main, nullptr) << k.level;
    auto* cam = main->GetComponent<engine::VehicleCamera>();
    ASSERT_NE(cam, nullptr) << "the main camera is the driving camera";
    engine::VehicleController* bus = game::GamePlayManager::gameplaymanager->CurrentPlayerBus.Get();
    ASSERT_NE(bus, nullptr);
    EXPECT_EQ(cam->target.Get(), &bus->gameObject()) << k.level;
    EXPECT_EQ(cam->cameraMode, engine::CameraMode::ThirdPerson);

    const engine::Transform& b = bus->transform();
    const glm::vec3 fromBus = main->transform().Position() - b.Position();
    EXPECT_LT(glm::dot(fromBus, b.Forward()), -8.0f) << k.level << ": behind the bus from the first frame";
    EXPECT_GT(fromBus.y, 3.0f) << k.level << ": above it";
    EXPECT_GT(glm::dot(main->transform().Forward(), glm::normalize(-fromBus)), 0.95f) << k.level << ": facing it";
  }
}

}  // namespace
