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

namespace engine {

// ---------------------------------------------------------------------------------------------
// Shaders
// ---------------------------------------------------------------------------------------------
namespace {

const char* kLitVertex = R"(#version 330 core
layout(location = 0) in vec3 aPos;
layout(location = 1) in vec3 aNormal;
layout(location = 2) in vec2 aUv;
uniform mat4 uModel;
uniform mat4 uViewProj;
uniform mat3 uNormalMat;
uniform mat4 uLightViewProj;
uniform vec2 uTiling;
out vec3 vWorld;
out vec3 vNormal;
out vec2 vUv;
out vec4 vLight;
void main() {
  vec4 world = uModel * vec4(aPos, 1.0);
  vWorld = world.xyz;
  vNormal = uNormalMat * aNormal;
  vUv = aUv * uTiling;
  vLight = uLightViewProj * world;
  gl_Position = uViewProj * world;
}
)";

const char* kLitFragment = R"(#version 330 core
in vec3 vWorld;
in vec3 vNormal;
in vec2 vUv;
in vec4 vLight;
uniform vec4 uColor;
uniform sampler2D uTex;
uniform bool uUnlit;
uniform vec3 uLightDir;
uniform vec3 uLightColor;
uniform vec3 uAmbient;
uniform bool uShadows;
uniform sampler2DShadow uShadowMap;
uniform float uShadowTexel;
uniform vec3 uCameraPos;
uniform bool uFog;
uniform vec3 uFogColor;
uniform vec2 uFogRange;
out vec4 oColor;

float Lit() {
  vec3 p = vLight.xyz / vLight.w * 0.5 + 0.5;
  if (p.z >= 1.0 || p.x <= 0.0 || p.y <= 0.0 || p.x >= 1.0 || p.y >= 1.0) return 1.0;
  float sum = 0.0;
  sum += texture(uShadowMap, vec3(p.xy + vec2(-0.5, -0.5) * uShadowTexel, p.z));
  sum += texture(uShadowMap, vec3(p.xy + vec2(0.5, -0.5) * uShadowTexel, p.z));
  sum += texture(uShadowMap, vec3(p.xy + vec2(-0.5, 0.5) * uShadowTexel, p.z));
  sum += texture(uShadowMap, vec3(p.xy + vec2(0.5, 0.5) * uShadowTexel, p.z));
  return sum * 0.25;
}

void main() {
  vec4 base = uColor * texture(uTex, vUv);
  vec3 c = base.rgb;
  if (!uUnlit) {
    vec3 n = normalize(vNormal);
    if (!gl_FrontFacing) n = -n;
    float diffuse = max(dot(n, -uLightDir), 0.0);
    if (uShadows && diffuse > 0.0) diffuse *= Lit();
    c = base.rgb * (uAmbient + uLightColor * diffuse);
  }
  if (uFog) {
    float d = length(vWorld - uCameraPos);
    float f = clamp((uFogRange.y - d) / max(uFogRange.y - uFogRange.x, 0.001), 0.0, 1.0);
    c = mix(uFogColor, c, f);
  }
  oColor = vec4(c, base.a);
}
)";

const char* kSkyVertex = R"(#version 330 core
out vec2 vNdc;
void main() {
  vec2 p = vec2(float((gl_VertexID << 1) & 2), float(gl_VertexID & 2)) * 2.0 - 1.0;
  vNdc = p;
  gl_Position = vec4(p, 0.0, 1.0);
}
)";

const char* kSkyFragment = R"(#version 330 core
in vec2 vNdc;
uniform mat4 uInvViewProj;
uniform vec3 uTop;
uniform vec3 uHorizon;
uniform vec3 uBottom;
uniform float uExponent;
out vec4 oColor;
void main() {
  vec4 a = uInvViewProj * vec4(vNdc, -1.0, 1.0);
  vec4 b = uInvViewProj * vec4(vNdc, 1.0, 1.0);
  vec3 dir = normalize(b.xyz / b.w - a.xyz / a.w);
  float y = clamp(dir.y, -1.0, 1.0);
  vec3 c = y >= 0.0 ? mix(uHorizon, uTop, pow(y, uExponent)) : mix(uHorizon, uBottom, pow(-y, uExponent));
  oColor = vec4(c, 1.0);
}
)";

const char* kDepthVertex = R"(#version 330 core
layout(location = 0) in vec3 aPos;
uniform mat4 uMvp;
void main() { gl_Position = uMvp * vec4(aPos, 1.0); }
)";

const char* kDepthFragment = R"(#version 330 core
void main() {}
)";

GLuint Compile(GLenum type, const char* source, const char* name) {
  GLuint s = glCreateShader(type);
  glShaderSource(s, 1, &source, nullptr);
  glCompileShader(s);
  GLint ok = 0;
  glGetShaderiv(s, GL_COMPILE_STATUS, &ok);
  if (!ok) {
    char log[2048];
    glGetShaderInfoLog(s, sizeof log, nullptr, log);
    Log::Error(std::string("Shader ") + name + " failed to compile: " + log);
    glDeleteShader(s);
    return 0;
  }
  return s;
}

