// OpenGL 3.3 core renderer.
#include "engine/render/renderer.h"

#include <epoxy/gl.h>

#include <glm/gtc/matrix_inverse.hpp>
#include <glm/gtc/matrix_transform.hpp>
#include <glm/gtc/type_ptr.hpp>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>

#include "engine/core/log.h"
#include "engine/render/shaders.h"

namespace engine {

using shaders::Link;

namespace {

// Planes (normal.xyz, d) of a view-projection's frustum, pointing inwards.
std::array<glm::vec4, 6> FrustumPlanes(const glm::mat4& m) {
  // glm stores columns, so the transpose makes t[i] the i-th row of the matrix. A point is inside
  // the left plane when x >= -w in clip space, that is when (row 3 + row 0) dot point >= 0; the
  // other five planes follow the same way.
  const glm::mat4 t = glm::transpose(m);
  std::array<glm::vec4, 6> p = {t[3] + t[0], t[3] - t[0], t[3] + t[1], t[3] - t[1], t[3] + t[2], t[3] - t[2]};
  // Dividing by the length of the normal turns the plane equation into a distance in metres, which
  // SphereInside needs to compare it with a radius.
  for (auto& plane : p) plane /= glm::length(glm::vec3(plane));
  return p;
}

// Rejects a sphere only when it lies wholly behind one plane. Near a frustum corner a sphere may
// pass although it is just outside; that costs a needless draw but never drops something visible.
bool SphereInside(const std::array<glm::vec4, 6>& planes, glm::vec3 c, float r) {
  for (const auto& p : planes)
    if (glm::dot(glm::vec3(p), c) + p.w < -r) return false;
  return true;
}

// The largest stretch along the model's axes, used to scale a bounding radius. With a scale of (1,
// 3, 1) it gives 3, so the sphere still encloses the mesh along its longest axis.
float MaxScale(const glm::mat4& m) {
  return std::max({glm::length(glm::vec3(m[0])), glm::length(glm::vec3(m[1])), glm::length(glm::vec3(m[2]))});
}

// Returns a reference into the camera or the environment, so the result must not outlive either of
// them.
const SkyGradient& SkyFor(const CameraParams& camera, const Environment& env) {
  return camera.sky ? *camera.sky : env.sky;
}

// The stencil goes with every depth clear: a software rasteriser fills whole depth-stencil words
// with plain stores, but has to read and mask each one to keep a stencil it was not asked to clear.
constexpr GLbitfield kDepthClear = GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT;

// Whether a camera's viewport is the whole target.
bool CoversTarget(const CameraParams& c) {
  // Clamped the same way as in Render, so both agree on what the viewport covers. A viewport of
  // (0, 0, 1, 0.5) fails because its top edge is at 0.5.
  const glm::vec4 r = glm::clamp(c.viewport, glm::vec4(0.0f), glm::vec4(1.0f));
  return r.x <= 0.0f && r.y <= 0.0f && r.x + r.z >= 1.0f && r.y + r.w >= 1.0f;
}

// How far in front of the camera shadows reach, in metres. ShadowMatrix spreads the whole map over
// this stretch, so raising it makes each shadow texel larger.
constexpr float kShadowDistance = 60.0f;
// Texels along one side of the map. EnsureTargets allocates with it and ShadowMatrix snaps with
// it, so both must use this one value.
constexpr int kShadowMapSize = 1024;
// Primitives switch to coarser versions when their radius on screen falls below these (pixels).
constexpr float kLodPixels[2] = {48.0f, 16.0f};

// Records the layout into the vertex array bound at the moment, reading from the array buffer
// bound at the moment: the caller must bind both first.
void SetVertexLayout() {
  glEnableVertexAttribArray(0);
  glVertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, sizeof(Vertex), reinterpret_cast<void*>(offsetof(Vertex, position)));
  glEnableVertexAttribArray(1);
  glVertexAttribPointer(1, 3, GL_FLOAT, GL_FALSE, sizeof(Vertex), reinterpret_cast<void*>(offsetof(Vertex, normal)));
  glEnableVertexAttribArray(2);
  glVertexAttribPointer(2, 2, GL_FLOAT, GL_FALSE, sizeof(Vertex), reinterpret_cast<void*>(offsetof(Vertex, uv)));
  // Locations 3 to 11 are only switched on here. Their pointers are set per batch by
  // PointInstances, since they depend on where the batch's instances start.
  for (GLuint loc = 3; loc <= 11; ++loc) {
    glEnableVertexAttribArray(loc);
    // A divisor of 1 advances the attribute once per instance instead of once per vertex.
    glVertexAttribDivisor(loc, 1);
  }
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// GPU resources
// ---------------------------------------------------------------------------------------------
struct Renderer::GpuMesh {
  // GL names of one mesh. The struct has no destructor to free them: DestroyMesh and Shutdown
  // delete them before they drop the entry from meshes_.
  GLuint vao = 0, vbo = 0, ebo = 0;
  GLsizei indexCount = 0;
  MeshBounds bounds;
  // Borrowed pointers to other entries of meshes_. They stay valid while the map grows because
  // each entry is held through a unique_ptr. Null means there is no coarser version.
  const GpuMesh* lods[2] = {nullptr, nullptr};  // coarser stand-ins for small on-screen sizes
};

struct Renderer::GpuTexture {
  GLuint id = 0;
  int width = 0, height = 0;
};

struct Renderer::Programs {
  struct Lit {
    GLuint id = 0;
    // Init fills these by position, so a field added or moved here must be added or moved in its
    // initialiser list as well. A uniform that a variant lacks gets -1, which glUniform calls
    // silently ignore.
    GLint viewProj, lightViewProj, tex, lightDir, lightColor, ambient, shadowMap, cameraPos, fog,
        fogColor, fogRange;
  };
  Lit lit[4];  // index: 1 textured, 2 shadowed
  GLuint sky = 0, depth = 0, present = 0;
  struct {
    GLint invViewProj, top, horizon, bottom, exponent, grid;
  } s{};
  GLint depthLightViewProj = -1;
};

struct Renderer::Instance {
  // Uploaded byte for byte as one element of the instance buffer. PointInstances finds the fields
  // by offsetof, so reordering them is fine, but changing a type means changing the attribute
  // pointers and the shader too. With glm's packed types an instance takes 64 + 36 + 16 + 16 = 132
  // bytes.
  glm::mat4 model;
  glm::vec3 normal[3];
  glm::vec4 color;
  glm::vec4 params;  // tiling x, tiling y, unlit, unused
};

// A run of instances of one mesh (or a run of quad vertices) with one texture.
struct Renderer::Batch {
  // Both instance numbers below refer to instances_, which Render refills for each camera, so a
  // batch is only good for the camera it was built for.
  const GpuMesh* mesh = nullptr;  // null: quads
  TextureHandle texture = 0;
  int firstInstance = 0;
  int instances = 0;
  GLint firstVertex = 0;  // quads only
  GLsizei vertexCount = 0;
  bool cull = true;
  // BuildBatches takes it from the batch's first instance. It is the nearest one only where the
  // input was sorted near to far within a mesh, as Render does for opaque items.
  float nearest = 0;  // distance of its nearest instance's centre
};

struct Renderer::Visible {
  // Points into items_, so that queue must not change while these entries are in use.
  const DrawItem* item;
  const GpuMesh* mesh;  // after the level-of-detail choice
  float distance;
};

// One camera's pass over one target: its viewport in pixels, matrices and frustum.
struct Renderer::View {
  const CameraParams* cam = nullptr;
  unsigned int fbo = 0;
  int x0 = 0, y0 = 0, width = 0, height = 0;
  glm::mat4 proj{1.0f}, viewProj{1.0f}, lightViewProj{1.0f};
  glm::vec3 position{0.0f}, right{0.0f}, up{0.0f};
  std::array<glm::vec4, 6> planes{};
  float pixelScale = 1.0f;  // pixels per metre at one metre
  bool shadows = false;
  SkyGrid sky;
  float RadiusPixels(float radius, float distance) const {
    return cam->orthographic ? radius * pixelScale : radius * pixelScale / std::max(distance, 0.01f);
  }
};

// The lit program and texture bound, kept across a camera's opaque and blended passes.
struct Renderer::LitState {
  GLuint program = 0;
  TextureHandle bound = ~0u;
  bool shadowed = false;
};

struct Renderer::FrameLists {
  std::vector<const CameraParams*> order;  // active cameras, by depth
  std::vector<Visible> opaque, blended, casters;
  std::vector<Batch> opaqueBatches, casterBatches;
  std::vector<std::pair<float, Batch>> blendedOrder;  // by distance, far first
  std::vector<GlyphQuad> glyphs;                      // one text's layout
};

QualityProfile QualityForLevel(int level) {
  switch (std::clamp(level, 0, 2)) {
    // The only level with a scale below 1, and so the only one that goes through the offscreen
    // target: a 1280 by 720 window is drawn at 768 by 432 and then stretched.
    case 0: return {0.6f, false, 150.0f};
    // Full scale from medium up: on Mesa's software renderer the stretch pass costs more than
    // drawing a typical scene at 0.8 saves (measured: 500 meshes, 12 ms full vs 16 ms at 0.8).
    case 1: return {1.0f, false, 300.0f};
    // The only level that turns shadows on; it also doubles the draw distance of the medium one.
    default: return {1.0f, true, 600.0f};
  }
}

Renderer::Renderer() : quality_(QualityForLevel(1)), lists_(std::make_unique<FrameLists>()) {}

// Shutdown deletes GL objects, so the context must still be current here unless Shutdown has
// already run, in which case this does nothing.
Renderer::~Renderer() { Shutdown(); }

bool Renderer::Init(const std::string& fontPath) {
  if (ready_) return true;
  if (epoxy_gl_version() < 33) {
    Log::Error("OpenGL 3.3 is required; this context offers " + std::to_string(epoxy_gl_version() / 10) + "." +
               std::to_string(epoxy_gl_version() % 10));
    return false;
  }
  programs_ = std::make_unique<Programs>();
  Programs& p = *programs_;
  const char* variants[4] = {"#version 330 core\n", "#version 330 core\n#define TEXTURED 1\n",
                             "#version 330 core\n#define SHADOWS 1\n",
                             "#version 330 core\n#define TEXTURED 1\n#define SHADOWS 1\n"};
  bool linked = true;
  for (int i = 0; i < 4; ++i) linked &= (p.lit[i].id = Link(shaders::kLitVertex, shaders::kLitFragment, "lit", variants[i])) != 0;
  p.sky = Link(shaders::kSkyVertex, shaders::kSkyFragment, "sky");
  p.depth = Link(shaders::kDepthVertex, shaders::kDepthFragment, "depth");
  p.present = Link(shaders::kPresentVertex, shaders::kPresentFragment, "present");
  if (!linked || !p.sky || !p.depth || !p.present) {
    Shutdown();
    return false;
  }
  for (Programs::Lit& lit : p.lit) {
    auto L = [&](const char* n) { return glGetUniformLocation(lit.id, n); };
    const GLuint id = lit.id;
    lit = {id,          L("uViewProj"), L("uLightViewProj"), L("uTex"),       L("uLightDir"),
           L("uLightColor"), L("uAmbient"), L("uShadowMap"),
           L("uCameraPos"),  L("uFog"),     L("uFogColor"),  L("uFogRange")};
    glUseProgram(lit.id);
    glUniform1i(lit.tex, 0);
    glUniform1i(lit.shadowMap, 1);
  }
  auto S = [&](const char* n) { return glGetUniformLocation(p.sky, n); };
  p.s = {S("uInvViewProj"), S("uTop"), S("uHorizon"), S("uBottom"), S("uExponent"), S("uGrid")};
  p.depthLightViewProj = glGetUniformLocation(p.depth, "uLightViewProj");
  glUseProgram(0);

  const std::uint8_t white[4] = {255, 255, 255, 255};
  glGenTextures(1, &whiteTexture_);
  glBindTexture(GL_TEXTURE_2D, whiteTexture_);
  glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, 1, 1, 0, GL_RGBA, GL_UNSIGNED_BYTE, white);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);

