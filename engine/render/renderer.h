// The OpenGL 3.3 core renderer: meshes, materials, one directional light with ambient, fog, sky
// gradients, cameras with viewports, quality levels (render scale, shadows, draw distance),
// world sprites and 3D text. Needs a current GL context (Window makes one).
//
// A frame: BeginFrame(size) -> Submit... -> Render(cameras) draws into the window's back buffer
// (below full render scale into an offscreen target first, then stretched over it). The interface
// is drawn after that, then ReadPixels/SavePng may read the back buffer, then the window presents.
// Render runs passes per camera (cull, shadow, clear, opaque, sky, blended), cameras with a render
// target first, then the present pass; its lists are kept from frame to frame, so a steady frame
// allocates nothing. The shaders are in shaders.cpp.
// Items that share a mesh and a texture are drawn as one instanced call; the curved primitives
// have coarser versions that stand in when they are small on screen.
#pragma once

#include <array>
#include <filesystem>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "engine/render/font_atlas.h"
#include "engine/render/image.h"
#include "engine/geometry/mesh_data.h"
#include "engine/render/render_types.h"

namespace engine {

struct RenderStats {
  int cameras = 0;
  int drawCalls = 0;     // items sharing a mesh and texture are drawn as one instanced call
  int drawn = 0;         // items, sprites and texts drawn, over all cameras
  long triangles = 0;    // in the main passes, over all cameras
  int culled = 0;        // outside a frustum or beyond the draw distance
  int shadowCasters = 0;
  glm::ivec2 targetSize{0};  // pixels the 3D view is drawn at
};

class Renderer {
 public:
  Renderer();
  ~Renderer();
  Renderer(const Renderer&) = delete;
  Renderer& operator=(const Renderer&) = delete;

  // Compiles shaders and makes the primitives and the 3D-text font. False (logged) without GL 3.3.
  bool Init(const std::string& fontPath = kDefaultFontPath);
  void Shutdown();
  bool IsReady() const { return ready_; }

  // --- resources ---
  MeshHandle CreateMesh(const MeshData& data);
  void UpdateMesh(MeshHandle mesh, const MeshData& data);
  void DestroyMesh(MeshHandle mesh);
  MeshHandle Primitive(PrimitiveMesh kind) const;
  const MeshBounds* Bounds(MeshHandle mesh) const;

  // PNG (or anything stb reads) by path, decoded and uploaded once; 0 (white) when it fails.
  TextureHandle LoadTexture(const std::string& path);
  TextureHandle CreateTexture(const RgbaImage& image, bool repeat = true);
  void DestroyTexture(TextureHandle texture);
  glm::ivec2 TextureSize(TextureHandle texture) const;
  // The GL name, for drawing the texture from the interface.
  unsigned int GlTexture(TextureHandle texture) const;

  // A texture that cameras draw into (CameraParams::target) and the interface shows (GlTexture):
  // colour and depth, `width` by `height` pixels. 0 when the size is not positive or GL fails.
  TextureHandle CreateRenderTarget(int width, int height);
  void DestroyRenderTarget(TextureHandle target);

  // --- settings ---
  void SetQuality(int level);
  int Quality() const { return qualityLevel_; }
  const QualityProfile& Profile() const { return quality_; }
  void SetEnvironment(const Environment& env) { env_ = env; }
  const Environment& GetEnvironment() const { return env_; }
  Environment& MutableEnvironment() { return env_; }
  const FontAtlas& Font() const { return font_; }

  // --- the frame ---
  void BeginFrame(int width, int height);
  void Submit(const DrawItem& item);
  void Submit(const SpriteItem& sprite);
  void Submit(const TextItem& text);
  void Render(const std::vector<CameraParams>& cameras);
  const RenderStats& Stats() const { return stats_; }
  // Sends what was drawn so far to the driver without waiting for it.
  void Flush();

  // The window's back buffer as it stands now (call before presenting), top row first.
  RgbaImage ReadPixels() const;
  bool SavePng(const std::filesystem::path& path) const;

  // Projection for a camera over a viewport of `aspect`, with the quality's draw distance applied.
  glm::mat4 Projection(const CameraParams& camera, float aspect) const;

