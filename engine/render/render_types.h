// What the renderer is asked to draw: items, materials, cameras, light, fog, sky and quality levels.
// Positions and matrices here are in GL space; coords.h converts from engine space.
#pragma once

#include <glm/gtc/quaternion.hpp>
#include <glm/mat4x4.hpp>
#include <glm/vec2.hpp>
#include <glm/vec3.hpp>
#include <glm/vec4.hpp>

#include <cstdint>
#include <optional>
#include <string>

namespace engine {

using MeshHandle = std::uint32_t;     // 0: none
using TextureHandle = std::uint32_t;  // 0: plain white

enum class PrimitiveMesh { Box, Plane, Cylinder, Sphere, Capsule, Quad };

struct Material {
  glm::vec4 color{1.0f};      // RGBA; alpha below 1 draws in the transparent pass
  TextureHandle texture = 0;  // multiplied with color
  glm::vec2 tiling{1.0f};
  bool unlit = false;
};

struct DrawItem {
  MeshHandle mesh = 0;
  glm::mat4 model{1.0f};
  Material material;
  bool castShadows = true;
  std::uint32_t layer = 1;  // bit tested against CameraParams::cullingMask
};

// A textured, tinted quad in the world: a lamp on the dashboard, a marker.
struct SpriteItem {
  glm::mat4 model{1.0f};  // the quad spans -0.5..0.5 in local X and Y, facing local +Z
  glm::vec4 color{1.0f};
  TextureHandle texture = 0;
  glm::vec4 uvRect{0.0f, 0.0f, 1.0f, 1.0f};  // u0, v0, u1, v1
  bool billboard = false;                    // face the camera, keeping the model's position and scale
  std::uint32_t layer = 1;
};

enum class TextAlign { Left, Center, Right };

// A line (or lines, split at '\n') of text in the world, in the local XY plane facing local +Z.
struct TextItem {
  std::string text;
  glm::mat4 model{1.0f};
  float lineHeight = 1.0f;  // metres, before the model's scale
  glm::vec4 color{1.0f};
  TextAlign align = TextAlign::Left;
  std::uint32_t layer = 1;
};

struct SkyGradient {
  glm::vec3 top{0.23f, 0.42f, 0.74f};
  glm::vec3 horizon{0.74f, 0.83f, 0.92f};
  glm::vec3 bottom{0.32f, 0.30f, 0.28f};
  float exponent = 0.6f;  // how fast the colours leave the horizon
};

struct DirectionalLight {
  glm::vec3 direction{-0.3f, -1.0f, -0.4f};  // the way the light travels, GL space
  glm::vec3 color{1.0f, 0.97f, 0.9f};
  float intensity = 1.0f;
  bool enabled = true;
};

struct FogParams {
  bool enabled = false;
  glm::vec3 color{0.7f, 0.78f, 0.85f};
  float start = 50.0f;
  float end = 300.0f;
};

// Scene-wide settings: one light, ambient, fog and the sky cameras draw unless they bring their own.
struct Environment {
  DirectionalLight light;
  glm::vec3 ambient{0.35f, 0.37f, 0.42f};
  FogParams fog;
  SkyGradient sky;
};

struct CameraParams {
  enum class Clear { Sky, SolidColor, DepthOnly, Nothing };

  glm::mat4 view{1.0f};  // GL view matrix; ViewFromEngine builds it
  bool orthographic = false;
  float fieldOfView = 60.0f;       // vertical, degrees
  float orthographicSize = 5.0f;   // half the view's height, metres
  float nearPlane = 0.3f;
  float farPlane = 1000.0f;
  glm::vec4 viewport{0.0f, 0.0f, 1.0f, 1.0f};  // x, y (from bottom-left), width, height in 0..1
  int depth = 0;                               // lower draws first
  Clear clear = Clear::Sky;
  glm::vec4 clearColor{0.19f, 0.30f, 0.47f, 1.0f};
  std::optional<SkyGradient> sky;  // else the environment's
  bool active = true;
  std::uint32_t cullingMask = 0xffffffffu;
  bool shadows = true;  // when the quality level has them
  TextureHandle target = 0;  // a render target (Renderer::CreateRenderTarget) to draw into; 0 the window
};

struct QualityProfile {
  float renderScale = 1.0f;  // of the window's pixels; below 1 drawn offscreen, then stretched
  bool shadows = false;
  float drawDistance = 600.0f;  // metres; also caps every camera's far plane
};

// Levels 0, 1, 2 (others are clamped): low, medium, high.
QualityProfile QualityForLevel(int level);

}  // namespace engine