  glGenBuffers(1, &instanceVbo_);
  glGenVertexArrays(1, &emptyVao_);
  glGenVertexArrays(1, &quadVao_);
  glGenBuffers(1, &quadVbo_);
  glBindVertexArray(quadVao_);
  glBindBuffer(GL_ARRAY_BUFFER, quadVbo_);
  SetVertexLayout();
  glBindVertexArray(0);

  ready_ = true;
  // Each primitive with two coarser stand-ins where it has curves to lose.
  auto withLods = [&](PrimitiveMesh kind, const MeshData& full, const MeshData* mid, const MeshData* low) {
    MeshHandle h = 0;
    GpuMesh* m = NewMesh(full, h);
    primitives_[static_cast<int>(kind)] = h;
    if (mid && low) {
      MeshHandle unused = 0;
      m->lods[0] = NewMesh(*mid, unused);
      m->lods[1] = NewMesh(*low, unused);
    }
  };
  // The plane is split so that per-vertex fog holds across it.
  const MeshData box = MakeBox(), plane = MakePlane({10.0f, 10.0f}, 10), quad = MakeQuad();
  withLods(PrimitiveMesh::Box, box, nullptr, nullptr);
  withLods(PrimitiveMesh::Plane, plane, nullptr, nullptr);
  withLods(PrimitiveMesh::Quad, quad, nullptr, nullptr);
  const MeshData cyl[3] = {MakeCylinder(0.5f, 2.0f, 24), MakeCylinder(0.5f, 2.0f, 12), MakeCylinder(0.5f, 2.0f, 8)};
  withLods(PrimitiveMesh::Cylinder, cyl[0], &cyl[1], &cyl[2]);
  const MeshData sph[3] = {MakeSphere(0.5f, 24, 16), MakeSphere(0.5f, 12, 8), MakeSphere(0.5f, 8, 6)};
  withLods(PrimitiveMesh::Sphere, sph[0], &sph[1], &sph[2]);
  const MeshData cap[3] = {MakeCapsule(0.5f, 2.0f, 24, 8), MakeCapsule(0.5f, 2.0f, 12, 4), MakeCapsule(0.5f, 2.0f, 8, 2)};
  withLods(PrimitiveMesh::Capsule, cap[0], &cap[1], &cap[2]);

  if (font_.Build(fontPath, 64.0f)) {
    fontTexture_ = UploadTexture(font_.Pixels(), false, true);
    font_.ReleasePixels();
  }

  if (GLenum err = glGetError(); err != GL_NO_ERROR) Log::Warning("GL error after renderer start: " + std::to_string(err));
  return true;
}

void Renderer::Shutdown() {
  if (!programs_) return;
  for (auto& [h, m] : meshes_) {
    glDeleteVertexArrays(1, &m->vao);
    glDeleteBuffers(1, &m->vbo);
    glDeleteBuffers(1, &m->ebo);
  }
  meshes_.clear();
  for (auto& [h, rt] : renderTargets_) {
    glDeleteFramebuffers(1, &rt.fbo);
    glDeleteRenderbuffers(1, &rt.depth);
  }
  renderTargets_.clear();
  for (auto& [h, t] : textures_) glDeleteTextures(1, &t->id);
  textures_.clear();
  texturesByPath_.clear();
  for (const auto& lit : programs_->lit) glDeleteProgram(lit.id);
  glDeleteProgram(programs_->sky);
  glDeleteProgram(programs_->depth);
  glDeleteProgram(programs_->present);
  programs_.reset();
  glDeleteTextures(1, &whiteTexture_);
  glDeleteFramebuffers(1, &fbo_);
  glDeleteTextures(1, &colorTex_);
  glDeleteRenderbuffers(1, &depthRb_);
  glDeleteFramebuffers(1, &shadowFbo_);
  glDeleteTextures(1, &shadowTex_);
  glDeleteVertexArrays(1, &emptyVao_);
  glDeleteBuffers(1, &instanceVbo_);
  glDeleteVertexArrays(1, &quadVao_);
  glDeleteBuffers(1, &quadVbo_);
  whiteTexture_ = fbo_ = colorTex_ = depthRb_ = shadowFbo_ = shadowTex_ = emptyVao_ = instanceVbo_ = 0;
  quadVao_ = quadVbo_ = 0;
  fboWidth_ = fboHeight_ = shadowSize_ = 0;
  quadVboCapacity_ = instanceCapacity_ = 0;
  std::fill(std::begin(primitives_), std::end(primitives_), 0);
  fontTexture_ = 0;
  ready_ = false;
}

