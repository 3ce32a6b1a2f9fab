// The dashboard's camera button: each press steps the driving camera through five views (chase,
// cockpit with the interior model, wheel, and the wheel view from either side).
#pragma once

#include "engine/core/reflection.h"
#include "engine/ui/widgets.h"

namespace game {

class CustomCameraChange : public engine::Component {
 public:
  static constexpr int kViews = 5;

  engine::Ref<engine::Button> Cam_Button;

  void Start() override;
  void ChangeCamera();

  static void Describe(engine::TypeBuilder<CustomCameraChange>& t) {
    t.Field("Cam_Button", &CustomCameraChange::Cam_Button).Method("ChangeCamera", &CustomCameraChange::ChangeCamera);
  }
};

}  // namespace game
