// The rear-view mirror's camera: made on the player's bus the first time the mirror shows, on
// only while it shows, drawing into the texture the mirror's glass names.
#include <gtest/gtest.h>

#include "engine/physics/collider.h"
#include "engine/render_components/scene_components.h"
#include "engine/vehicle/vehicle_scene_manager.h"
#include "game/cab/rear_view_mirror.h"
#include "tests/game/gameplay/cab_fixture.h"

namespace cab_test {
namespace {

// These tests show and hide a mirror object and check the camera its component makes on the bus.
// Make builds the mirror hidden, and SpawnBus adds and registers the bus either before it or later
// in the test. Each test then changes the mirror's active state and runs a frame before it reads
// the camera, so the component has had its update. MirrorCameras reads the bus and needs SpawnBus
// to have run.
class RearViewMirrorTest : public CabTest {
 protected:
  void Make(engine::World& w, bool spawnBus) {
    if (spawnBus) SpawnBus(w);
    mirrorGo_ = &Ui(w, "BackMirror", nullptr);
    mirror_ = &mirrorGo_->AddComponent<game::RearViewMirror>();
    mirrorGo_->SetActive(false);
  }
  void SpawnBus(engine::World& w) {
    bus_ = &ManagerAndBus(w);
    auto& box = bus_->gameObject().AddComponent<engine::BoxCollider>();
    box.center = {0, 1.9f, 0};
    box.size = {2.5f, 3, 11};
    engine::VehicleSceneManager::Of(w).RegisterPlayerVehicle(bus_);
  }
  // Counts by name among the bus's direct children, so a second camera would show up as 2.
  int MirrorCameras() const {
    int n = 0;
    for (const auto& child : bus_->gameObject().children()) n += child->name() == "RearViewCamera";
    return n;
  }
  engine::VehicleController* bus_ = nullptr;
  engine::GameObject* mirrorGo_ = nullptr;
  game::RearViewMirror* mirror_ = nullptr;
};

TEST_F(RearViewMirrorTest, ItsCameraLooksBackFromTheBusAndRunsOnlyWhileTheMirrorShows) {
  Load([this](engine::World& w) { Make(w, true); });
  EXPECT_EQ(MirrorCameras(), 0) << "nothing is made before the mirror first shows";
  // The second round proves the camera is reused: showing the mirror again must still leave one
  // child.
  for (int round = 0; round < 2; ++round) {
    mirrorGo_->SetActive(true);
    Frames(1);
    engine::Camera* cam = mirror_->MirrorCamera();
    ASSERT_NE(cam, nullptr);
    EXPECT_TRUE(cam->isActiveAndEnabled());
    EXPECT_EQ(cam->targetTexture, "RearView");
    EXPECT_EQ(MirrorCameras(), 1) << "round " << round;
    const engine::Transform& t = cam->gameObject().transform();
    // The body box is 11 long and centred on z 0, so its rear face is at -5.5.
    EXPECT_LT(t.LocalPosition().z, -5.5f) << "behind the body";
    EXPECT_LT(glm::dot(t.Forward(), bus_->transform().Forward()), -0.9f) << "looking back";
    mirrorGo_->SetActive(false);
    Frames(1);
    EXPECT_FALSE(cam->isActiveAndEnabled()) << "hidden, the mirror costs nothing";
  }
}

TEST_F(RearViewMirrorTest, AMirrorOpenedBeforeTheBusSpawnsTakesItsCameraOnceTheBusIsThere) {
  Load([this](engine::World& w) { Make(w, false); });
  mirrorGo_->SetActive(true);
  Frames(1);
  EXPECT_EQ(mirror_->MirrorCamera(), nullptr);
  SpawnBus(world());
  Frames(1);
  ASSERT_NE(mirror_->MirrorCamera(), nullptr);
  EXPECT_TRUE(mirror_->MirrorCamera()->isActiveAndEnabled());
}

}  // namespace
}  // namespace cab_test