// Creates the GL objects, registers the mesh under a fresh handle and lets UpdateMesh fill in the
// data. The returned pointer is borrowed: meshes_ owns the mesh.
Renderer::GpuMesh* Renderer::NewMesh(const MeshData& data, MeshHandle& handle) {
  auto m = std::make_unique<GpuMesh>();
  glGenVertexArrays(1, &m->vao);
  glGenBuffers(1, &m->vbo);
  glGenBuffers(1, &m->ebo);
  glBindVertexArray(m->vao);
  glBindBuffer(GL_ARRAY_BUFFER, m->vbo);
  SetVertexLayout();
  // The element buffer binding is part of the vertex array's state, so it must be made while the
  // array is bound. UpdateMesh and the draws then get it just by binding the array.
  glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, m->ebo);
  glBindVertexArray(0);
  handle = nextMesh_++;
  GpuMesh* raw = m.get();
  // The entry must be in the map before UpdateMesh runs, because that finds the mesh by its
  // handle.
  meshes_[handle] = std::move(m);
  UpdateMesh(handle, data);
  return raw;
}

// Returns 0, the handle for no mesh, while the renderer is not started; Submit then drops items
// that use it.
MeshHandle Renderer::CreateMesh(const MeshData& data) {
  if (!ready_) return 0;
  MeshHandle h = 0;
  NewMesh(data, h);
  return h;
}

// Replaces the whole mesh under the same handle, so draw items that name it need no change. An
// unknown handle is ignored.
void Renderer::UpdateMesh(MeshHandle handle, const MeshData& data) {
  auto it = meshes_.find(handle);
  if (it == meshes_.end()) return;
  GpuMesh& m = *it->second;
  // Binding the vertex array also brings back its element buffer, which the second upload below
  // writes to without binding it by name.
  glBindVertexArray(m.vao);
  glBindBuffer(GL_ARRAY_BUFFER, m.vbo);
  glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(data.vertices.size() * sizeof(Vertex)), data.vertices.data(),
               GL_STATIC_DRAW);
  glBufferData(GL_ELEMENT_ARRAY_BUFFER, static_cast<GLsizeiptr>(data.indices.size() * sizeof(std::uint32_t)),
               data.indices.data(), GL_STATIC_DRAW);
  glBindVertexArray(0);
  // A mesh without indices ends up with 0 here, and Render skips it.
  m.indexCount = static_cast<GLsizei>(data.indices.size());
  // Culling, level of detail and the shadow pass all work from these bounds, so they must change
  // together with the vertices.
  m.bounds = ComputeBounds(data);
}

void Renderer::DestroyMesh(MeshHandle handle) {
  auto it = meshes_.find(handle);
  if (it == meshes_.end()) return;
  // The built-in primitives are shared by everyone who asks for them, so a request to destroy one
  // is ignored.
  if (std::find(std::begin(primitives_), std::end(primitives_), handle) != std::end(primitives_)) return;
  glDeleteVertexArrays(1, &it->second->vao);
  glDeleteBuffers(1, &it->second->vbo);
  glDeleteBuffers(1, &it->second->ebo);
  // Items already queued for this mesh do no harm: Render looks handles up when it draws and skips
  // the ones it cannot find.
  meshes_.erase(it);
}

// The enum's value is the index into primitives_, as Init stored it.
MeshHandle Renderer::Primitive(PrimitiveMesh kind) const { return primitives_[static_cast<int>(kind)]; }

// Null for an unknown handle. The pointer leads into the mesh itself: UpdateMesh changes the
// values behind it, and DestroyMesh or Shutdown ends its life.
const MeshBounds* Renderer::Bounds(MeshHandle mesh) const {
  auto it = meshes_.find(mesh);
  return it != meshes_.end() ? &it->second->bounds : nullptr;
}

const Renderer::GpuMesh& Renderer::PickLod(const GpuMesh& mesh, float radiusPixels) const {
  if (mesh.lods[1] && radiusPixels < kLodPixels[1]) return *mesh.lods[1];
  if (mesh.lods[0] && radiusPixels < kLodPixels[0]) return *mesh.lods[0];
  return mesh;
}

// Each path is loaded once and later calls share the handle. Destroying that handle therefore
// affects everyone who loaded the same path.
TextureHandle Renderer::LoadTexture(const std::string& path) {
  if (auto it = texturesByPath_.find(path); it != texturesByPath_.end()) return it->second;
  TextureHandle h = 0;
  if (auto image = images_.Get(path)) h = CreateTexture(*image);
  texturesByPath_[path] = h;  // a failure stays 0 without a second error
  return h;
}

TextureHandle Renderer::CreateTexture(const RgbaImage& image, bool repeat) { return UploadTexture(image, repeat, false); }

namespace {

// Keeps every fourth byte, starting with byte 3, to match the single-channel format of coverage
// textures.
std::vector<std::uint8_t> AlphaOf(const RgbaImage& image) {
  std::vector<std::uint8_t> a(image.rgba.size() / 4);
  for (std::size_t i = 0; i < a.size(); ++i) a[i] = image.rgba[i * 4 + 3];
  return a;
}

}  // namespace

TextureHandle Renderer::UploadTexture(const RgbaImage& image, bool repeat, bool coverage) {
  // 0 is also the handle for plain white, so whatever uses a texture that could not be made is
  // drawn in its own colour.
  if (!ready_ || image.Empty()) return 0;
  // GL's first row is the bottom: flip so that v = 0 is the image's bottom, as meshes expect.
  std::vector<std::uint8_t> flipped(image.rgba.size());
  // Rows are copied in reverse: with a height of 3, row 0 of the result comes from row 2 of the
  // image.
  const std::size_t row = static_cast<std::size_t>(image.width) * 4;
  for (int y = 0; y < image.height; ++y)
    std::memcpy(flipped.data() + row * y, image.rgba.data() + row * (image.height - 1 - y), row);
  auto t = std::make_unique<GpuTexture>();
  t->width = image.width;
  t->height = image.height;
  glGenTextures(1, &t->id);
  glBindTexture(GL_TEXTURE_2D, t->id);
  // GL assumes rows padded to 4 bytes by default. A one-byte-a-texel row 5 texels wide takes 5
  // bytes, and GL would step 8 and read past the data.
  glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
  // A coverage texture (white with alpha: a font atlas) keeps one byte a texel and reads back as
  // (1, 1, 1, a): a quarter of the memory, which a software driver holds in RAM.
  auto upload = [coverage](int level, const RgbaImage& im) {
    // The temporary alpha bytes live until the end of the call, and glTexImage2D has copied them
    // by then.
    if (coverage)
      glTexImage2D(GL_TEXTURE_2D, level, GL_R8, im.width, im.height, 0, GL_RED, GL_UNSIGNED_BYTE, AlphaOf(im).data());
    else
      glTexImage2D(GL_TEXTURE_2D, level, GL_RGBA8, im.width, im.height, 0, GL_RGBA, GL_UNSIGNED_BYTE, im.rgba.data());
  };
  // The mip levels are made here rather than by glGenerateMipmap: a software driver builds those
  // with a blit shader it first has to compile, a seventh of a second of the game's start on
  // Mesa's llvmpipe (the font atlas is the first texture).
  RgbaImage level{image.width, image.height, std::move(flipped)};
  upload(0, level);
  // Goes on until both sides are 1, because a mipmapped filter needs the full chain: an 8 by 2
  // image needs levels of 4 by 1, 2 by 1 and 1 by 1. Stopping early would leave the texture
  // incomplete.
  for (int n = 1; level.width > 1 || level.height > 1; ++n) {
    level = HalfSize(level);
    upload(n, level);
  }
  if (coverage) {
    // White with the stored byte as alpha lets text go through the ordinary textured shader,
    // tinted by the instance colour.
    const GLint swizzle[] = {GL_ONE, GL_ONE, GL_ONE, GL_RED};
    glTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_SWIZZLE_RGBA, swizzle);
  }
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR_MIPMAP_LINEAR);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
  const GLint wrap = repeat ? GL_REPEAT : GL_CLAMP_TO_EDGE;
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, wrap);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, wrap);
  TextureHandle h = nextTexture_++;
  textures_[h] = std::move(t);
  return h;
}