GLuint Link(const char* vs, const char* fs, const char* name) {
  GLuint v = Compile(GL_VERTEX_SHADER, vs, name);
  GLuint f = Compile(GL_FRAGMENT_SHADER, fs, name);
  if (!v || !f) {
    if (v) glDeleteShader(v);
    if (f) glDeleteShader(f);
    return 0;
  }
  GLuint p = glCreateProgram();
  glAttachShader(p, v);
  glAttachShader(p, f);
  glLinkProgram(p);
  glDeleteShader(v);
  glDeleteShader(f);
  GLint ok = 0;
  glGetProgramiv(p, GL_LINK_STATUS, &ok);
  if (!ok) {
    char log[2048];
    glGetProgramInfoLog(p, sizeof log, nullptr, log);
    Log::Error(std::string("Shader ") + name + " failed to link: " + log);
    glDeleteProgram(p);
    return 0;
  }
  return p;
}

// Planes (normal.xyz, d) of a view-projection's frustum, pointing inwards.
std::array<glm::vec4, 6> FrustumPlanes(const glm::mat4& m) {
  const glm::mat4 t = glm::transpose(m);
  std::array<glm::vec4, 6> p = {t[3] + t[0], t[3] - t[0], t[3] + t[1], t[3] - t[1], t[3] + t[2], t[3] - t[2]};
  for (auto& plane : p) plane /= glm::length(glm::vec3(plane));
  return p;
}

bool SphereInside(const std::array<glm::vec4, 6>& planes, glm::vec3 c, float r) {
  for (const auto& p : planes)
    if (glm::dot(glm::vec3(p), c) + p.w < -r) return false;
  return true;
}

float MaxScale(const glm::mat4& m) {
  return std::max({glm::length(glm::vec3(m[0])), glm::length(glm::vec3(m[1])), glm::length(glm::vec3(m[2]))});
}

const SkyGradient& SkyFor(const CameraParams& camera, const Environment& env) {
  return camera.sky ? *camera.sky : env.sky;
}

constexpr float kShadowDistance = 60.0f;
constexpr int kShadowMapSize = 2048;

}  // namespace

// ---------------------------------------------------------------------------------------------
// GPU resources
// ---------------------------------------------------------------------------------------------
struct Renderer::GpuMesh {
  GLuint vao = 0, vbo = 0, ebo = 0;
  GLsizei indexCount = 0;
  MeshBounds bounds;
};

struct Renderer::GpuTexture {
  GLuint id = 0;
  int width = 0, height = 0;
};

struct Renderer::Programs {
  GLuint lit = 0, sky = 0, depth = 0;
  struct {
    GLint model, viewProj, normalMat, lightViewProj, tiling, color, tex, unlit, lightDir, lightColor, ambient,
        shadows, shadowMap, shadowTexel, cameraPos, fog, fogColor, fogRange;
  } l{};
  struct {
    GLint invViewProj, top, horizon, bottom, exponent;
  } s{};
  GLint depthMvp = -1;
};

// One thing to blend, sorted back to front across meshes, sprites and text.
struct Renderer::Transparent {
  float distance;
  const DrawItem* item;  // a mesh, or null for a run of quads
  GLint first;
  GLsizei count;
  glm::vec4 color;
  TextureHandle texture;
};

QualitySettings QualityForLevel(int level) {
  switch (std::clamp(level, 0, 2)) {
    case 0: return {0.6f, false, 150.0f};
    case 1: return {0.8f, false, 300.0f};
    default: return {1.0f, true, 600.0f};
  }
}

