// The rear-view mirror's live picture. On the dashboard's mirror panel: while the panel shows, a
// camera at the back of the player's bus looks behind it and draws into the render texture that
// the panel's RawImage shows; hidden, that camera is off and costs nothing. Headless there is no
// picture, but the camera's object is active and inactive all the same, so scripts and tests see
// the mirror's state.
#pragma once

#include <string>

#include <glm/vec2.hpp>

#include "engine/core/reflection.h"
#include "engine/render_components/scene_components.h"

namespace game {

class RearViewMirror : public engine::Component {
 public:
  std::string textureName = "RearView";  // the RawImage's texture
  glm::vec2 textureSize{240, 48};         // pixels: well below the view's, it is a small picture
  float fieldOfView = 16;                 // vertical, degrees (about 70 across at 5:1)
  float farClipPlane = 200;

  // The camera drawing the picture: a child "RearViewCamera" of the player's bus, made the first
  // time the mirror shows on that bus; null before a bus is spawned.
  engine::Camera* MirrorCamera() const { return camera_.Get(); }

  void OnEnable() override;
  void OnDisable() override;
  void Update() override;

  static void Describe(engine::TypeBuilder<RearViewMirror>& t) {
    t.Field("textureName", &RearViewMirror::textureName).Field("textureSize", &RearViewMirror::textureSize)
        .Field("fieldOfView", &RearViewMirror::fieldOfView).Field("farClipPlane", &RearViewMirror::farClipPlane);
  }

 private:
  void Attach();
  engine::Ref<engine::Camera> camera_;
  engine::Ref<engine::GameObject> bus_;
};

}  // namespace game
