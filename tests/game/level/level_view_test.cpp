// What the player sees of a level: the driving camera on the spawned bus, and each level's scenery
// (ground, a road along the route, a visible stop at every finish point).
#include <glm/gtx/norm.hpp>

#include "engine/render_components/scene_components.h"
#include "engine/vehicle/vehicle_camera.h"
#include "game/stops/passengers_trigger_handler.h"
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

// Distance on the ground from `p` to the nearest road ribbon of `root`, less that road's half width:
// zero or less means `p` stands on a road.
float OffRoad(const engine::GameObject& root, glm::vec3 p) {
  float best = 1e9f;
  for (auto* road : root.GetComponentsInChildren<engine::RoadRenderer>(true)) {
    const auto& pts = road->points;
    for (size_t i = 0; i + 1 < pts.size(); ++i) {
      glm::vec3 a = road->transform().TransformPoint(pts[i]), b = road->transform().TransformPoint(pts[i + 1]);
      a.y = b.y = p.y = 0;
      const glm::vec3 ab = b - a;
      const float t = glm::clamp(glm::dot(p - a, ab) / std::max(glm::dot(ab, ab), 1e-6f), 0.0f, 1.0f);
      best = std::min(best, glm::distance(p, a + ab * t) - road->width / 2);
    }
  }
  return best;
}

// Every level is drawn: ground, a road from the spawn point past every finish point, and at each
// finish point a stop a player can recognise (a shelter, and at a pick-up stop someone waiting
// beside it), shown with it.
TEST_F(LevelTest, EveryLevelHasARoadPastItsStopsAndAModelAtEachStop) {
  for (int level : {1, 2, 3, 4, 5, 6, 21, 41}) {
    auto& c = Play(level);
    const game::Level_Data& l = c.Levels[size_t(level - 1)];
    ASSERT_TRUE(l.LevelObject) << level;
    const engine::GameObject& root = *l.LevelObject;
    EXPECT_LE(OffRoad(root, l.playerSpawnPoint->transform().Position()), 0.0f) << level << ": the bus starts on a road";
    bool ground = false;
    for (auto* mr : root.GetComponentsInChildren<engine::MeshRenderer>(true))
      ground = ground || (mr->mesh == engine::PrimitiveType::Plane && mr->transform().LossyScale().x >= 50);
    EXPECT_TRUE(ground) << level;
    for (size_t i = 0; i < l.Objectives.size(); ++i) {
      const engine::GameObject& stop = *l.Objectives[i].FinishPoint;
      EXPECT_LE(OffRoad(root, stop.transform().Position()), 0.0f) << level << " stop " << i + 1 << " is reachable";
      int meshes = 0, waiting = 0;
      for (auto* mr : stop.GetComponentsInChildren<engine::MeshRenderer>(true)) (void)mr, ++meshes;
      EXPECT_GE(meshes, 6) << level << " stop " << i + 1;
      // The waiting passengers are the level's walkers, not the stop's own: they ride on from here.
      const auto* handler = stop.GetComponent<game::PassengersTriggerHandler>();
      ASSERT_NE(handler, nullptr) << level << " stop " << i + 1;
      if (handler->currentPassengerPoint == game::PassengerPoints::isPassengerPick) {
        for (const auto& p : handler->Passengers)
          waiting += p && p->activeInHierarchy() && !p->IsChildOf(stop) &&
                     glm::distance(p->transform().Position(), stop.transform().Position()) < 10;
        EXPECT_GE(waiting, 1) << level << " stop " << i + 1 << ": someone waits there";
      }
      // The model is the stop's own: switched off with it when it is not the objective.
      EXPECT_EQ(stop.activeInHierarchy(), i == 0) << level << " stop " << i + 1;
    }
  }
}

}  // namespace