TextureHandle Renderer::CreateRenderTarget(int width, int height) {
  if (!ready_ || width <= 0 || height <= 0) return 0;
  auto t = std::make_unique<GpuTexture>();
  t->width = width;
  t->height = height;
  glGenTextures(1, &t->id);
  glBindTexture(GL_TEXTURE_2D, t->id);
  glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, width, height, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
  RenderTarget rt;
  rt.width = width;
  rt.height = height;
  glGenFramebuffers(1, &rt.fbo);
  glGenRenderbuffers(1, &rt.depth);
  glBindRenderbuffer(GL_RENDERBUFFER, rt.depth);
  glRenderbufferStorage(GL_RENDERBUFFER, GL_DEPTH24_STENCIL8, width, height);
  glBindFramebuffer(GL_FRAMEBUFFER, rt.fbo);
  glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, t->id, 0);
  glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_STENCIL_ATTACHMENT, GL_RENDERBUFFER, rt.depth);
  const bool complete = glCheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
  glBindFramebuffer(GL_FRAMEBUFFER, 0);
  if (!complete) {
    Log::Error("Render target " + std::to_string(width) + "x" + std::to_string(height) + " is incomplete");
    glDeleteFramebuffers(1, &rt.fbo);
    glDeleteRenderbuffers(1, &rt.depth);
    glDeleteTextures(1, &t->id);
    return 0;
  }
  TextureHandle h = nextTexture_++;
  textures_[h] = std::move(t);
  renderTargets_[h] = rt;
  return h;
}

void Renderer::DestroyRenderTarget(TextureHandle handle) {
  auto it = renderTargets_.find(handle);
  if (it == renderTargets_.end()) return;
  glDeleteFramebuffers(1, &it->second.fbo);
  glDeleteRenderbuffers(1, &it->second.depth);
  renderTargets_.erase(it);
  DestroyTexture(handle);
}

void Renderer::DestroyTexture(TextureHandle handle) {
  if (renderTargets_.count(handle)) return DestroyRenderTarget(handle);
  auto it = textures_.find(handle);
  if (it == textures_.end() || handle == fontTexture_) return;
  glDeleteTextures(1, &it->second->id);
  textures_.erase(it);
  std::erase_if(texturesByPath_, [&](const auto& kv) { return kv.second == handle; });
}

// An unknown handle reports 1 by 1, the size of the white texture that GlTexture gives for it.
glm::ivec2 Renderer::TextureSize(TextureHandle handle) const {
  auto it = textures_.find(handle);
  return it != textures_.end() ? glm::ivec2(it->second->width, it->second->height) : glm::ivec2(1, 1);
}

unsigned int Renderer::GlTexture(TextureHandle handle) const {
  auto it = textures_.find(handle);
  return it != textures_.end() ? it->second->id : whiteTexture_;
}

// Only records the settings. Targets and the shadow map follow when the next Render calls
// EnsureTargets.
void Renderer::SetQuality(int level) {
  qualityLevel_ = std::clamp(level, 0, 2);
  quality_ = QualityForLevel(qualityLevel_);
}

// ---------------------------------------------------------------------------------------------
// The frame
// ---------------------------------------------------------------------------------------------
void Renderer::BeginFrame(int width, int height) {
  width_ = std::max(1, width);
  height_ = std::max(1, height);
  items_.clear();
  sprites_.clear();
  textCount_ = 0;  // the texts stay, so their strings keep their storage for the next frame's
  stats_ = {};
}

// The item is copied, so the caller may change or drop its own afterwards. Items without a mesh
// are left out here.
void Renderer::Submit(const DrawItem& item) {
  if (item.mesh) items_.push_back(item);
}

void Renderer::Submit(const SpriteItem& sprite) { sprites_.push_back(sprite); }

void Renderer::Submit(const TextItem& text) {
  if (text.text.empty()) return;
  if (textCount_ < texts_.size()) texts_[textCount_] = text;
  else texts_.push_back(text);
  ++textCount_;
}

glm::mat4 Renderer::Projection(const CameraParams& c, float aspect) const {
  // The far plane is capped by the quality level but kept beyond the near plane, or the projection
  // would be degenerate. With near 0.3 and far 1000 at medium quality it becomes 300.
  const float farPlane = std::max(c.nearPlane + 0.01f, std::min(c.farPlane, quality_.drawDistance));
  if (c.orthographic) {
    const float h = c.orthographicSize;
    return glm::ortho(-h * aspect, h * aspect, -h, h, c.nearPlane, farPlane);
  }
  return glm::perspective(glm::radians(c.fieldOfView), aspect, c.nearPlane, farPlane);
}

// Allocates only when something changed. A width of 0 means the window is drawn to directly, and
// then any existing offscreen target is left as it is. The shadow map is made the first time a
// level asks for it and is kept when the level drops again.
void Renderer::EnsureTargets(int width, int height) {
  if (width > 0 && (width != fboWidth_ || height != fboHeight_)) {
    if (!fbo_) {
      glGenFramebuffers(1, &fbo_);
      glGenTextures(1, &colorTex_);
      glGenRenderbuffers(1, &depthRb_);
    }
    glBindTexture(GL_TEXTURE_2D, colorTex_);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, width, height, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
    // The texture has a single level, so the default mipmapped filter would leave it incomplete;
    // linear also smooths the stretch to the window.
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glBindRenderbuffer(GL_RENDERBUFFER, depthRb_);
    // Holds a stencil along with the depth, to go with clears that wipe both at once.
    glRenderbufferStorage(GL_RENDERBUFFER, GL_DEPTH24_STENCIL8, width, height);
    glBindFramebuffer(GL_FRAMEBUFFER, fbo_);
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, colorTex_, 0);
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_STENCIL_ATTACHMENT, GL_RENDERBUFFER, depthRb_);
    if (glCheckFramebufferStatus(GL_FRAMEBUFFER) != GL_FRAMEBUFFER_COMPLETE)
      Log::Error("Offscreen render target is incomplete");
    fboWidth_ = width;
    fboHeight_ = height;
  }
  if (quality_.shadows && shadowSize_ != kShadowMapSize) {
    if (!shadowFbo_) {
      glGenFramebuffers(1, &shadowFbo_);
      glGenTextures(1, &shadowTex_);
    }
    glBindTexture(GL_TEXTURE_2D, shadowTex_);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_DEPTH_COMPONENT24, kShadowMapSize, kShadowMapSize, 0, GL_DEPTH_COMPONENT,
                 GL_FLOAT, nullptr);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    // Makes a lookup return the result of comparing depths instead of the depth itself, which is
    // what sampler2DShadow in the lit shader requires. Together with the linear filter it gives
    // soft steps between lit and shadowed.
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_COMPARE_MODE, GL_COMPARE_REF_TO_TEXTURE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_COMPARE_FUNC, GL_LEQUAL);
    glBindFramebuffer(GL_FRAMEBUFFER, shadowFbo_);
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_TEXTURE_2D, shadowTex_, 0);
    // There is no colour attachment, so drawing and reading colour must be off or GL 3.3 calls the
    // framebuffer incomplete. The setting belongs to this framebuffer and does not touch the
    // others.
    glDrawBuffer(GL_NONE);
    glReadBuffer(GL_NONE);
    if (glCheckFramebufferStatus(GL_FRAMEBUFFER) != GL_FRAMEBUFFER_COMPLETE) Log::Error("Shadow map is incomplete");
    shadowSize_ = kShadowMapSize;
  }
}

