// The renderer's GLSL: the lit shader (four variants by defines), the sky, the shadow-map depth and
// the stretch of the offscreen picture over the window; and compiling and linking them.
#include "engine/render/shaders.h"

#include <epoxy/gl.h>

#include <string>

#include "engine/core/log.h"

namespace engine::shaders {

// Per-instance attributes (locations 3-11) carry the model matrix, its normal matrix, the colour
// and (tiling, unlit): items sharing a mesh and a texture go out in one instanced draw.
// Light and fog are worked out per vertex, the way mobile renderers do: on a software rasteriser
// every value a pixel interpolates or computes costs the whole screen. Four variants: TEXTURED
// adds the texture lookup, SHADOWS the shadow-map test (which has to be per pixel).
const char* const kLitVertex = R"(
layout(location = 0) in vec3 aPos;
layout(location = 1) in vec3 aNormal;
layout(location = 2) in vec2 aUv;
layout(location = 3) in mat4 iModel;
layout(location = 7) in vec3 iNormal0;
layout(location = 8) in vec3 iNormal1;
layout(location = 9) in vec3 iNormal2;
layout(location = 10) in vec4 iColor;
layout(location = 11) in vec4 iParams;
uniform mat4 uViewProj;
uniform mat4 uLightViewProj;
uniform vec3 uLightDir;
uniform vec3 uLightColor;
uniform vec3 uAmbient;
uniform vec3 uCameraPos;
uniform bool uFog;
uniform vec3 uFogColor;
uniform vec2 uFogRange;
#if defined(TEXTURED) || defined(SHADOWS)
#define PIXEL_FOG 1
out float vFog;
#endif
out vec4 vColor;  // lit (ambient only with SHADOWS); fogged already unless PIXEL_FOG
#ifdef TEXTURED
out vec2 vUv;
#endif
#ifdef SHADOWS
out vec3 vDiffuse;
out vec4 vLight;
#endif
void main() {
  vec4 world = iModel * vec4(aPos, 1.0);
  gl_Position = uViewProj * world;
  vec3 n = normalize(mat3(iNormal0, iNormal1, iNormal2) * aNormal);
  bool unlit = iParams.z > 0.5;
  vec3 diffuse = unlit ? vec3(0.0) : iColor.rgb * uLightColor * max(dot(n, -uLightDir), 0.0);
  vec3 ambient = unlit ? iColor.rgb : iColor.rgb * uAmbient;
  float fog = 1.0;
  if (uFog) {
    float d = length(world.xyz - uCameraPos);
    fog = clamp((uFogRange.y - d) / max(uFogRange.y - uFogRange.x, 0.001), 0.0, 1.0);
  }
#ifdef SHADOWS
  vDiffuse = diffuse;
  vLight = uLightViewProj * world;
  vec3 lit = ambient;
#else
  vec3 lit = ambient + diffuse;
#endif
#ifdef TEXTURED
  vUv = aUv * iParams.xy;
#endif
#ifdef PIXEL_FOG
  vFog = fog;
  vColor = vec4(lit, iColor.a);
#else
  vColor = vec4(mix(uFogColor, lit, fog), iColor.a);
#endif
}
)";

const char* const kLitFragment = R"(
in vec4 vColor;
#if defined(TEXTURED) || defined(SHADOWS)
#define PIXEL_FOG 1
in float vFog;
#endif
#ifdef TEXTURED
in vec2 vUv;
uniform sampler2D uTex;
#endif
#ifdef SHADOWS
in vec3 vDiffuse;
in vec4 vLight;
uniform sampler2DShadow uShadowMap;
#endif
uniform vec3 uFogColor;
out vec4 oColor;

#ifdef SHADOWS
float Lit() {
  vec3 p = vLight.xyz / vLight.w * 0.5 + 0.5;
  if (p.z >= 1.0 || p.x <= 0.0 || p.y <= 0.0 || p.x >= 1.0 || p.y >= 1.0) return 1.0;
  // One lookup: the linear filter of a depth-compare texture already blends four texels.
  return texture(uShadowMap, p);
}
#endif

void main() {
  vec4 c = vColor;
#ifdef SHADOWS
  c.rgb += vDiffuse * Lit();
#endif
#ifdef TEXTURED
  c *= texture(uTex, vUv);
#endif
#ifdef PIXEL_FOG
  c.rgb = mix(uFogColor, c.rgb, vFog);
#endif
  oColor = c;
}
)";

// The sky covers every pixel, so its pixels only pass on a colour: a coarse screen grid works out
// the gradient at its vertices from each vertex's view ray.
const char* const kSkyVertex = R"(#version 330 core
uniform mat4 uInvViewProj;
uniform vec3 uTop;
uniform vec3 uHorizon;
uniform vec3 uBottom;
uniform float uExponent;
uniform ivec2 uGrid;
out vec3 vColor;
void main() {
  // Two triangles per cell, six vertices each, numbered along rows.
  int cell = gl_VertexID / 6, corner = gl_VertexID % 6;
  ivec2 c = ivec2(cell % uGrid.x, cell / uGrid.x);
  const ivec2 offsets[6] = ivec2[6](ivec2(0, 0), ivec2(1, 0), ivec2(1, 1), ivec2(0, 0), ivec2(1, 1), ivec2(0, 1));
  vec2 p = vec2(c + offsets[corner]) / vec2(uGrid) * 2.0 - 1.0;
  vec4 a = uInvViewProj * vec4(p, -1.0, 1.0);
  vec4 b = uInvViewProj * vec4(p, 1.0, 1.0);
  float y = normalize(b.xyz / b.w - a.xyz / a.w).y;
  vColor = mix(uHorizon, y >= 0.0 ? uTop : uBottom, pow(abs(y), uExponent));
  gl_Position = vec4(p, 1.0, 1.0);
}
)";

const char* const kSkyFragment = R"(#version 330 core
in vec3 vColor;
out vec4 oColor;
void main() { oColor = vec4(vColor, 1.0); }
)";

// Stretches the offscreen picture over the window: one triangle that covers the screen.
const char* const kPresentVertex = R"(#version 330 core
out vec2 vUv;
void main() {
  vec2 p = vec2(float((gl_VertexID << 1) & 2), float(gl_VertexID & 2));
  vUv = p;
  gl_Position = vec4(p * 2.0 - 1.0, 0.0, 1.0);
}
)";

const char* const kPresentFragment = R"(#version 330 core
in vec2 vUv;
uniform sampler2D uTex;
out vec4 oColor;
void main() { oColor = vec4(texture(uTex, vUv).rgb, 1.0); }
)";

const char* const kDepthVertex = R"(#version 330 core
layout(location = 0) in vec3 aPos;
layout(location = 3) in mat4 iModel;
uniform mat4 uLightViewProj;
void main() { gl_Position = uLightViewProj * (iModel * vec4(aPos, 1.0)); }
)";

const char* const kDepthFragment = R"(#version 330 core
void main() {}
)";

namespace {

GLuint Compile(GLenum type, const char* source, const char* name, const char* prefix) {
  GLuint s = glCreateShader(type);
  const char* parts[2] = {prefix ? prefix : "", source};
  glShaderSource(s, 2, parts, nullptr);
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

}  // namespace

// `prefix` goes before both stages' sources: the version line and the variant's defines.
unsigned int Link(const char* vs, const char* fs, const char* name, const char* prefix) {
  GLuint v = Compile(GL_VERTEX_SHADER, vs, name, prefix);
  GLuint f = Compile(GL_FRAGMENT_SHADER, fs, name, prefix);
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

}  // namespace engine::shaders
