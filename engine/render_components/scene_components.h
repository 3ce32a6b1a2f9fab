// Scene components the renderer draws: cameras, the directional light, mesh, road and terrain renderers,
// the scene's render settings (ambient, fog, sky) and per-camera skies, plus the quality level.
// They hold data only, so game code and headless tests use them without a window.
#pragma once

#include <array>
#include <string>
#include <vector>

#include "engine/core/reflection.h"
#include "engine/geometry/shapes.h"

namespace engine {

// A gradient sky: what scenes and the game's sky lists hold as a "sky material".
struct SkyMaterial {
  Color top{0.23f, 0.42f, 0.74f, 1};
  Color horizon{0.74f, 0.83f, 0.92f, 1};
  Color bottom{0.32f, 0.30f, 0.28f, 1};
  float exponent = 0.6f;
  friend bool operator==(const SkyMaterial&, const SkyMaterial&) = default;
  static void Describe(RecordBuilder<SkyMaterial>& r) {
    r.Field("top", &SkyMaterial::top).Field("horizon", &SkyMaterial::horizon).Field("bottom", &SkyMaterial::bottom)
        .Field("exponent", &SkyMaterial::exponent);
  }
};

enum class CameraClearFlags { Skybox, SolidColor, Depth, Nothing };
constexpr auto EnumEntries(CameraClearFlags) {
  using C = CameraClearFlags;
  return std::array{std::pair{C::Skybox, "Skybox"}, std::pair{C::SolidColor, "SolidColor"},
                    std::pair{C::Depth, "Depth"}, std::pair{C::Nothing, "Nothing"}};
}

// Looks down its object's +Z. Switched off (component or object) it draws nothing.
class Camera : public Component {
 public:
  float fieldOfView = 60;  // vertical, degrees
  bool orthographic = false;
  float orthographicSize = 5;
  float nearClipPlane = 0.3f;
  float farClipPlane = 1000;
  glm::vec4 rect{0, 0, 1, 1};  // viewport x, y (from the bottom-left), width, height in 0..1
  float depth = 0;             // lower draws first
  CameraClearFlags clearFlags = CameraClearFlags::Skybox;
  Color backgroundColor{0.19f, 0.30f, 0.47f, 1};
  int cullingMask = -1;  // bit n draws objects on layer n
  // Set, the camera draws into the render texture of this name, `targetSize` pixels, instead of
  // the screen (a RawImage shows it); without a window it draws nothing.
  std::string targetTexture;
  glm::vec2 targetSize{256, 64};

  // The first enabled camera tagged "MainCamera" on an active object, else null.
  static Camera* main(World& world);

  static void Describe(TypeBuilder<Camera>& t) {
    t.Field("fieldOfView", &Camera::fieldOfView).Field("orthographic", &Camera::orthographic)
        .Field("orthographicSize", &Camera::orthographicSize).Field("nearClipPlane", &Camera::nearClipPlane)
        .Field("farClipPlane", &Camera::farClipPlane).Field("rect", &Camera::rect).Field("depth", &Camera::depth)
        .Field("clearFlags", &Camera::clearFlags).Field("backgroundColor", &Camera::backgroundColor)
        .Field("cullingMask", &Camera::cullingMask).Field("targetTexture", &Camera::targetTexture)
        .Field("targetSize", &Camera::targetSize);
  }
};

// A sky of the camera's own, instead of the scene's.
class Skybox : public Component {
 public:
  SkyMaterial material;
  static void Describe(TypeBuilder<Skybox>& t) { t.Field("material", &Skybox::material); }
};

// The scene's one directional light; it shines along its object's +Z. The first enabled one counts.
class Light : public Component {
 public:
  Color color{1.0f, 0.97f, 0.9f, 1};
  float intensity = 1;
  bool shadows = true;
  static void Describe(TypeBuilder<Light>& t) {
    t.Field("color", &Light::color).Field("intensity", &Light::intensity).Field("shadows", &Light::shadows);
  }
};

// Per scene: ambient light, fog and the sky. Without one the defaults below hold.
class RenderSettings : public Component {
 public:
  Color ambientLight{0.35f, 0.37f, 0.42f, 1};
  bool fog = false;
  Color fogColor{0.7f, 0.78f, 0.85f, 1};
  float fogStartDistance = 50;
  float fogEndDistance = 300;
  SkyMaterial skybox;

