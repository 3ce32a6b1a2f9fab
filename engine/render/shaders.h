// The renderer's shader sources and the one call that builds a program from them.
#pragma once

namespace engine::shaders {

// Lit meshes and quads: per-instance model, normal matrix, colour and (tiling, unlit); light and fog
// per vertex. Compiled four ways by `prefix` defines: TEXTURED, SHADOWS, both, neither.
extern const char* const kLitVertex;
extern const char* const kLitFragment;
// The sky gradient on a coarse screen grid, drawn at the far plane after the opaque pass.
extern const char* const kSkyVertex;
extern const char* const kSkyFragment;
// The offscreen picture stretched over the window (one full-screen triangle).
extern const char* const kPresentVertex;
extern const char* const kPresentFragment;
// Depth only, from the light: the shadow map.
extern const char* const kDepthVertex;
extern const char* const kDepthFragment;

// Compiles and links a program; `prefix` goes before both stages' sources (the version line and a
// variant's defines). 0, with the driver's log logged, when either fails.
unsigned int Link(const char* vs, const char* fs, const char* name, const char* prefix = nullptr);

}  // namespace engine::shaders
