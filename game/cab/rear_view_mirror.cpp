// The mirror's camera: found or made on the player's bus, on while the mirror shows.
#include "game/cab/rear_view_mirror.h"

#include "engine/core/game_object.h"
#include "engine/core/world.h"
#include "engine/physics/collider.h"
#include "engine/render_components/scene_components.h"
#include "engine/vehicle/vehicle_controller.h"
#include "engine/vehicle/vehicle_scene_manager.h"

namespace game {

namespace {
constexpr const char* kCameraName = "RearViewCamera";
}  // namespace

void RearViewMirror::OnEnable() { Attach(); }

void RearViewMirror::OnDisable() {
  if (engine::Camera* cam = camera_.Get()) cam->gameObject().SetActive(false);
}

void RearViewMirror::Update() {
  // The bus may be spawned after the mirror is opened, or replaced by another.
  const auto* scenes = world().context().Find<engine::VehicleSceneManager>();
  engine::VehicleController* bus = scenes ? scenes->activePlayerVehicle() : nullptr;
  if (bus && (&bus->gameObject() != bus_.Get() || !camera_)) Attach();
}

void RearViewMirror::Attach() {
  const auto* scenes = world().context().Find<engine::VehicleSceneManager>();
  engine::VehicleController* bus = scenes ? scenes->activePlayerVehicle() : nullptr;
  if (!bus) return;
  if (engine::Camera* old = camera_.Get(); old && &bus->gameObject() != bus_.Get()) old->gameObject().SetActive(false);
  engine::GameObject& busGo = bus->gameObject();
  bus_ = &busGo;
  engine::GameObject* go = nullptr;
  for (const auto& child : busGo.children())
    if (child->name() == kCameraName) go = child.get();
  if (!go) {
    go = &world().CreateGameObject(kCameraName, &busGo);
    // Above the back of the body, looking back and a little down: the road and the traffic behind.
    glm::vec3 back{0, 2.8f, -5.8f};
    if (const auto* box = busGo.GetComponent<engine::BoxCollider>())
      back = box->center + glm::vec3(0, box->size.y * 0.5f - 0.5f, -box->size.z * 0.5f - 0.3f);
    go->transform().SetLocalPosition(back);
    go->transform().SetLocalEulerAngles({4, 180, 0});
    auto& cam = go->AddComponent<engine::Camera>();
    cam.fieldOfView = fieldOfView;
    cam.nearClipPlane = 0.3f;
    cam.farClipPlane = farClipPlane;
    cam.depth = -1;  // before the view: the interface shows its picture the same frame
    cam.targetTexture = textureName;
    cam.targetSize = textureSize;
  }
  // Its object is active only while the mirror shows: `expect-active` sees the mirror's state.
  go->SetActive(isActiveAndEnabled());
  camera_ = go->GetComponent<engine::Camera>();
}

}  // namespace game
