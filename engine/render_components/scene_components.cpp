// Camera lookup, render settings and the quality level.
#include "engine/render_components/scene_components.h"

#include <algorithm>


#include "engine/core/context.h"
#include "engine/core/world.h"
#include "engine/render_components/weather.h"

namespace engine {

namespace {
// Levels count from 0, so a run that never sets one plays at 1, "Medium".
struct Quality {
  int level = 1;
};
// The world's (context.h), like the rest of a run's settings.
int& Level() { return Context<Quality>().level; }
}  // namespace

Camera* Camera::main(World& world) {
  for (GameObject* go : world.FindGameObjectsWithTag("MainCamera")) {
    // A tagged object without a Camera, or with a switched-off one, is passed over and the search
    // goes on.
    auto* c = go->GetComponent<Camera>();
    if (c && c->isActiveAndEnabled()) return c;
  }
  return nullptr;
}

RenderSettings* RenderSettings::Find(World& world) {
  RenderSettings* first = nullptr;  // walked, not listed: the renderer asks every frame
  world.ForEachEnabled<RenderSettings>([&](RenderSettings& rs) {
    // The walk carries on after a hit, so without this test the last one visited would win.
    if (!first) first = &rs;
  });
  return first;
}

void RenderSettings::SetSkybox(World& world, const SkyMaterial& sky) {
  RenderSettings* rs = Find(world);
  // Find skips disabled settings, so a scene whose only RenderSettings is off gets a second,
  // enabled object.
  if (!rs) rs = &world.CreateGameObject("RenderSettings").AddComponent<RenderSettings>();
  rs->skybox = sky;
}

int QualitySettings::GetQualityLevel() { return Level(); }

// Clamping on the way in keeps the stored level a valid index: 7 is kept as 2, -1 as 0.
void QualitySettings::SetQualityLevel(int level) { Level() = std::clamp(level, 0, kLevels - 1); }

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
  RegisterComponent<TerrainRenderer>("TerrainRenderer");
  // Weather types are registered from here, so callers need only this one call.
  RegisterWeatherTypes();
}

}  // namespace engine