// Builds the light's view-projection: an orthographic box around the stretch in front of the
// camera. Render uses the same matrix to cull casters, to draw the map and to look it up, so the
// three always agree.
glm::mat4 Renderer::ShadowMatrix(const CameraParams& camera) const {
  // The inverse of the view matrix is the camera's pose: column 3 is its position, and column 2
  // points backwards because a GL camera looks along -Z.
  const glm::mat4 invView = glm::inverse(camera.view);
  const glm::vec3 camPos(invView[3]);
  const glm::vec3 forward = -glm::vec3(invView[2]);
  const float reach = std::min(kShadowDistance, quality_.drawDistance);
  // Half the reach with 15 % to spare. At a reach of 60 the radius is 34.5 around a point 30 m
  // ahead, so 1024 texels span 69 m, about 7 cm each. The size does not depend on the view
  // direction, which the snapping below needs.
  const float radius = reach * 0.5f * 1.15f;
  const glm::vec3 center = camPos + forward * (reach * 0.5f);
  const glm::vec3 dir = glm::normalize(env_.light.direction);
  // For a light that shines almost straight up or down, the Y axis would be parallel to the view
  // direction and lookAt could not build its axes.
  const glm::vec3 up = std::fabs(dir.y) > 0.99f ? glm::vec3(0, 0, 1) : glm::vec3(0, 1, 0);
  // The eye sits two radii back along the light and the far plane is four radii away, so casters
  // up to two radii from the centre towards the light still reach the map.
  const glm::mat4 lightView = glm::lookAt(center - dir * radius * 2.0f, center, up);
  glm::mat4 lightProj = glm::ortho(-radius, radius, -radius, radius, 0.0f, radius * 4.0f);
  // Snap to whole texels so shadow edges don't crawl while the camera moves.
  const glm::vec4 origin = lightProj * lightView * glm::vec4(0, 0, 0, 1);
  // Clip space runs from -1 to 1 over the map, so half its size converts to texels. If the world
  // origin lands on texel 100.3, the correction is -0.3 texels, or -0.3 * 2 / 1024 in clip space.
  // The world then moves across the map in whole texels only.
  const glm::vec2 texel = glm::vec2(origin) * (kShadowMapSize * 0.5f);
  const glm::vec2 snap = (glm::round(texel) - texel) * (2.0f / kShadowMapSize);
  // An orthographic projection leaves w at 1, so adding to the translation column shifts every
  // point by exactly this much.
  lightProj[3][0] += snap.x;
  lightProj[3][1] += snap.y;
  return lightProj * lightView;
}

// One instance of `item` at the end of this camera's instance list.
void Renderer::PushInstance(const DrawItem& item) {
  const glm::mat3 n = glm::inverseTranspose(glm::mat3(item.model));
  instances_.push_back({item.model,
                        {n[0], n[1], n[2]},
                        item.material.color,
                        {item.material.tiling.x, item.material.tiling.y, item.material.unlit ? 1.0f : 0.0f, 0.0f}});
}

void Renderer::BuildBatches(const std::vector<Visible>& visible, std::vector<Batch>& out) {
  for (const Visible& v : visible) {
    const DrawItem& item = *v.item;
    PushInstance(item);
    if (!out.empty() && out.back().mesh == v.mesh && out.back().texture == item.material.texture &&
        out.back().firstInstance + out.back().instances + 1 == static_cast<int>(instances_.size())) {
      ++out.back().instances;
    } else {
      Batch b;
      b.mesh = v.mesh;
      b.texture = item.material.texture;
      b.firstInstance = static_cast<int>(instances_.size()) - 1;
      b.instances = 1;
      b.nearest = v.distance;
      out.push_back(b);
    }
  }
}

// Grows to at least double and never below 256 instances: when 300 are needed after 256, room for
// 512 is made. The capacity is not reduced from frame to frame, which avoids a new size for each
// small change.
void Renderer::UploadInstances() {
  glBindBuffer(GL_ARRAY_BUFFER, instanceVbo_);
  const std::size_t bytes = instances_.size() * sizeof(Instance);
  if (bytes > instanceCapacity_ || instanceCapacity_ == 0)
    instanceCapacity_ = std::max({bytes, instanceCapacity_ * 2, sizeof(Instance) * 256});
  // A fresh store each time, so the driver need not wait for last frame's draws.
  glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(instanceCapacity_), nullptr, GL_STREAM_DRAW);
  if (bytes) glBufferSubData(GL_ARRAY_BUFFER, 0, static_cast<GLsizeiptr>(bytes), instances_.data());
}

// OpenGL 3.3 cannot start an instanced draw at a given instance, so the start goes into the
// attribute pointers: instance 5 at 132 bytes each begins at byte 660. Leaves the vertex array
// bound for the draw call that follows.
void Renderer::PointInstances(unsigned int vao, int firstInstance) {
  glBindVertexArray(vao);
  glBindBuffer(GL_ARRAY_BUFFER, instanceVbo_);
  const std::size_t base = static_cast<std::size_t>(firstInstance) * sizeof(Instance);
  auto at = [&](std::size_t offset) { return reinterpret_cast<void*>(base + offset); };
  const GLsizei stride = sizeof(Instance);
  // A mat4 attribute takes four consecutive locations, one for each column.
  for (GLuint c = 0; c < 4; ++c)
    glVertexAttribPointer(3 + c, 4, GL_FLOAT, GL_FALSE, stride, at(offsetof(Instance, model) + c * sizeof(glm::vec4)));
  for (GLuint c = 0; c < 3; ++c)
    glVertexAttribPointer(7 + c, 3, GL_FLOAT, GL_FALSE, stride, at(offsetof(Instance, normal) + c * sizeof(glm::vec3)));
  glVertexAttribPointer(10, 4, GL_FLOAT, GL_FALSE, stride, at(offsetof(Instance, color)));
  glVertexAttribPointer(11, 4, GL_FLOAT, GL_FALSE, stride, at(offsetof(Instance, params)));
}

// Sets up the geometry only. The caller has chosen the program, the texture and the culling
// beforehand, so the shadow pass and the main passes can share it.
void Renderer::DrawBatch(const Batch& b) {
  if (b.mesh) {
    PointInstances(b.mesh->vao, b.firstInstance);
    glDrawElementsInstanced(GL_TRIANGLES, b.mesh->indexCount, GL_UNSIGNED_INT, nullptr, b.instances);
  } else {
    PointInstances(quadVao_, b.firstInstance);
    // With a single instance, the per-instance attributes keep the same values for every vertex of
    // the run.
    glDrawArraysInstanced(GL_TRIANGLES, b.firstVertex, b.vertexCount, 1);
  }
  ++stats_.drawCalls;
}

// ---------------------------------------------------------------------------------------------
// The passes of a frame: per camera cull, shadow, clear, opaque, sky and blended; then present.
// ---------------------------------------------------------------------------------------------

void Renderer::Render(const std::vector<CameraParams>& cameras) {
  if (!ready_) return;
  const int tw = std::max(1, static_cast<int>(std::lround(width_ * quality_.renderScale)));
  const int th = std::max(1, static_cast<int>(std::lround(height_ * quality_.renderScale)));
  // At full scale the window's own buffer is the target: stretching costs a full-screen pass.
  const bool direct = tw == width_ && th == height_;
  EnsureTargets(direct ? 0 : tw, direct ? 0 : th);
  const GLuint target = direct ? 0 : fbo_;
  stats_.targetSize = {tw, th};

  FrameLists& f = *lists_;
  f.order.clear();
  for (const auto& c : cameras)
    if (c.active) f.order.push_back(&c);
  // Sorts here break ties by the input's own order, as a stable sort would, without its buffer.
  std::sort(f.order.begin(), f.order.end(), [](const CameraParams* a, const CameraParams* b) {
    return a->depth != b->depth ? a->depth < b->depth : a < b;  // pointers into one vector
  });

  // Cameras that draw into a texture go first: the interface shows their pictures this frame.
  for (const CameraParams* cam : f.order) {
    if (!cam->target) continue;
    auto it = renderTargets_.find(cam->target);
    if (it == renderTargets_.end()) continue;
    const RenderTarget& rt = it->second;
    BeginTarget(rt.fbo, rt.width, rt.height, cam);
    DrawCamera(*cam, rt.fbo, rt.width, rt.height);
  }

  const CameraParams* first = nullptr;
  for (const CameraParams* cam : f.order)
    if (!cam->target) {
      first = cam;
      break;
    }
  BeginTarget(target, tw, th, first);
  for (const CameraParams* cam : f.order)
    if (!cam->target) DrawCamera(*cam, target, tw, th);
  PresentPass(direct);
}

