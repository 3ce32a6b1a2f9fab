// CustomCameraChange: the view count on the gameplay manager and what each view sets.
#include "game/cab/custom_camera_change.h"

#include "engine/vehicle/vehicle_camera.h"
#include "game/gameplay/gameplay_manager.h"

namespace game {

// Steps the driving camera through its views when Cam_Button is pressed. Start hooks the button to
// ChangeCamera, which advances a counter kept on the gameplay manager and then sets the camera
// mode, the interior or the pivot for that view. Without a manager a press does nothing; without a
// camera the count still moves on.
void CustomCameraChange::Start() {
  if (engine::Button* b = Cam_Button.Get()) b->onClick.AddListener([this] { ChangeCamera(); });
}

void CustomCameraChange::ChangeCamera() {
  GamePlayManager* manager = GamePlayManager::gameplaymanager.Get();
  if (!manager) return;
  // Keeps the count in 0..4: a press at 4 makes it 5, which is over kViews - 1, so it returns to
  // 0.
  if (++manager->cameraSwitchCount > kViews - 1) manager->cameraSwitchCount = 0;
  engine::VehicleCamera* camera = manager->Vehicle_Camera.Get();
  auto mode = [camera](engine::CameraMode m) {
    if (camera) camera->SetCameraMode(m);
  };
  auto pivot = [manager](glm::vec3 position, float yaw) {
    if (engine::GameObject* p = manager->Cam_Pivot.Get()) {
      p->transform().SetLocalPosition(position);
      p->transform().SetLocalEulerAngles({0, yaw, 0});
    }
  };
  switch (manager->cameraSwitchCount) {
    case 0:
      mode(engine::CameraMode::ThirdPerson);
      break;
    case 1:
      mode(engine::CameraMode::FirstPerson);
      manager->ShowBusInterior();
      manager->CheckBusWipperON_OFF();
      break;
    case 2:
      mode(engine::CameraMode::Wheel);
      manager->HideBusInterior();
      manager->CheckBusWipperON_OFF();
      break;
    case 3:
      mode(engine::CameraMode::Wheel);
      // Cases 3 and 4 mirror each other in x and yaw.
      pivot({-4.5f, 1.2f, -17.5f}, 10);
      break;
    case 4:
      mode(engine::CameraMode::Wheel);
      pivot({4.5f, 1.2f, -17.5f}, -10);
      break;
  }
}

}  // namespace game