Renderer::Renderer() : quality_(QualityForLevel(1)) {}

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
  p.lit = Link(kLitVertex, kLitFragment, "lit");
  p.sky = Link(kSkyVertex, kSkyFragment, "sky");
  p.depth = Link(kDepthVertex, kDepthFragment, "depth");
  if (!p.lit || !p.sky || !p.depth) {
    Shutdown();
    return false;
  }
  auto L = [&](const char* n) { return glGetUniformLocation(p.lit, n); };
  p.l = {L("uModel"),     L("uViewProj"),  L("uNormalMat"), L("uLightViewProj"), L("uTiling"),     L("uColor"),
         L("uTex"),       L("uUnlit"),     L("uLightDir"),  L("uLightColor"),    L("uAmbient"),    L("uShadows"),
         L("uShadowMap"), L("uShadowTexel"), L("uCameraPos"), L("uFog"),         L("uFogColor"),   L("uFogRange")};
  auto S = [&](const char* n) { return glGetUniformLocation(p.sky, n); };
  p.s = {S("uInvViewProj"), S("uTop"), S("uHorizon"), S("uBottom"), S("uExponent")};
  p.depthMvp = glGetUniformLocation(p.depth, "uMvp");
  glUseProgram(p.lit);
  glUniform1i(p.l.tex, 0);
  glUniform1i(p.l.shadowMap, 1);
  glUseProgram(0);

  const std::uint8_t white[4] = {255, 255, 255, 255};
  glGenTextures(1, &whiteTexture_);
  glBindTexture(GL_TEXTURE_2D, whiteTexture_);
  glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, 1, 1, 0, GL_RGBA, GL_UNSIGNED_BYTE, white);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);

  glGenVertexArrays(1, &emptyVao_);
  glGenVertexArrays(1, &quadVao_);
  glGenBuffers(1, &quadVbo_);
  glBindVertexArray(quadVao_);
  glBindBuffer(GL_ARRAY_BUFFER, quadVbo_);
  glEnableVertexAttribArray(0);
  glVertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, sizeof(Vertex), reinterpret_cast<void*>(offsetof(Vertex, position)));
  glEnableVertexAttribArray(1);
  glVertexAttribPointer(1, 3, GL_FLOAT, GL_FALSE, sizeof(Vertex), reinterpret_cast<void*>(offsetof(Vertex, normal)));
  glEnableVertexAttribArray(2);
  glVertexAttribPointer(2, 2, GL_FLOAT, GL_FALSE, sizeof(Vertex), reinterpret_cast<void*>(offsetof(Vertex, uv)));
  glBindVertexArray(0);

  ready_ = true;
  primitives_[static_cast<int>(PrimitiveMesh::Box)] = CreateMesh(MakeBox());
  primitives_[static_cast<int>(PrimitiveMesh::Plane)] = CreateMesh(MakePlane());
  primitives_[static_cast<int>(PrimitiveMesh::Cylinder)] = CreateMesh(MakeCylinder());
  primitives_[static_cast<int>(PrimitiveMesh::Sphere)] = CreateMesh(MakeSphere());
  primitives_[static_cast<int>(PrimitiveMesh::Capsule)] = CreateMesh(MakeCapsule());
  primitives_[static_cast<int>(PrimitiveMesh::Quad)] = CreateMesh(MakeQuad());

  if (font_.Build(fontPath, 64.0f)) fontTexture_ = CreateTexture(font_.Pixels(), false);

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
  for (auto& [h, t] : textures_) glDeleteTextures(1, &t->id);
  textures_.clear();
  texturesByPath_.clear();
  glDeleteProgram(programs_->lit);
  glDeleteProgram(programs_->sky);
  glDeleteProgram(programs_->depth);
  programs_.reset();
  glDeleteTextures(1, &whiteTexture_);
  glDeleteFramebuffers(1, &fbo_);
  glDeleteTextures(1, &colorTex_);
  glDeleteRenderbuffers(1, &depthRb_);
  glDeleteFramebuffers(1, &shadowFbo_);
  glDeleteTextures(1, &shadowTex_);
  glDeleteVertexArrays(1, &emptyVao_);
  glDeleteVertexArrays(1, &quadVao_);
  glDeleteBuffers(1, &quadVbo_);
  whiteTexture_ = fbo_ = colorTex_ = depthRb_ = shadowFbo_ = shadowTex_ = emptyVao_ = quadVao_ = quadVbo_ = 0;
  fboWidth_ = fboHeight_ = shadowSize_ = 0;
  quadVboCapacity_ = 0;
  std::fill(std::begin(primitives_), std::end(primitives_), 0);
  ready_ = false;
}

MeshHandle Renderer::CreateMesh(const MeshData& data) {
  if (!ready_) return 0;
  auto m = std::make_unique<GpuMesh>();
  glGenVertexArrays(1, &m->vao);
  glGenBuffers(1, &m->vbo);
  glGenBuffers(1, &m->ebo);
  glBindVertexArray(m->vao);
  glBindBuffer(GL_ARRAY_BUFFER, m->vbo);
  glEnableVertexAttribArray(0);
  glVertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, sizeof(Vertex), reinterpret_cast<void*>(offsetof(Vertex, position)));
  glEnableVertexAttribArray(1);
  glVertexAttribPointer(1, 3, GL_FLOAT, GL_FALSE, sizeof(Vertex), reinterpret_cast<void*>(offsetof(Vertex, normal)));
  glEnableVertexAttribArray(2);
  glVertexAttribPointer(2, 2, GL_FLOAT, GL_FALSE, sizeof(Vertex), reinterpret_cast<void*>(offsetof(Vertex, uv)));
  glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, m->ebo);
  glBindVertexArray(0);
  MeshHandle h = nextMesh_++;
  meshes_[h] = std::move(m);
  UpdateMesh(h, data);
  return h;
}

void Renderer::UpdateMesh(MeshHandle handle, const MeshData& data) {
  auto it = meshes_.find(handle);
  if (it == meshes_.end()) return;
  GpuMesh& m = *it->second;
  glBindVertexArray(m.vao);
  glBindBuffer(GL_ARRAY_BUFFER, m.vbo);
  glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(data.vertices.size() * sizeof(Vertex)), data.vertices.data(),
               GL_STATIC_DRAW);
  glBufferData(GL_ELEMENT_ARRAY_BUFFER, static_cast<GLsizeiptr>(data.indices.size() * sizeof(std::uint32_t)),
               data.indices.data(), GL_STATIC_DRAW);
  glBindVertexArray(0);
  m.indexCount = static_cast<GLsizei>(data.indices.size());
  m.bounds = ComputeBounds(data);
}