// Binds `fbo` whole and clears it to black, unless `first`, the first camera drawn into it, paints
// every pixel itself: on a software rasteriser a clear is a pass over the whole target.
void Renderer::BeginTarget(unsigned int fbo, int width, int height, const CameraParams* first) {
  glBindFramebuffer(GL_FRAMEBUFFER, fbo);
  glViewport(0, 0, width, height);
  glDisable(GL_SCISSOR_TEST);
  glDepthMask(GL_TRUE);
  glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
  glStencilMask(0xFF);
  const bool firstPaintsAll = first && CoversTarget(*first) &&
                              (first->clear == CameraParams::Clear::Sky || first->clear == CameraParams::Clear::SolidColor);
  if (!firstPaintsAll) {
    glClearColor(0, 0, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT | kDepthClear);
  }
}

bool Renderer::MakeView(const CameraParams& cam, unsigned int fbo, int tw, int th, View& v) const {
  const glm::vec4 r = glm::clamp(cam.viewport, glm::vec4(0.0f), glm::vec4(1.0f));
  v.cam = &cam;
  v.fbo = fbo;
  v.x0 = static_cast<int>(std::lround(r.x * tw));
  v.y0 = static_cast<int>(std::lround(r.y * th));
  v.width = static_cast<int>(std::lround(std::min(1.0f, r.x + r.z) * tw)) - v.x0;
  v.height = static_cast<int>(std::lround(std::min(1.0f, r.y + r.w) * th)) - v.y0;
  if (v.width <= 0 || v.height <= 0) return false;
  v.proj = Projection(cam, static_cast<float>(v.width) / static_cast<float>(v.height));
  v.viewProj = v.proj * cam.view;
  const glm::mat4 invView = glm::inverse(cam.view);
  v.position = glm::vec3(invView[3]);
  v.right = glm::vec3(invView[0]);
  v.up = glm::vec3(invView[1]);
  v.planes = FrustumPlanes(v.viewProj);
  // Pixels per metre at one metre's distance, for the level-of-detail choice.
  v.pixelScale = cam.orthographic ? v.height / (2.0f * cam.orthographicSize)
                                  : v.height / (2.0f * std::tan(glm::radians(cam.fieldOfView) * 0.5f));
  v.shadows = quality_.shadows && cam.shadows && env_.light.enabled;
  if (v.shadows) v.lightViewProj = ShadowMatrix(cam);
  v.sky = cam.clear == CameraParams::Clear::Sky ? SkyRows(cam, v.proj) : SkyGrid{};
  return true;
}

void Renderer::DrawCamera(const CameraParams& cam, unsigned int fbo, int tw, int th) {
  View v;
  if (!MakeView(cam, fbo, tw, th, v)) return;
  ++stats_.cameras;
  BuildLists(v);
  if (v.shadows) ShadowPass(v);
  ClearPass(v);
  LitState lit;
  lit.shadowed = v.shadows;
  OpaquePass(v, lit);
  if (cam.clear == CameraParams::Clear::Sky) {
    SkyPass(v);
    lit.program = 0;
  }
  BlendedPass(v, lit);
  glDisable(GL_SCISSOR_TEST);
}

// What `planes` hold of the items on the view's layers, each with its level of detail. The main
// pass (`shadowCasters` false) also drops what lies beyond the draw distance, counts what it drops
// and splits blended items out; the shadow pass takes opaque shadow casters only.
void Renderer::Cull(const View& v, const std::array<glm::vec4, 6>& planes, bool shadowCasters,
                    std::vector<Visible>& opaque, std::vector<Visible>* blended) {
  opaque.clear();
  if (blended) blended->clear();
  for (const DrawItem& item : items_) {
    if (!(item.layer & v.cam->cullingMask)) continue;
    const bool translucent = item.material.color.a < 1.0f;
    if (shadowCasters && (!item.castShadows || translucent)) continue;
    auto it = meshes_.find(item.mesh);
    if (it == meshes_.end() || it->second->indexCount == 0) continue;
    const GpuMesh& m = *it->second;
    const glm::vec3 c(item.model * glm::vec4(m.bounds.center, 1.0f));
    const float radius = m.bounds.radius * MaxScale(item.model);
    const float distance = glm::distance(c, v.position);
    if (!SphereInside(planes, c, radius) || (!shadowCasters && distance - radius > quality_.drawDistance)) {
      if (!shadowCasters) ++stats_.culled;
      continue;
    }
    const GpuMesh& lod = PickLod(m, v.RadiusPixels(radius, distance));
    (translucent && blended ? *blended : opaque).push_back({&item, &lod, distance});
  }
}

// This camera's lists, batches, world quads and instance buffer, before any of its passes draws.
void Renderer::BuildLists(const View& v) {
  FrameLists& f = *lists_;
  Cull(v, v.planes, false, f.opaque, &f.blended);
  // Grouped by texture and mesh for instancing; near to far inside a group so that the depth
  // test rejects hidden pixels before they are shaded.
  std::sort(f.opaque.begin(), f.opaque.end(), [](const Visible& a, const Visible& b) {
    if (a.item->material.texture != b.item->material.texture) return a.item->material.texture < b.item->material.texture;
    if (a.mesh != b.mesh) return a.mesh < b.mesh;
    return a.distance < b.distance;
  });
  f.casters.clear();
  if (v.shadows) {
    Cull(v, FrustumPlanes(v.lightViewProj), true, f.casters, nullptr);
    std::sort(f.casters.begin(), f.casters.end(), [](const Visible& a, const Visible& b) { return a.mesh < b.mesh; });
  }

  instances_.clear();
  f.opaqueBatches.clear();
  f.casterBatches.clear();
  f.blendedOrder.clear();
  BuildBatches(f.opaque, f.opaqueBatches);
  // Near groups first: what they cover is then rejected by the depth test before shading. A
  // ground plane, measured from its centre, comes late and is shaded only where it shows.
  std::sort(f.opaqueBatches.begin(), f.opaqueBatches.end(), [](const Batch& a, const Batch& b) {
    return a.nearest != b.nearest ? a.nearest < b.nearest : a.firstInstance < b.firstInstance;
  });
  BuildBatches(f.casters, f.casterBatches);
  stats_.shadowCasters += static_cast<int>(f.casters.size());
  for (const Visible& vis : f.blended) {
    PushInstance(*vis.item);
    Batch b;
    b.mesh = vis.mesh;
    b.texture = vis.item->material.texture;
    b.firstInstance = static_cast<int>(instances_.size()) - 1;
    b.instances = 1;
    b.nearest = vis.distance;
    f.blendedOrder.push_back({vis.distance, b});
  }
  stats_.drawn += static_cast<int>(f.opaque.size() + f.blended.size());
  BuildQuads(v);
  std::sort(f.blendedOrder.begin(), f.blendedOrder.end(), [](const auto& a, const auto& b) {
    return a.first != b.first ? a.first > b.first : a.second.firstInstance < b.second.firstInstance;
  });

  UploadInstances();
  if (!quadVertices_.empty()) {
    glBindBuffer(GL_ARRAY_BUFFER, quadVbo_);
    const std::size_t bytes = quadVertices_.size() * sizeof(Vertex);
    if (bytes > quadVboCapacity_) quadVboCapacity_ = std::max(bytes, quadVboCapacity_ * 2);
    glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(quadVboCapacity_), nullptr, GL_STREAM_DRAW);
    glBufferSubData(GL_ARRAY_BUFFER, 0, static_cast<GLsizeiptr>(bytes), quadVertices_.data());
  }
}

