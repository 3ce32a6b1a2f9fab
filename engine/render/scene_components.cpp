// Camera lookup, render settings and the quality level.
#include "engine/render/scene_components.h"

#include <algorithm>

#include "engine/core/world.h"
#include "engine/render/weather.h"

namespace engine {

namespace {
int g_qualityLevel = 1;  // QualitySettings' class-wide level
}

Camera* Camera::main(World& world) {
  for (GameObject* go : world.FindGameObjectsWithTag("MainCamera")) {
    auto* c = go->GetComponent<Camera>();
    if (c && c->isActiveAndEnabled()) return c;
  }
  return nullptr;
}

RenderSettings* RenderSettings::Find(World& world) {
  RenderSettings* found = nullptr;
  world.ForEachObject([&](GameObject& go) {
    if (found) return;
    auto* rs = go.GetComponent<RenderSettings>();
    if (rs && rs->isActiveAndEnabled()) found = rs;
  }, false);
  return found;
}

void RenderSettings::SetSkybox(World& world, const SkyMaterial& sky) {
  RenderSettings* rs = Find(world);
  if (!rs) rs = &world.CreateGameObject("RenderSettings").AddComponent<RenderSettings>();
  rs->skybox = sky;
}

int QualitySettings::GetQualityLevel() { return g_qualityLevel; }

void QualitySettings::SetQualityLevel(int level) { g_qualityLevel = std::clamp(level, 0, kLevels - 1); }

const char* QualitySettings::Name(int level) {
  static const char* names[kLevels] = {"Low", "Medium", "High"};
  return names[std::clamp(level, 0, kLevels - 1)];
}

void RegisterRenderTypes() {
  RegisterComponent<Camera>("Camera");
  RegisterComponent<Skybox>("Skybox");
  RegisterComponent<Light>("Light");
  RegisterComponent<RenderSettings>("RenderSettings");
  RegisterComponent<MeshRenderer>("MeshRenderer");
  RegisterComponent<RoadRenderer>("RoadRenderer");
  RegisterWeatherTypes();
}

}  // namespace engine