 private:
  struct GpuMesh;
  struct GpuTexture;
  struct Programs;
  struct Instance;
  struct Batch;
  struct Visible;
  struct View;
  struct LitState;
  struct FrameLists;
  struct RenderTarget {
    unsigned int fbo = 0, depth = 0;
    int width = 0, height = 0;
  };

  void EnsureTargets(int width, int height);
  GpuMesh* NewMesh(const MeshData& data, MeshHandle& handle);
  TextureHandle UploadTexture(const RgbaImage& image, bool repeat, bool coverage);
  const GpuMesh& PickLod(const GpuMesh& mesh, float radiusPixels) const;
  // The sky's screen grid, in rows from the bottom; `firstRow`..`lastRow` are the ones drawn.
  struct SkyGrid {
    int columns = 8, rows = 32, firstRow = 0, lastRow = 31;
  };
  SkyGrid SkyRows(const CameraParams& camera, const glm::mat4& proj) const;
  void DrawSky(const CameraParams& camera, const glm::mat4& proj, const SkyGrid& grid);
  glm::mat4 ShadowMatrix(const CameraParams& camera) const;
  void PushInstance(const DrawItem& item);
  void BuildBatches(const std::vector<Visible>& visible, std::vector<Batch>& out);
  void UploadInstances();
  void PointInstances(unsigned int vao, int firstInstance);
  void DrawBatch(const Batch& batch);

  // The passes (renderer.cpp, in frame order).
  void BeginTarget(unsigned int fbo, int width, int height, const CameraParams* first);
  bool MakeView(const CameraParams& camera, unsigned int fbo, int width, int height, View& view) const;
  void DrawCamera(const CameraParams& camera, unsigned int fbo, int width, int height);
  void Cull(const View& view, const std::array<glm::vec4, 6>& planes, bool shadowCasters, std::vector<Visible>& opaque,
            std::vector<Visible>* blended);
  void BuildLists(const View& view);
  void BuildQuads(const View& view);
  void ShadowPass(const View& view);
  void ClearPass(const View& view);
  void UseLit(LitState& state, TextureHandle texture);
  void OpaquePass(const View& view, LitState& state);
  void SkyPass(const View& view);
  void BlendedPass(const View& view, LitState& state);
  void PresentPass(bool direct);

  bool ready_ = false;
  int width_ = 0, height_ = 0;
  int qualityLevel_ = 1;
  QualityProfile quality_;
  Environment env_;
  RenderStats stats_;

  std::unique_ptr<Programs> programs_;
  std::unordered_map<MeshHandle, std::unique_ptr<GpuMesh>> meshes_;
  std::unordered_map<TextureHandle, std::unique_ptr<GpuTexture>> textures_;
  std::unordered_map<std::string, TextureHandle> texturesByPath_;
  ImageCache images_;
  MeshHandle nextMesh_ = 1;
  TextureHandle nextTexture_ = 1;
  MeshHandle primitives_[6] = {0, 0, 0, 0, 0, 0};
  unsigned int whiteTexture_ = 0;
  TextureHandle fontTexture_ = 0;
  FontAtlas font_;

  std::vector<DrawItem> items_;
  std::vector<SpriteItem> sprites_;
  std::vector<TextItem> texts_;  // the first textCount_ are this frame's
  std::size_t textCount_ = 0;
  std::unique_ptr<FrameLists> lists_;  // what a camera sees, sorted and batched; cleared, not freed
  std::vector<Instance> instances_;  // this camera's, uploaded once before its passes
  std::unordered_map<TextureHandle, RenderTarget> renderTargets_;
  std::vector<Vertex> quadVertices_;

  // GL objects: the offscreen target, the shadow map, the sky's array, per-instance data and the
  // dynamic quads of sprites and text.
  unsigned int fbo_ = 0, colorTex_ = 0, depthRb_ = 0;
  int fboWidth_ = 0, fboHeight_ = 0;
  unsigned int shadowFbo_ = 0, shadowTex_ = 0;
  int shadowSize_ = 0;
  unsigned int emptyVao_ = 0;
  unsigned int instanceVbo_ = 0;
  std::size_t instanceCapacity_ = 0;
  unsigned int quadVao_ = 0, quadVbo_ = 0;
  std::size_t quadVboCapacity_ = 0;
};

}  // namespace engine