// Sprites and text become world-space quads in one buffer; each is one blended batch.
void Renderer::BuildQuads(const View& v) {
  FrameLists& f = *lists_;
  quadVertices_.clear();
  auto addQuad = [&](glm::vec3 a, glm::vec3 b, glm::vec3 c, glm::vec3 d, glm::vec2 uv0, glm::vec2 uv1) {
    // a bottom-left, b bottom-right, c top-right, d top-left
    const glm::vec3 n(0, 0, 1);
    quadVertices_.insert(quadVertices_.end(), {Vertex{a, n, {uv0.x, uv0.y}}, Vertex{b, n, {uv1.x, uv0.y}},
                                               Vertex{c, n, {uv1.x, uv1.y}}, Vertex{a, n, {uv0.x, uv0.y}},
                                               Vertex{c, n, {uv1.x, uv1.y}}, Vertex{d, n, {uv0.x, uv1.y}}});
  };
  auto addQuadBatch = [&](GLint first, glm::vec4 color, TextureHandle texture, float distance) {
    instances_.push_back({glm::mat4(1.0f), {glm::vec3(1, 0, 0), glm::vec3(0, 1, 0), glm::vec3(0, 0, 1)}, color, {1, 1, 1, 0}});
    Batch b;
    b.texture = texture;
    b.firstInstance = static_cast<int>(instances_.size()) - 1;
    b.instances = 1;
    b.firstVertex = first;
    b.vertexCount = static_cast<GLsizei>(quadVertices_.size()) - first;
    b.cull = false;  // sprites and text read from both sides
    f.blendedOrder.push_back({distance, b});
    ++stats_.drawn;
  };
  const CameraParams& cam = *v.cam;
  for (const SpriteItem& s : sprites_) {
    if (!(s.layer & cam.cullingMask) || s.color.a <= 0.0f) continue;
    const glm::vec3 center(s.model[3]);
    glm::vec3 right, up;
    if (s.billboard) {
      right = v.right * glm::length(glm::vec3(s.model[0])) * 0.5f;
      up = v.up * glm::length(glm::vec3(s.model[1])) * 0.5f;
    } else {
      right = glm::vec3(s.model[0]) * 0.5f;
      up = glm::vec3(s.model[1]) * 0.5f;
    }
    const float radius = glm::length(right) + glm::length(up);
    const float distance = glm::distance(center, v.position);
    if (!SphereInside(v.planes, center, radius) || distance - radius > quality_.drawDistance) {
      ++stats_.culled;
      continue;
    }
    const auto first = static_cast<GLint>(quadVertices_.size());
    addQuad(center - right - up, center + right - up, center + right + up, center - right + up,
            {s.uvRect.x, s.uvRect.y}, {s.uvRect.z, s.uvRect.w});
    addQuadBatch(first, s.color, s.texture, distance);
  }
  for (std::size_t i = 0; i < textCount_; ++i) {
    const TextItem& t = texts_[i];
    if (!(t.layer & cam.cullingMask) || t.color.a <= 0.0f || !font_.IsBuilt()) continue;
    const glm::vec3 center(t.model[3]);
    const float distance = glm::distance(center, v.position);
    if (distance > quality_.drawDistance) {
      ++stats_.culled;
      continue;
    }
    const auto first = static_cast<GLint>(quadVertices_.size());
    font_.Layout(t.text, t.lineHeight, t.align, f.glyphs);
    for (const GlyphQuad& g : f.glyphs) {
      auto at = [&](float x, float y) { return glm::vec3(t.model * glm::vec4(x, y, 0.0f, 1.0f)); };
      addQuad(at(g.p0.x, g.p0.y), at(g.p1.x, g.p0.y), at(g.p1.x, g.p1.y), at(g.p0.x, g.p1.y), g.uv0, g.uv1);
    }
    if (static_cast<GLint>(quadVertices_.size()) > first) addQuadBatch(first, t.color, fontTexture_, distance);
  }
}

// Depth from the light over the stretch in front of the camera.
void Renderer::ShadowPass(const View& v) {
  glBindFramebuffer(GL_FRAMEBUFFER, shadowFbo_);
  glViewport(0, 0, shadowSize_, shadowSize_);
  glDisable(GL_SCISSOR_TEST);
  glDepthMask(GL_TRUE);
  glClear(GL_DEPTH_BUFFER_BIT);
  glEnable(GL_DEPTH_TEST);
  glDepthFunc(GL_LESS);
  glDisable(GL_CULL_FACE);  // thin and open meshes cast too
  glEnable(GL_POLYGON_OFFSET_FILL);
  glPolygonOffset(2.0f, 4.0f);
  glUseProgram(programs_->depth);
  glUniformMatrix4fv(programs_->depthLightViewProj, 1, GL_FALSE, glm::value_ptr(v.lightViewProj));
  for (const Batch& b : lists_->casterBatches) DrawBatch(b);
  glDisable(GL_POLYGON_OFFSET_FILL);
}

// The camera's viewport, cleared as its clear flags say.
void Renderer::ClearPass(const View& v) {
  const CameraParams& cam = *v.cam;
  glBindFramebuffer(GL_FRAMEBUFFER, v.fbo);
  glViewport(v.x0, v.y0, v.width, v.height);
  glScissor(v.x0, v.y0, v.width, v.height);
  glEnable(GL_SCISSOR_TEST);
  glDepthMask(GL_TRUE);
  switch (cam.clear) {
    case CameraParams::Clear::Sky:  // the sky is drawn after the opaque pass, where nothing else is
      if (v.sky.firstRow > 0) {
        // Rows below the horizon are left out of the sky: the horizon colour fills in behind.
        const glm::vec3 h = SkyFor(cam, env_).horizon;
        glClearColor(h.r, h.g, h.b, 1.0f);
        glClear(GL_COLOR_BUFFER_BIT | kDepthClear);
      } else {
        glClear(kDepthClear);
      }
      break;
    case CameraParams::Clear::DepthOnly:
      glClear(kDepthClear);
      break;
    case CameraParams::Clear::SolidColor:
      glClearColor(cam.clearColor.r, cam.clearColor.g, cam.clearColor.b, cam.clearColor.a);
      glClear(GL_COLOR_BUFFER_BIT | kDepthClear);
      break;
    case CameraParams::Clear::Nothing:
      break;
  }
}

// The lit programs' camera, light and fog uniforms, then the program for a texture, switched only
// when it changes.
void Renderer::UseLit(LitState& s, TextureHandle texture) {
  const GLuint want = programs_->lit[(texture != 0 ? 1 : 0) + (s.shadowed ? 2 : 0)].id;
  if (want != s.program) glUseProgram(s.program = want);
  if (texture != 0 && texture != s.bound) glBindTexture(GL_TEXTURE_2D, GlTexture(s.bound = texture));
}

void Renderer::OpaquePass(const View& v, LitState& s) {
  const glm::vec3 lightDir = glm::normalize(env_.light.direction);
  const glm::vec3 lightColor = env_.light.enabled ? env_.light.color * env_.light.intensity : glm::vec3(0.0f);
  for (const Programs::Lit& lit : programs_->lit) {
    glUseProgram(lit.id);
    glUniformMatrix4fv(lit.viewProj, 1, GL_FALSE, glm::value_ptr(v.viewProj));
    glUniform3fv(lit.lightDir, 1, glm::value_ptr(lightDir));
    glUniform3fv(lit.lightColor, 1, glm::value_ptr(lightColor));
    glUniform3fv(lit.ambient, 1, glm::value_ptr(env_.ambient));
    glUniform3fv(lit.cameraPos, 1, glm::value_ptr(v.position));
    glUniform1i(lit.fog, env_.fog.enabled ? 1 : 0);
    glUniform3fv(lit.fogColor, 1, glm::value_ptr(env_.fog.color));
    glUniform2f(lit.fogRange, env_.fog.start, env_.fog.end);
    glUniformMatrix4fv(lit.lightViewProj, 1, GL_FALSE, glm::value_ptr(v.lightViewProj));
  }
  glActiveTexture(GL_TEXTURE1);
  glBindTexture(GL_TEXTURE_2D, v.shadows ? shadowTex_ : 0);
  glActiveTexture(GL_TEXTURE0);
  s.program = 0;  // the loop above left the last one bound
  glEnable(GL_DEPTH_TEST);
  glDepthFunc(GL_LEQUAL);
  glDisable(GL_BLEND);
  glEnable(GL_CULL_FACE);
  glCullFace(GL_BACK);
  glFrontFace(GL_CCW);
  for (const Batch& b : lists_->opaqueBatches) {
    UseLit(s, b.texture);
    DrawBatch(b);
    stats_.triangles += static_cast<long>(b.mesh->indexCount / 3) * b.instances;
  }
}