void Renderer::DestroyMesh(MeshHandle handle) {
  auto it = meshes_.find(handle);
  if (it == meshes_.end()) return;
  if (std::find(std::begin(primitives_), std::end(primitives_), handle) != std::end(primitives_)) return;
  glDeleteVertexArrays(1, &it->second->vao);
  glDeleteBuffers(1, &it->second->vbo);
  glDeleteBuffers(1, &it->second->ebo);
  meshes_.erase(it);
}

MeshHandle Renderer::Primitive(PrimitiveMesh kind) const { return primitives_[static_cast<int>(kind)]; }

const MeshBounds* Renderer::Bounds(MeshHandle mesh) const {
  auto it = meshes_.find(mesh);
  return it != meshes_.end() ? &it->second->bounds : nullptr;
}

TextureHandle Renderer::LoadTexture(const std::string& path) {
  if (auto it = texturesByPath_.find(path); it != texturesByPath_.end()) return it->second;
  TextureHandle h = 0;
  if (auto image = images_.Get(path)) h = CreateTexture(*image);
  texturesByPath_[path] = h;  // a failure stays 0 without a second error
  return h;
}

TextureHandle Renderer::CreateTexture(const Image& image, bool repeat) {
  if (!ready_ || image.Empty()) return 0;
  // GL's first row is the bottom: flip so that v = 0 is the image's bottom, as meshes expect.
  std::vector<std::uint8_t> flipped(image.rgba.size());
  const std::size_t row = static_cast<std::size_t>(image.width) * 4;
  for (int y = 0; y < image.height; ++y)
    std::memcpy(flipped.data() + row * y, image.rgba.data() + row * (image.height - 1 - y), row);
  auto t = std::make_unique<GpuTexture>();
  t->width = image.width;
  t->height = image.height;
  glGenTextures(1, &t->id);
  glBindTexture(GL_TEXTURE_2D, t->id);
  glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
  glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, image.width, image.height, 0, GL_RGBA, GL_UNSIGNED_BYTE, flipped.data());
  glGenerateMipmap(GL_TEXTURE_2D);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR_MIPMAP_LINEAR);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
  const GLint wrap = repeat ? GL_REPEAT : GL_CLAMP_TO_EDGE;
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, wrap);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, wrap);
  TextureHandle h = nextTexture_++;
  textures_[h] = std::move(t);
  return h;
}

void Renderer::DestroyTexture(TextureHandle handle) {
  auto it = textures_.find(handle);
  if (it == textures_.end() || handle == fontTexture_) return;
  glDeleteTextures(1, &it->second->id);
  textures_.erase(it);
  std::erase_if(texturesByPath_, [&](const auto& kv) { return kv.second == handle; });
}

glm::ivec2 Renderer::TextureSize(TextureHandle handle) const {
  auto it = textures_.find(handle);
  return it != textures_.end() ? glm::ivec2(it->second->width, it->second->height) : glm::ivec2(1, 1);
}

unsigned int Renderer::GlTexture(TextureHandle handle) const {
  auto it = textures_.find(handle);
  return it != textures_.end() ? it->second->id : whiteTexture_;
}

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
  texts_.clear();
  stats_ = {};
}

void Renderer::Submit(const DrawItem& item) {
  if (item.mesh) items_.push_back(item);
}

void Renderer::Submit(const SpriteItem& sprite) { sprites_.push_back(sprite); }

void Renderer::Submit(const TextItem& text) {
  if (!text.text.empty()) texts_.push_back(text);
}

glm::mat4 Renderer::Projection(const CameraParams& c, float aspect) const {
  const float farPlane = std::max(c.nearPlane + 0.01f, std::min(c.farPlane, quality_.drawDistance));
  if (c.orthographic) {
    const float h = c.orthographicSize;
    return glm::ortho(-h * aspect, h * aspect, -h, h, c.nearPlane, farPlane);
  }
  return glm::perspective(glm::radians(c.fieldOfView), aspect, c.nearPlane, farPlane);
}

void Renderer::EnsureTargets(int width, int height) {
  if (width != fboWidth_ || height != fboHeight_) {
    if (!fbo_) {
      glGenFramebuffers(1, &fbo_);
      glGenTextures(1, &colorTex_);
      glGenRenderbuffers(1, &depthRb_);
    }
    glBindTexture(GL_TEXTURE_2D, colorTex_);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, width, height, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glBindRenderbuffer(GL_RENDERBUFFER, depthRb_);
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
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_COMPARE_MODE, GL_COMPARE_REF_TO_TEXTURE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_COMPARE_FUNC, GL_LEQUAL);
    glBindFramebuffer(GL_FRAMEBUFFER, shadowFbo_);
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_TEXTURE_2D, shadowTex_, 0);
    glDrawBuffer(GL_NONE);
    glReadBuffer(GL_NONE);
    if (glCheckFramebufferStatus(GL_FRAMEBUFFER) != GL_FRAMEBUFFER_COMPLETE) Log::Error("Shadow map is incomplete");
    shadowSize_ = kShadowMapSize;
  }
}