  // The first enabled one on an active object, else null.
  static RenderSettings* Find(World& world);
  // Makes `sky` the scene's sky, adding a RenderSettings object to the scene when there is none.
  static void SetSkybox(World& world, const SkyMaterial& sky);

  static void Describe(TypeBuilder<RenderSettings>& t) {
    t.Field("ambientLight", &RenderSettings::ambientLight).Field("fog", &RenderSettings::fog)
        .Field("fogColor", &RenderSettings::fogColor).Field("fogStartDistance", &RenderSettings::fogStartDistance)
        .Field("fogEndDistance", &RenderSettings::fogEndDistance).Field("skybox", &RenderSettings::skybox);
  }
};

enum class PrimitiveType { Cube, Sphere, Capsule, Cylinder, Plane, Quad };
constexpr auto EnumEntries(PrimitiveType) {
  using P = PrimitiveType;
  return std::array{std::pair{P::Cube, "Cube"},         std::pair{P::Sphere, "Sphere"}, std::pair{P::Capsule, "Capsule"},
                    std::pair{P::Cylinder, "Cylinder"}, std::pair{P::Plane, "Plane"},   std::pair{P::Quad, "Quad"}};
}

// A primitive mesh with a material, sized and placed by its object's transform.
class MeshRenderer : public Component {
 public:
  PrimitiveType mesh = PrimitiveType::Cube;
  Color color;          // alpha below 1 blends
  AssetPath texture;    // a PNG under content/
  glm::vec2 tiling{1, 1};
  bool unlit = false;
  bool castShadows = true;
  static void Describe(TypeBuilder<MeshRenderer>& t) {
    t.Field("mesh", &MeshRenderer::mesh).Field("color", &MeshRenderer::color).Field("texture", &MeshRenderer::texture)
        .Field("tiling", &MeshRenderer::tiling).Field("unlit", &MeshRenderer::unlit)
        .Field("castShadows", &MeshRenderer::castShadows);
  }
};

// A road drawn: its shape (points in its object's local space, width) with a material.
class RoadRenderer : public RoadShape {
 public:
  float vPerMetre = 0.1f;  // texture repeats along the road
  Color color{0.22f, 0.22f, 0.24f, 1};
  AssetPath texture;  // the mesh is rebuilt whenever points, width or vPerMetre change
  static void Describe(TypeBuilder<RoadRenderer>& t) {
    t.Base<RoadShape>().Field("vPerMetre", &RoadRenderer::vPerMetre).Field("color", &RoadRenderer::color)
        .Field("texture", &RoadRenderer::texture);
  }
};

// Ground drawn: its height grid (see TerrainShape) with a material. A MeshCollider with source
// "Terrain" on the same object is the surface drawn.
class TerrainRenderer : public TerrainShape {
 public:
  Color color{0.42f, 0.47f, 0.38f, 1};
  AssetPath texture;
  float uvPerMetre = 0.1f;
  static void Describe(TypeBuilder<TerrainRenderer>& t) {
    t.Base<TerrainShape>().Field("color", &TerrainRenderer::color).Field("texture", &TerrainRenderer::texture)
        .Field("uvPerMetre", &TerrainRenderer::uvPerMetre);
  }
};

// The quality level the player picked: 0 low, 1 medium, 2 high (render scale, shadows, draw distance).
class QualitySettings {
 public:
  static constexpr int kLevels = 3;
  static int GetQualityLevel();
  static void SetQualityLevel(int level);  // clamped to 0..2
  static const char* Name(int level);      // "Low", "Medium", "High"
};

void RegisterRenderTypes();

}  // namespace engine
