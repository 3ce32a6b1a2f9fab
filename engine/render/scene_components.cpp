// Camera lookup, render settings and the quality level.
#include "engine/render/scene_components.h"

#include <algorithm>


#include "engine/core/context.h"
#include "engine/core/world.h"
#include "engine/render/weather.h"

namespace engine {

namespace {
// Looks up the camera, render settings and quality level a world is using, and samples terrain
// heights. The camera and settings lookups search the world on each call and cache nothing, so
// they follow components being switched on or off. The quality level is kept in the context and
// read and written through Level(), starting at 1.
struct Quality {
  int level = 1;
};
// The world's (context.h), like the rest of a run's settings.
int& Level() { return Context<Quality>().level; }
}  // namespace

// A tagged object with a missing or disabled camera is passed over and the search goes on.
Camera* Camera::main(World& world) {
  for (GameObject* go : world.FindGameObjectsWithTag("MainCamera")) {
    auto* c = go->GetComponent<Camera>();
    if (c && c->isActiveAndEnabled()) return c;
  }
  return nullptr;
}

RenderSettings* RenderSettings::Find(World& world) {
  const std::vector<RenderSettings*> enabled = world.EnabledComponents<RenderSettings>();
  return enabled.empty() ? nullptr : enabled.front();
}

// A disabled RenderSettings is not found, so a new object is added beside it.
void RenderSettings::SetSkybox(World& world, const SkyMaterial& sky) {
  RenderSettings* rs = Find(world);
  if (!rs) rs = &world.CreateGameObject("RenderSettings").AddComponent<RenderSettings>();
  rs->skybox = sky;
}

int QualitySettings::GetQualityLevel() { return Level(); }

void QualitySettings::SetQualityLevel(int level) { Level() = std::clamp(level, 0, kLevels - 1); }

const char* QualitySettings::Name(int level) {
  static const char* names[kLevels] = {"Low", "Medium", "High"};
  return names[std::clamp(level, 0, kLevels - 1)];
}

bool TerrainRenderer::HeightAt(float x, float z, float& height) const {
  // Guarantees a positive divisor and at least one cell; on false, `height` stays untouched.
  if (!Valid()) return false;
  const float u = x / cellSize, v = z / cellSize;
  // Written as a negated test so that NaN coordinates fail too.
  if (!(u >= 0 && v >= 0 && u <= float(columns - 1) && v <= float(rows - 1))) return false;
  // The far edge belongs to the last cell: with 5 columns, u = 4 gives i = 3 and fu = 1.
  const int i = std::min(int(u), columns - 2), j = std::min(int(v), rows - 2);
  const float fu = u - float(i), fv = v - float(j);
  auto h = [&](int a, int b) { return heights[std::size_t(b) * std::size_t(columns) + std::size_t(a)]; };
  // The cell's two triangles split along its diagonal from (i, j) to (i + 1, j + 1).
  if (fu >= fv) height = h(i, j) + fu * (h(i + 1, j) - h(i, j)) + fv * (h(i + 1, j + 1) - h(i + 1, j));
  else height = h(i, j) + fv * (h(i, j + 1) - h(i, j)) + fu * (h(i + 1, j + 1) - h(i, j + 1));
  return true;
}

void RegisterRenderTypes() {
  RegisterComponent<Camera>("Camera");
  RegisterComponent<Skybox>("Skybox");
  RegisterComponent<Light>("Light");
  RegisterComponent<RenderSettings>("RenderSettings");
  RegisterComponent<MeshRenderer>("MeshRenderer");
  RegisterComponent<RoadRenderer>("RoadRenderer");
  RegisterComponent<TerrainRenderer>("TerrainRenderer");
  RegisterWeatherTypes();
}

}  // namespace engine