void Renderer::Render(const std::vector<CameraParams>& cameras) {
  if (!ready_) return;
  const int tw = std::max(1, static_cast<int>(std::lround(width_ * quality_.renderScale)));
  const int th = std::max(1, static_cast<int>(std::lround(height_ * quality_.renderScale)));
  EnsureTargets(tw, th);
  stats_.targetSize = {tw, th};

  glBindFramebuffer(GL_FRAMEBUFFER, fbo_);
  glViewport(0, 0, tw, th);
  glDisable(GL_SCISSOR_TEST);
  glDepthMask(GL_TRUE);
  glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
  glClearColor(0, 0, 0, 1);
  glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);

  std::vector<const CameraParams*> order;
  for (const auto& c : cameras)
    if (c.active) order.push_back(&c);
  std::stable_sort(order.begin(), order.end(), [](const CameraParams* a, const CameraParams* b) { return a->depth < b->depth; });

  for (const CameraParams* cam : order) {
    const glm::vec4 r = glm::clamp(cam->viewport, glm::vec4(0.0f), glm::vec4(1.0f));
    const int x0 = static_cast<int>(std::lround(r.x * tw)), y0 = static_cast<int>(std::lround(r.y * th));
    const int x1 = static_cast<int>(std::lround(std::min(1.0f, r.x + r.z) * tw));
    const int y1 = static_cast<int>(std::lround(std::min(1.0f, r.y + r.w) * th));
    if (x1 <= x0 || y1 <= y0) continue;
    ++stats_.cameras;
    const glm::mat4 proj = Projection(*cam, static_cast<float>(x1 - x0) / static_cast<float>(y1 - y0));
    const glm::mat4 viewProj = proj * cam->view;

    glm::mat4 lightViewProj(1.0f);
    const bool shadows = quality_.shadows && cam->shadows && env_.light.enabled;
    if (shadows) RenderShadowMap(*cam, proj, lightViewProj);

    glBindFramebuffer(GL_FRAMEBUFFER, fbo_);
    glViewport(x0, y0, x1 - x0, y1 - y0);
    glScissor(x0, y0, x1 - x0, y1 - y0);
    glEnable(GL_SCISSOR_TEST);
    glDepthMask(GL_TRUE);
    switch (cam->clear) {
      case CameraParams::Clear::Sky:
        glClear(GL_DEPTH_BUFFER_BIT);
        DrawSky(*cam, proj);
        break;
      case CameraParams::Clear::SolidColor:
        glClearColor(cam->clearColor.r, cam->clearColor.g, cam->clearColor.b, cam->clearColor.a);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        break;
      case CameraParams::Clear::DepthOnly:
        glClear(GL_DEPTH_BUFFER_BIT);
        break;
      case CameraParams::Clear::Nothing:
        break;
    }
    DrawOpaque(*cam, viewProj, shadows ? &lightViewProj : nullptr);
    DrawTransparent(*cam, viewProj);
    glDisable(GL_SCISSOR_TEST);
  }

  // Stretch the offscreen picture over the window.
  glBindFramebuffer(GL_READ_FRAMEBUFFER, fbo_);
  glBindFramebuffer(GL_DRAW_FRAMEBUFFER, 0);
  glBlitFramebuffer(0, 0, tw, th, 0, 0, width_, height_, GL_COLOR_BUFFER_BIT, tw == width_ && th == height_ ? GL_NEAREST : GL_LINEAR);
  glBindFramebuffer(GL_FRAMEBUFFER, 0);
  glViewport(0, 0, width_, height_);
  glBindVertexArray(0);
  glUseProgram(0);
}

void Renderer::DrawSky(const CameraParams& camera, const glm::mat4& proj) {
  const SkyGradient& sky = SkyFor(camera, env_);
  // Rotation only: the sky is infinitely far away.
  const glm::mat4 view = glm::mat4(glm::mat3(camera.view));
  const glm::mat4 inv = glm::inverse(proj * view);
  const Programs& p = *programs_;
  glDisable(GL_DEPTH_TEST);
  glDepthMask(GL_FALSE);
  glDisable(GL_BLEND);
  glDisable(GL_CULL_FACE);
  glUseProgram(p.sky);
  glUniformMatrix4fv(p.s.invViewProj, 1, GL_FALSE, glm::value_ptr(inv));
  glUniform3fv(p.s.top, 1, glm::value_ptr(sky.top));
  glUniform3fv(p.s.horizon, 1, glm::value_ptr(sky.horizon));
  glUniform3fv(p.s.bottom, 1, glm::value_ptr(sky.bottom));
  glUniform1f(p.s.exponent, std::max(0.01f, sky.exponent));
  glBindVertexArray(emptyVao_);
  glDrawArrays(GL_TRIANGLES, 0, 3);
  ++stats_.drawCalls;
  glDepthMask(GL_TRUE);
}

