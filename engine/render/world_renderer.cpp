// Collecting a world's renderables.
#include "engine/render/world_renderer.h"

#include <glm/gtc/matrix_transform.hpp>
#include <glm/gtx/quaternion.hpp>

#include <functional>

#include "engine/core/world.h"
#include "engine/render/coords.h"
#include "engine/render_components/scene_components.h"
#include "engine/render_components/weather.h"
#include "engine/ui/widgets.h"

namespace engine {

namespace {

// Turns a world's enabled scene components into what the renderer draws in one frame. Collect
// visits each component kind, submits draw items, sprites and texts, and gathers light, fog and
// sky into one environment that is handed over at the end, while the cameras come back as a list.
// Road and terrain meshes, textures and camera target pictures are cached by WorldRenderer between
// frames, so geometry is rebuilt only when a hash of its inputs changes. Release gives meshes and
// targets back and needs the renderer still running, which is why the window backend calls it
// before Shutdown.
glm::vec3 Rgb(const Color& c) { return {c.r, c.g, c.b}; }

SkyGradient ToGradient(const SkyMaterial& m) { return {Rgb(m.top), Rgb(m.horizon), Rgb(m.bottom), m.exponent}; }

// The mask keeps the shift within 0 to 31, where it is defined; layer 33 therefore lands on the
// same bit as layer 1.
std::uint32_t LayerBit(const GameObject& go) { return 1u << (static_cast<unsigned>(go.layer()) & 31u); }

PrimitiveMesh ToPrimitive(PrimitiveType t) {
  switch (t) {
    case PrimitiveType::Cube: return PrimitiveMesh::Box;
    case PrimitiveType::Sphere: return PrimitiveMesh::Sphere;
    case PrimitiveType::Capsule: return PrimitiveMesh::Capsule;
    case PrimitiveType::Cylinder: return PrimitiveMesh::Cylinder;
    case PrimitiveType::Plane: return PrimitiveMesh::Plane;
    case PrimitiveType::Quad: return PrimitiveMesh::Quad;
  }
  // Reached only by a value outside the cases above, which then draws as a box.
  return PrimitiveMesh::Box;
}

// Covers exactly the values passed to MakeRoadStrip. An input added to the mesh must be added here
// too, or a change to it leaves the old mesh on screen. Colour and texture stay out because they
// travel with the draw item each frame.
std::size_t RoadHash(const RoadRenderer& r) {
  std::size_t h = std::hash<float>()(r.width) ^ (std::hash<float>()(r.vPerMetre) << 1);
  // Multiplying before each xor makes the result depend on order, so the same points in another
  // sequence count as a change.
  for (const glm::vec3& p : r.points)
    for (int k = 0; k < 3; ++k) h = h * 1000003u ^ std::hash<float>()(p[k]);
  return h;
}

std::size_t TerrainHash(const TerrainRenderer& t) {
  std::size_t h = std::hash<int>()(t.columns) ^ (std::hash<int>()(t.rows) << 1) ^ (std::hash<float>()(t.cellSize) << 2) ^
                  (std::hash<float>()(t.uvPerMetre) << 3);
  for (const float v : t.heights) h = h * 1000003u ^ std::hash<float>()(v);
  return h;
}

// Index in the high half, generation in the low: index 5, generation 2 gives 0x0000000500000002.
// Roads and terrains share one map under these keys.
std::uint64_t Key(const Object& o) { return (std::uint64_t(o.Id().index) << 32) | o.Id().generation; }

}  // namespace

TextureHandle WorldRenderer::Texture(World& world, Renderer& renderer, const AssetPath& path) {
  return Texture(world, renderer, path.path);
}

TextureHandle WorldRenderer::Texture(World& world, Renderer& renderer, const std::string& path) {
  if (path.empty()) return 0;
  // Looked up by the asset path as written: the full path is built once, on the first load.
  if (texturesRoot_ != world.ContentRoot()) {
    // Cached paths are relative to the content root, so under a new root the same path may mean
    // another file.
    textures_.clear();
    texturesRoot_ = world.ContentRoot();
  }
  if (auto it = textures_.find(path); it != textures_.end()) return it->second;
  const TextureHandle h = renderer.LoadTexture((world.ContentRoot() / path).string());
  // Whatever LoadTexture returned is kept, so a path is tried once until the cache is cleared.
  textures_.emplace(path, h);
  return h;
}

// Only looks up, never creates: 0 until a camera has drawn to that name. Collect therefore has to
// run before the canvases ask for their pictures.
TextureHandle WorldRenderer::Target(const std::string& name) const {
  auto it = targets_.find(name);
  return it != targets_.end() ? it->second.texture : 0;
}

TextureHandle WorldRenderer::TargetFor(Renderer& renderer, const std::string& name, glm::ivec2 size) {
  // Clamped before the comparison below, so a camera asking for 4096 x 0 gets 2048 x 1 and keeps
  // it, instead of a new target every frame.
  size = glm::clamp(size, glm::ivec2(1), glm::ivec2(2048));
  RenderTexture& t = targets_[name];
  if (!t.texture || t.size != size) {
    if (t.texture) renderer.DestroyRenderTarget(t.texture);
    t.texture = renderer.CreateRenderTarget(size.x, size.y);
    t.size = size;
  }
  return t.texture;
}

void WorldRenderer::Release(Renderer& renderer) {
  for (auto& [key, road] : roads_) renderer.DestroyMesh(road.mesh);
  roads_.clear();
  for (auto& [name, target] : targets_) renderer.DestroyRenderTarget(target.texture);
  targets_.clear();
  textures_.clear();
}

// Runs between the renderer's BeginFrame and Render. The returned list is a member reused by each
// call, so the reference holds this frame's cameras only until the next Collect.
const std::vector<CameraParams>& WorldRenderer::Collect(World& world, Renderer& renderer) {
  Environment env;
  if (RenderSettings* rs = RenderSettings::Find(world)) {
    env.ambient = Rgb(rs->ambientLight);
    env.fog = {rs->fog, Rgb(rs->fogColor), rs->fogStartDistance, rs->fogEndDistance};
    env.sky = ToGradient(rs->skybox);
  }
  env.light.enabled = false;
  bool lightShadows = true;
  std::vector<CameraParams>& cameras = cameras_;
  cameras.clear();
  // Roads and terrains visited below set the mark again; entries still unmarked at the end lose
  // their mesh.
  for (auto& [key, road] : roads_) road.seen = false;

  // Read from the world's index of enabled components: no walk over the scene tree.
  world.ForEachEnabled<MeshRenderer>([&](MeshRenderer& mr) {
    const GameObject& go = mr.gameObject();
    DrawItem d;
    d.mesh = renderer.Primitive(ToPrimitive(mr.mesh));
    d.model = FromEngineMatrix(go.transform().LocalToWorldMatrix());
    d.material = {mr.color.ToVec4(), Texture(world, renderer, mr.texture), mr.tiling, mr.unlit};
    d.castShadows = mr.castShadows;
    d.layer = LayerBit(go);
    renderer.Submit(d);
  });
  world.ForEachEnabled<RoadRenderer>([&](RoadRenderer& rr) {
    const GameObject& go = rr.gameObject();
    Road& road = roads_[Key(rr)];
    road.seen = true;
    const std::size_t h = RoadHash(rr);
    // The mesh test catches a new entry, whose stored hash means nothing yet. Moving the object
    // needs no rebuild, since its matrix goes into the draw item separately.
    if (!road.mesh || road.hash != h) {
      const MeshData data = MakeRoadStrip(rr.points, rr.width, rr.vPerMetre);
      if (road.mesh) renderer.UpdateMesh(road.mesh, data);
      else road.mesh = renderer.CreateMesh(data);
      road.hash = h;
    }
    DrawItem d;
    d.mesh = road.mesh;
    d.model = FromEngineMatrix(go.transform().LocalToWorldMatrix());
    d.material = {rr.color.ToVec4(), Texture(world, renderer, rr.texture), {1, 1}, false};
    d.castShadows = false;  // flat on the ground
    d.layer = LayerBit(go);
    renderer.Submit(d);
  });
  world.ForEachEnabled<TerrainRenderer>([&](TerrainRenderer& tr) {
    const GameObject& go = tr.gameObject();
    Road& ground = roads_[Key(tr)];  // built once like a road, and again only when it changes
    ground.seen = true;
    const std::size_t h = TerrainHash(tr);
    if (!ground.mesh || ground.hash != h) {
      const MeshData data = MakeHeightGrid(tr.columns, tr.rows, tr.cellSize, tr.heights, tr.uvPerMetre);
      if (ground.mesh) renderer.UpdateMesh(ground.mesh, data);
      else ground.mesh = renderer.CreateMesh(data);
      ground.hash = h;
    }
    DrawItem d;
    d.mesh = ground.mesh;
    d.model = FromEngineMatrix(go.transform().LocalToWorldMatrix());
    d.material = {tr.color.ToVec4(), Texture(world, renderer, tr.texture), {1, 1}, false};
    d.castShadows = false;
    d.layer = LayerBit(go);
    renderer.Submit(d);
  });
  world.ForEachEnabled<SpriteRenderer>([&](SpriteRenderer& sr) {
    const GameObject& go = sr.gameObject();
    SpriteItem s;
    // The scale is multiplied on the right, so it applies in the sprite's own axes before the
    // object's rotation and position.
    s.model = glm::scale(FromEngineMatrix(go.transform().LocalToWorldMatrix()), glm::vec3(sr.size, 1.0f));
    s.color = sr.color.ToVec4();
    s.texture = Texture(world, renderer, sr.sprite);
    s.layer = LayerBit(go);
    renderer.Submit(s);
  });
  world.ForEachEnabled<TextMesh>([&](TextMesh& tm) {
    const GameObject& go = tm.gameObject();
    TextItem t;
    t.text = tm.text;
    t.model = FromEngineMatrix(go.transform().LocalToWorldMatrix());
    t.lineHeight = tm.characterSize * kTextMeshLineHeight;
    t.color = tm.color.ToVec4();
    t.align = TextAlign::Center;
    t.layer = LayerBit(go);
    renderer.Submit(t);
  });
  world.ForEachEnabled<Light>([&](Light& light) {
    // Returning ends only this callback; later lights are still visited and skipped the same way.
    if (env.light.enabled) return;  // the first light lights the scene
    const GameObject& go = light.gameObject();
    env.light.enabled = true;
    env.light.direction = DirectionFromEngine(go.transform().Forward());
    env.light.color = Rgb(light.color);
    env.light.intensity = light.intensity;
    lightShadows = light.shadows;
  });
  // The camera that draws the view: the full-screen one drawn last (the minimap's is not).
  const GameObject* viewCamera = nullptr;
  float viewDepth = 0;
  world.ForEachEnabled<Camera>([&](Camera& cam) {
    const GameObject& go = cam.gameObject();
    const bool toTexture = !cam.targetTexture.empty();
    // A full-screen rect starts at or below 0 and has width and height of at least 1. On equal
    // depths the camera visited later wins: depths 0, -1, 0 pick the third.
    if (!toTexture && cam.rect.x <= 0 && cam.rect.y <= 0 && cam.rect.z >= 1 && cam.rect.w >= 1 &&
        (!viewCamera || cam.depth >= viewDepth)) {
      viewCamera = &go;
      viewDepth = cam.depth;
    }
    CameraParams p;
    p.view = ViewFromEngine(go.transform().Position(), go.transform().Rotation());
    p.orthographic = cam.orthographic;
    p.fieldOfView = cam.fieldOfView;
    p.orthographicSize = cam.orthographicSize;
    p.nearPlane = cam.nearClipPlane;
    p.farPlane = cam.farClipPlane;
    p.viewport = cam.rect;
    // A plain cast would turn depths 0.25 and 0.5 both into 0; scaled they become 250 and 500.
    // Differences well below 0.001 are lost.
    p.depth = static_cast<int>(std::lround(cam.depth * 1000.0f));  // keeps fractional depths ordered
    switch (cam.clearFlags) {
      case CameraClearFlags::Skybox: p.clear = CameraParams::Clear::Sky; break;
      case CameraClearFlags::SolidColor: p.clear = CameraParams::Clear::SolidColor; break;
      case CameraClearFlags::Depth: p.clear = CameraParams::Clear::DepthOnly; break;
      case CameraClearFlags::Nothing: p.clear = CameraParams::Clear::Nothing; break;
    }
    p.clearColor = cam.backgroundColor.ToVec4();
    if (auto* sky = go.GetComponent<Skybox>(); sky && sky->enabled()) p.sky = ToGradient(sky->material);
    p.cullingMask = static_cast<std::uint32_t>(cam.cullingMask);
    if (toTexture) {
      p.target = TargetFor(renderer, cam.targetTexture, glm::ivec2(glm::round(cam.targetSize)));
      // Without a target this camera is dropped for the frame, rather than drawing its picture
      // over the window.
      if (!p.target) return;
      p.shadows = false;  // a small picture: a second shadow map would cost more than it shows
    }
    cameras.push_back(p);
  });

  // Only ever switches shadows off, so cameras that draw to a texture stay without them whatever
  // the light says.
  if (!lightShadows)
    for (auto& c : cameras) c.shadows = false;
  // An overcast sky over a rainy level: the first one on wins over the scene's sky.
  SkyOverride* skyOverride = nullptr;
  world.ForEachEnabled<SkyOverride>([&](SkyOverride& so) {
    if (!skyOverride) skyOverride = &so;
  });
  if (skyOverride) {
    // Replaces the environment's sky only; a sky set on a camera by its own Skybox component is
    // left as it is.
    env.sky = ToGradient(skyOverride->material);
    if (skyOverride->overrideAmbient) env.ambient = Rgb(skyOverride->ambientLight);
    if (skyOverride->overrideFog)
      env.fog = {true, Rgb(skyOverride->fogColor), skyOverride->fogStartDistance, skyOverride->fogEndDistance};
  }
  // Streaks are placed around the view camera, so with no full-screen camera there is no rain.
  if (viewCamera) {
    world.ForEachEnabled<RainEffect>([&](RainEffect& rain) {
      rain.StreakPositions(viewCamera->transform().Position(), world.time().time, QualitySettings::GetQualityLevel(),
                           streaks_);
      // Turns the box's long y axis to point against the fall; rain falling straight down, (0, -1,
      // 0), gives no rotation.
      const glm::quat along = glm::rotation(glm::vec3(0, 1, 0), -rain.FallDirection());
      const glm::vec3 size(rain.streakWidth, rain.streakLength, rain.streakWidth);
      DrawItem d;
      d.mesh = renderer.Primitive(PrimitiveMesh::Box);
      d.material = {rain.color.ToVec4(), 0, {1, 1}, true};
      d.castShadows = false;
      d.layer = LayerBit(rain.gameObject());
      for (const glm::vec3& p : streaks_) {
        // Only the matrix differs between streaks; mesh, material and layer are shared.
        d.model = FromEngine(p, along, size);
        renderer.Submit(d);
      }
    });
  }
  // Frees meshes whose component was not visited this frame, whether removed or just disabled;
  // enabling it again builds a new one. The iterator comes from erase because the erased one is no
  // longer valid.
  for (auto it = roads_.begin(); it != roads_.end();) {
    if (it->second.seen) {
      ++it;
    } else {
      renderer.DestroyMesh(it->second.mesh);
      it = roads_.erase(it);
    }
  }
  // Comes last because the light and the sky override are known only after the passes above.
  renderer.SetEnvironment(env);
  return cameras;
}

}  // namespace engine