void Renderer::SkyPass(const View& v) { DrawSky(*v.cam, v.proj, v.sky); }

// Back to front, blended over what is drawn, writing no depth.
void Renderer::BlendedPass(const View&, LitState& s) {
  const auto& order = lists_->blendedOrder;
  if (order.empty()) return;
  glEnable(GL_DEPTH_TEST);
  glEnable(GL_BLEND);
  glBlendFuncSeparate(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
  glDepthMask(GL_FALSE);
  s.shadowed = false;  // blended things take no shadow
  for (const auto& [distance, b] : order) {
    if (b.cull) glEnable(GL_CULL_FACE);
    else glDisable(GL_CULL_FACE);
    UseLit(s, b.texture);
    DrawBatch(b);
  }
  glDepthMask(GL_TRUE);
  glDisable(GL_BLEND);
}

// Below full render scale, the offscreen picture stretched over the window.
void Renderer::PresentPass(bool direct) {
  glBindFramebuffer(GL_FRAMEBUFFER, 0);
  glViewport(0, 0, width_, height_);
  if (direct) {
    glBindVertexArray(0);
    glUseProgram(0);
    return;
  }
  glDisable(GL_DEPTH_TEST);
  glDisable(GL_BLEND);
  glDisable(GL_CULL_FACE);
  glDisable(GL_SCISSOR_TEST);
  glUseProgram(programs_->present);
  glActiveTexture(GL_TEXTURE0);
  glBindTexture(GL_TEXTURE_2D, colorTex_);
  glBindVertexArray(emptyVao_);
  glDrawArrays(GL_TRIANGLES, 0, 3);
  ++stats_.drawCalls;
  glBindVertexArray(0);
  glUseProgram(0);
}

Renderer::SkyGrid Renderer::SkyRows(const CameraParams& camera, const glm::mat4& proj) const {
  // Rows are denser than columns: the gradient runs mostly up the screen.
  SkyGrid grid;
  if (qualityLevel_ >= 2) return grid;
  // Below high quality the rows whose view rays all point below the horizon are left to the
  // ground: on a software rasteriser every sky pixel costs about as much as a lit one, hidden
  // or not. The rows kept are one run, so a tilted or upside-down view keeps what it needs.
  const glm::mat4 inv = glm::inverse(proj * glm::mat4(glm::mat3(camera.view)));
  // These start out crossed; if no row sees the sky they stay so, and first > last marks that case
  // below.
  int first = grid.rows, last = -1;
  for (int row = 0; row < grid.rows; ++row) {
    bool above = false;
    // A row lies between two lines of grid vertices, so both edges are checked: a row counts as
    // soon as one of its corners looks at or above the horizon.
    for (int edge = row; edge <= row + 1 && !above; ++edge)
      for (int c = 0; c <= grid.columns && !above; ++c) {
        const glm::vec2 p = glm::vec2(c, edge) / glm::vec2(grid.columns, grid.rows) * 2.0f - 1.0f;
        const glm::vec4 a = inv * glm::vec4(p, -1.0f, 1.0f), b = inv * glm::vec4(p, 1.0f, 1.0f);
        // The ray runs from the near to the far plane through the grid point; its Y tells which
        // side of the horizon it points to.
        above = glm::normalize(glm::vec3(b) / b.w - glm::vec3(a) / a.w).y >= 0.0f;
      }
    if (above) {
      first = std::min(first, row);
      last = row;
    }
  }
  // One row of margin below the horizon; nothing above it: one row, so the draw stays valid.
  grid.firstRow = first > last ? grid.rows - 1 : std::max(0, first - 1);
  // If row 9 of 16 is the first to see the sky, drawing starts at row 8. With no sky in view, both
  // ends are row 15.
  grid.lastRow = first > last ? grid.rows - 1 : last;
  return grid;
}

// Expects the opaque pass to be finished and the target, viewport and scissor to be set. It leaves
// its own program in use, which the caller has to allow for.
void Renderer::DrawSky(const CameraParams& camera, const glm::mat4& proj, const SkyGrid& grid) {
  const SkyGradient& sky = SkyFor(camera, env_);
  // Rotation only: the sky is infinitely far away.
  const glm::mat4 view = glm::mat4(glm::mat3(camera.view));
  const glm::mat4 inv = glm::inverse(proj * view);
  const Programs& p = *programs_;
  // At the far plane, after the opaque pass: only pixels nothing else covered pay for the sky.
  glEnable(GL_DEPTH_TEST);
  // The sky's vertices have depth 1, the same as a cleared buffer, so a strict GL_LESS would
  // reject all of it.
  glDepthFunc(GL_LEQUAL);
  glDepthMask(GL_FALSE);
  glDisable(GL_BLEND);
  glDisable(GL_CULL_FACE);
  glUseProgram(p.sky);
  glUniformMatrix4fv(p.s.invViewProj, 1, GL_FALSE, glm::value_ptr(inv));
  glUniform3fv(p.s.top, 1, glm::value_ptr(sky.top));
  glUniform3fv(p.s.horizon, 1, glm::value_ptr(sky.horizon));
  glUniform3fv(p.s.bottom, 1, glm::value_ptr(sky.bottom));
  // Kept above zero because pow(0, 0) is undefined in GLSL, and that is just what a ray along the
  // horizon would ask for.
  glUniform1f(p.s.exponent, std::max(0.01f, sky.exponent));
  glUniform2i(p.s.grid, grid.columns, grid.rows);
  glBindVertexArray(emptyVao_);
  // gl_VertexID counts from the first vertex given here, so skipping rows leaves the others where
  // they belong. With 8 columns, starting at row 5 means vertex 5 * 8 * 6 = 240.
  glDrawArrays(GL_TRIANGLES, grid.firstRow * grid.columns * 6, (grid.lastRow - grid.firstRow + 1) * grid.columns * 6);
  ++stats_.drawCalls;
  // Restores what the passes after the sky expect: depth writes and culling on.
  glDepthMask(GL_TRUE);
  glEnable(GL_CULL_FACE);
}

// Hands the queued commands to the driver without waiting for them to finish.
void Renderer::Flush() { glFlush(); }

// Reads the window's back buffer, so it belongs after Render and before the buffers are swapped.
// It waits until the drawing is done.
RgbaImage Renderer::ReadPixels() const {
  RgbaImage image;
  image.width = width_;
  image.height = height_;
  image.rgba.resize(static_cast<std::size_t>(width_) * height_ * 4);
  std::vector<std::uint8_t> raw(image.rgba.size());
  glBindFramebuffer(GL_READ_FRAMEBUFFER, 0);
  glReadBuffer(GL_BACK);
  glPixelStorei(GL_PACK_ALIGNMENT, 1);
  glReadPixels(0, 0, width_, height_, GL_RGBA, GL_UNSIGNED_BYTE, raw.data());
  const std::size_t row = static_cast<std::size_t>(width_) * 4;
  // GL returns the bottom row first, while RgbaImage holds the top row first, so the rows are
  // turned over, the reverse of what UploadTexture does.
  for (int y = 0; y < height_; ++y) std::memcpy(image.rgba.data() + row * y, raw.data() + row * (height_ - 1 - y), row);
  return image;
}

// The engine:: prefix is needed: inside the class, the plain name would find this member and not
// the free function.
bool Renderer::SavePng(const std::filesystem::path& path) const { return engine::SavePng(path, ReadPixels()); }

}  // namespace engine