void Renderer::RenderShadowMap(const CameraParams& camera, const glm::mat4& /*proj*/, glm::mat4& lightViewProj) {
  const glm::mat4 invView = glm::inverse(camera.view);
  const glm::vec3 camPos(invView[3]);
  const glm::vec3 forward = -glm::vec3(invView[2]);
  const float reach = std::min(kShadowDistance, quality_.drawDistance);
  const float radius = reach * 0.5f * 1.15f;
  const glm::vec3 center = camPos + forward * (reach * 0.5f);
  const glm::vec3 dir = glm::normalize(env_.light.direction);
  const glm::vec3 up = std::fabs(dir.y) > 0.99f ? glm::vec3(0, 0, 1) : glm::vec3(0, 1, 0);
  const glm::mat4 lightView = glm::lookAt(center - dir * radius * 2.0f, center, up);
  glm::mat4 lightProj = glm::ortho(-radius, radius, -radius, radius, 0.0f, radius * 4.0f);
  // Snap to whole texels so shadow edges don't crawl while the camera moves.
  glm::vec4 origin = lightProj * lightView * glm::vec4(0, 0, 0, 1);
  glm::vec2 texel = glm::vec2(origin) * (shadowSize_ * 0.5f);
  glm::vec2 snap = (glm::round(texel) - texel) * (2.0f / shadowSize_);
  lightProj[3][0] += snap.x;
  lightProj[3][1] += snap.y;
  lightViewProj = lightProj * lightView;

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
  const auto planes = FrustumPlanes(lightViewProj);
  for (const DrawItem& item : items_) {
    if (!item.castShadows || item.material.color.a < 1.0f || !(item.layer & camera.cullingMask)) continue;
    auto it = meshes_.find(item.mesh);
    if (it == meshes_.end()) continue;
    const GpuMesh& m = *it->second;
    glm::vec3 c(item.model * glm::vec4(m.bounds.center, 1.0f));
    if (!SphereInside(planes, c, m.bounds.radius * MaxScale(item.model))) continue;
    const glm::mat4 mvp = lightViewProj * item.model;
    glUniformMatrix4fv(programs_->depthMvp, 1, GL_FALSE, glm::value_ptr(mvp));
    glBindVertexArray(m.vao);
    glDrawElements(GL_TRIANGLES, m.indexCount, GL_UNSIGNED_INT, nullptr);
    ++stats_.drawCalls;
    ++stats_.shadowCasters;
  }
  glDisable(GL_POLYGON_OFFSET_FILL);
}

void Renderer::BindMaterial(const Material& material) {
  const Programs& p = *programs_;
  glUniform4fv(p.l.color, 1, glm::value_ptr(material.color));
  glUniform2fv(p.l.tiling, 1, glm::value_ptr(material.tiling));
  glUniform1i(p.l.unlit, material.unlit ? 1 : 0);
  glActiveTexture(GL_TEXTURE0);
  glBindTexture(GL_TEXTURE_2D, GlTexture(material.texture));
}

