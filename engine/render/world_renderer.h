// Turns a World's render components into renderer submissions: mesh and road renderers, world
// sprites and texts, the light, the scene's render settings (or a sky override), rain around the
// view's camera, and every active camera.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <unordered_map>
#include <vector>

#include "engine/core/color.h"
#include "engine/render/renderer.h"

namespace engine {

class World;

// Line height of a TextMesh in metres per unit of its characterSize.
inline constexpr float kTextMeshLineHeight = 1.0f;

class WorldRenderer {
 public:
  // Submits what `world` shows to `renderer` (after its BeginFrame), sets the renderer's
  // environment, and returns the active cameras in GL terms (valid until the next Collect).
  const std::vector<CameraParams>& Collect(World& world, Renderer& renderer);

  // A texture under the world's content root, loaded once; 0 for none or a failed load.
  TextureHandle Texture(World& world, Renderer& renderer, const AssetPath& path);
  TextureHandle Texture(World& world, Renderer& renderer, const std::string& path);

  // The render texture a camera with that `targetTexture` drew into; 0 before it has drawn.
  TextureHandle Target(const std::string& name) const;

  // Frees the road meshes and render textures (before the renderer shuts down).
  void Release(Renderer& renderer);

 private:
  struct Road {
    MeshHandle mesh = 0;
    std::size_t hash = 0;
    bool seen = false;
  };
  struct RenderTexture {
    TextureHandle texture = 0;
    glm::ivec2 size{0};
  };
  TextureHandle TargetFor(Renderer& renderer, const std::string& name, glm::ivec2 size);

  std::unordered_map<std::uint64_t, Road> roads_;  // by component id
  std::unordered_map<std::string, RenderTexture> targets_;  // by name
  std::unordered_map<std::string, TextureHandle> textures_;  // by asset path, for the content root below
  std::filesystem::path texturesRoot_;
  std::vector<glm::vec3> streaks_;                  // kept to spare the allocation each frame
  std::vector<CameraParams> cameras_;               // the same
};

}  // namespace engine
