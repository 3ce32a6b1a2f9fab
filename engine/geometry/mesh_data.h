// Procedural meshes on the CPU: box, plane, cylinder, sphere, capsule, quad and a road strip.
// Vertices are in the renderer's local space: the engine's local space with Z flipped (see coords.h).
// All but the road strip are symmetric in Z, so for them the two spaces hold the same numbers.
#pragma once

#include <glm/vec2.hpp>
#include <glm/vec3.hpp>

#include <cstdint>
#include <vector>

namespace engine {

struct Vertex {
  glm::vec3 position{0.0f};
  glm::vec3 normal{0.0f, 1.0f, 0.0f};
  glm::vec2 uv{0.0f};
};

struct MeshData {
  std::vector<Vertex> vertices;
  std::vector<std::uint32_t> indices;  // triangles, counter-clockwise seen from the front
};

struct MeshBounds {
  glm::vec3 min{0.0f}, max{0.0f};
  glm::vec3 center{0.0f};
  float radius = 0.0f;  // of the sphere around center holding every vertex
};

// Sizes default to the common engine primitives: a 1 m cube, a 10 m plane, a 2 m tall cylinder and
// capsule of radius 0.5, a sphere of radius 0.5.
MeshData MakeBox(glm::vec3 size = glm::vec3(1.0f));
MeshData MakePlane(glm::vec2 size = glm::vec2(10.0f), int divisions = 1);  // XZ, facing +Y
MeshData MakeCylinder(float radius = 0.5f, float height = 2.0f, int segments = 24);
MeshData MakeSphere(float radius = 0.5f, int segments = 24, int rings = 16);
MeshData MakeCapsule(float radius = 0.5f, float height = 2.0f, int segments = 24, int rings = 8);
// A quad in XY, facing the engine's -Z (towards a camera looking down the engine's +Z), as sprites do.
MeshData MakeQuad(glm::vec2 size = glm::vec2(1.0f));
// A flat ribbon `width` wide through `points`, given in engine coordinates as a scene holds them;
// facing up, u across (0 left, 1 right), v along at `vPerMetre`. Fewer than two points give nothing.
MeshData MakeRoadStrip(const std::vector<glm::vec3>& points, float width, float vPerMetre = 0.1f);
// A grid of heights, `columns` by `rows` points `cell` apart along the engine's +X and +Z, row after
// row; empty when the heights do not fill the grid. Two triangles a cell, split from (i, j) to
// (i + 1, j + 1), facing up.
MeshData MakeHeightGrid(int columns, int rows, float cell, const std::vector<float>& heights, float uvPerMetre = 0.1f);

MeshBounds ComputeBounds(const MeshData& mesh);

}  // namespace engine