void Renderer::DrawOpaque(const CameraParams& camera, const glm::mat4& viewProj, const glm::mat4* lightViewProj) {
  const Programs& p = *programs_;
  const glm::mat4 invView = glm::inverse(camera.view);
  const glm::vec3 camPos(invView[3]);
  const auto planes = FrustumPlanes(viewProj);

  glEnable(GL_DEPTH_TEST);
  glDepthFunc(GL_LESS);
  glDepthMask(GL_TRUE);
  glDisable(GL_BLEND);
  glEnable(GL_CULL_FACE);
  glCullFace(GL_BACK);
  glFrontFace(GL_CCW);
  glUseProgram(p.lit);
  glUniformMatrix4fv(p.l.viewProj, 1, GL_FALSE, glm::value_ptr(viewProj));
  const glm::vec3 lightDir = glm::normalize(env_.light.direction);
  const glm::vec3 lightColor = env_.light.enabled ? env_.light.color * env_.light.intensity : glm::vec3(0.0f);
  glUniform3fv(p.l.lightDir, 1, glm::value_ptr(lightDir));
  glUniform3fv(p.l.lightColor, 1, glm::value_ptr(lightColor));
  glUniform3fv(p.l.ambient, 1, glm::value_ptr(env_.ambient));
  glUniform3fv(p.l.cameraPos, 1, glm::value_ptr(camPos));
  glUniform1i(p.l.fog, env_.fog.enabled ? 1 : 0);
  glUniform3fv(p.l.fogColor, 1, glm::value_ptr(env_.fog.color));
  glUniform2f(p.l.fogRange, env_.fog.start, env_.fog.end);
  glUniform1i(p.l.shadows, lightViewProj ? 1 : 0);
  glUniformMatrix4fv(p.l.lightViewProj, 1, GL_FALSE, glm::value_ptr(lightViewProj ? *lightViewProj : glm::mat4(1.0f)));
  glUniform1f(p.l.shadowTexel, shadowSize_ > 0 ? 1.0f / shadowSize_ : 0.0f);
  glActiveTexture(GL_TEXTURE1);
  glBindTexture(GL_TEXTURE_2D, lightViewProj ? shadowTex_ : 0);

  // Visible opaque items, grouped by texture and mesh to spare state changes.
  std::vector<std::pair<const DrawItem*, const GpuMesh*>> visible;
  visible.reserve(items_.size());
  for (const DrawItem& item : items_) {
    if (item.material.color.a < 1.0f || !(item.layer & camera.cullingMask)) continue;
    auto it = meshes_.find(item.mesh);
    if (it == meshes_.end() || it->second->indexCount == 0) continue;
    const GpuMesh& m = *it->second;
    const glm::vec3 c(item.model * glm::vec4(m.bounds.center, 1.0f));
    const float r = m.bounds.radius * MaxScale(item.model);
    if (!SphereInside(planes, c, r) || glm::distance(c, camPos) - r > quality_.drawDistance) {
      ++stats_.culled;
      continue;
    }
    visible.push_back({&item, &m});
  }
  std::sort(visible.begin(), visible.end(), [](const auto& a, const auto& b) {
    if (a.first->material.texture != b.first->material.texture) return a.first->material.texture < b.first->material.texture;
    return a.second < b.second;
  });
  const GpuMesh* bound = nullptr;
  TextureHandle boundTexture = ~0u;
  for (const auto& [item, mesh] : visible) {
    glUniformMatrix4fv(p.l.model, 1, GL_FALSE, glm::value_ptr(item->model));
    const glm::mat3 normalMat = glm::inverseTranspose(glm::mat3(item->model));
    glUniformMatrix3fv(p.l.normalMat, 1, GL_FALSE, glm::value_ptr(normalMat));
    glUniform4fv(p.l.color, 1, glm::value_ptr(item->material.color));
    glUniform2fv(p.l.tiling, 1, glm::value_ptr(item->material.tiling));
    glUniform1i(p.l.unlit, item->material.unlit ? 1 : 0);
    if (item->material.texture != boundTexture) {
      glActiveTexture(GL_TEXTURE0);
      glBindTexture(GL_TEXTURE_2D, GlTexture(item->material.texture));
      boundTexture = item->material.texture;
    }
    if (mesh != bound) {
      glBindVertexArray(mesh->vao);
      bound = mesh;
    }
    glDrawElements(GL_TRIANGLES, mesh->indexCount, GL_UNSIGNED_INT, nullptr);
    ++stats_.drawCalls;
  }
}

void Renderer::DrawTransparent(const CameraParams& camera, const glm::mat4& viewProj) {
  const Programs& p = *programs_;
  const glm::mat4 invView = glm::inverse(camera.view);
  const glm::vec3 camPos(invView[3]);
  const glm::vec3 camRight(invView[0]), camUp(invView[1]);
  const auto planes = FrustumPlanes(viewProj);

  std::vector<Transparent> list;
  for (const DrawItem& item : items_) {
    if (item.material.color.a >= 1.0f || !(item.layer & camera.cullingMask)) continue;
    auto it = meshes_.find(item.mesh);
    if (it == meshes_.end()) continue;
    const glm::vec3 c(item.model * glm::vec4(it->second->bounds.center, 1.0f));
    const float r = it->second->bounds.radius * MaxScale(item.model);
    if (!SphereInside(planes, c, r) || glm::distance(c, camPos) - r > quality_.drawDistance) {
      ++stats_.culled;
      continue;
    }
    list.push_back({glm::distance(c, camPos), &item, 0, 0, item.material.color, item.material.texture});
  }

  // Sprites and text become world-space quads in one buffer, each a run drawn in depth order.
  std::vector<Vertex> quads;
  auto addQuad = [&](glm::vec3 a, glm::vec3 b, glm::vec3 c, glm::vec3 d, glm::vec2 uv0, glm::vec2 uv1) {
    // a bottom-left, b bottom-right, c top-right, d top-left
    const glm::vec3 n = glm::vec3(0, 0, 1);
    quads.push_back({a, n, {uv0.x, uv0.y}});
    quads.push_back({b, n, {uv1.x, uv0.y}});
    quads.push_back({c, n, {uv1.x, uv1.y}});
    quads.push_back({a, n, {uv0.x, uv0.y}});
    quads.push_back({c, n, {uv1.x, uv1.y}});
    quads.push_back({d, n, {uv0.x, uv1.y}});
  };
  for (const SpriteItem& s : sprites_) {
    if (!(s.layer & camera.cullingMask) || s.color.a <= 0.0f) continue;
    const glm::vec3 center(s.model[3]);
    glm::vec3 right, up;
    if (s.billboard) {
      right = camRight * glm::length(glm::vec3(s.model[0])) * 0.5f;
      up = camUp * glm::length(glm::vec3(s.model[1])) * 0.5f;
    } else {
      right = glm::vec3(s.model[0]) * 0.5f;
      up = glm::vec3(s.model[1]) * 0.5f;
    }
    const float r = glm::length(right) + glm::length(up);
    if (!SphereInside(planes, center, r) || glm::distance(center, camPos) - r > quality_.drawDistance) {
      ++stats_.culled;
      continue;
    }
    const auto first = static_cast<GLint>(quads.size());
    addQuad(center - right - up, center + right - up, center + right + up, center - right + up,
            {s.uvRect.x, s.uvRect.y}, {s.uvRect.z, s.uvRect.w});
    list.push_back({glm::distance(center, camPos), nullptr, first, 6, s.color, s.texture});
  }
  for (const TextItem& t : texts_) {
    if (!(t.layer & camera.cullingMask) || t.color.a <= 0.0f || !font_.IsBuilt()) continue;
    const glm::vec3 center(t.model[3]);
    if (glm::distance(center, camPos) > quality_.drawDistance) {
      ++stats_.culled;
      continue;
    }
    const auto first = static_cast<GLint>(quads.size());
    for (const GlyphQuad& g : font_.Layout(t.text, t.lineHeight, t.align)) {
      auto at = [&](float x, float y) { return glm::vec3(t.model * glm::vec4(x, y, 0.0f, 1.0f)); };
      addQuad(at(g.p0.x, g.p0.y), at(g.p1.x, g.p0.y), at(g.p1.x, g.p1.y), at(g.p0.x, g.p1.y), g.uv0, g.uv1);
    }
    const auto count = static_cast<GLsizei>(quads.size()) - first;
    if (count > 0) list.push_back({glm::distance(center, camPos), nullptr, first, count, t.color, fontTexture_});
  }
  if (list.empty()) return;
  std::stable_sort(list.begin(), list.end(), [](const Transparent& a, const Transparent& b) { return a.distance > b.distance; });

  if (!quads.empty()) {
    glBindBuffer(GL_ARRAY_BUFFER, quadVbo_);
    const std::size_t bytes = quads.size() * sizeof(Vertex);
    if (bytes > quadVboCapacity_) {
      quadVboCapacity_ = std::max(bytes, quadVboCapacity_ * 2);
      glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(quadVboCapacity_), nullptr, GL_STREAM_DRAW);
    }
    glBufferSubData(GL_ARRAY_BUFFER, 0, static_cast<GLsizeiptr>(bytes), quads.data());
  }

  glEnable(GL_BLEND);
  glBlendFuncSeparate(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
  glDepthMask(GL_FALSE);
  glUseProgram(p.lit);
  glUniform1i(p.l.shadows, 0);
  const glm::mat4 identity(1.0f);
  for (const Transparent& t : list) {
    if (t.item) {
      auto it = meshes_.find(t.item->mesh);
      glEnable(GL_CULL_FACE);
      BindMaterial(t.item->material);
      glUniformMatrix4fv(p.l.model, 1, GL_FALSE, glm::value_ptr(t.item->model));
      const glm::mat3 normalMat = glm::inverseTranspose(glm::mat3(t.item->model));
      glUniformMatrix3fv(p.l.normalMat, 1, GL_FALSE, glm::value_ptr(normalMat));
      glBindVertexArray(it->second->vao);
      glDrawElements(GL_TRIANGLES, it->second->indexCount, GL_UNSIGNED_INT, nullptr);
    } else {
      glDisable(GL_CULL_FACE);  // sprites and text read from both sides
      Material m;
      m.color = t.color;
      m.texture = t.texture;
      m.unlit = true;
      BindMaterial(m);
      glUniformMatrix4fv(p.l.model, 1, GL_FALSE, glm::value_ptr(identity));
      glUniformMatrix3fv(p.l.normalMat, 1, GL_FALSE, glm::value_ptr(glm::mat3(1.0f)));
      glBindVertexArray(quadVao_);
      glDrawArrays(GL_TRIANGLES, t.first, t.count);
    }
    ++stats_.drawCalls;
  }
  glDepthMask(GL_TRUE);
  glDisable(GL_BLEND);
  glEnable(GL_CULL_FACE);
}

Image Renderer::ReadPixels() const {
  Image image;
  image.width = width_;
  image.height = height_;
  image.rgba.resize(static_cast<std::size_t>(width_) * height_ * 4);
  std::vector<std::uint8_t> raw(image.rgba.size());
  glBindFramebuffer(GL_READ_FRAMEBUFFER, 0);
  glReadBuffer(GL_BACK);
  glPixelStorei(GL_PACK_ALIGNMENT, 1);
  glReadPixels(0, 0, width_, height_, GL_RGBA, GL_UNSIGNED_BYTE, raw.data());
  const std::size_t row = static_cast<std::size_t>(width_) * 4;
  for (int y = 0; y < height_; ++y) std::memcpy(image.rgba.data() + row * y, raw.data() + row * (height_ - 1 - y), row);
  return image;
}

bool Renderer::SavePng(const std::filesystem::path& path) const { return engine::SavePng(path, ReadPixels()); }

}  // namespace engine
