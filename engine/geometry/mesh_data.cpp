// Procedural mesh generation.
#include "engine/geometry/mesh_data.h"

#include <glm/geometric.hpp>
#include <glm/gtc/constants.hpp>

#include <algorithm>
#include <cmath>

namespace engine {

namespace {

// Adds a quad centred at c spanning ±u and ±v; it faces cross(u, v).
void AddFace(MeshData& m, glm::vec3 c, glm::vec3 u, glm::vec3 v) {
  const auto base = static_cast<std::uint32_t>(m.vertices.size());
  const glm::vec3 n = glm::normalize(glm::cross(u, v));
  m.vertices.push_back({c - u - v, n, {0, 0}});
  m.vertices.push_back({c + u - v, n, {1, 0}});
  m.vertices.push_back({c + u + v, n, {1, 1}});
  m.vertices.push_back({c - u + v, n, {0, 1}});
  m.indices.insert(m.indices.end(), {base, base + 1, base + 2, base, base + 2, base + 3});
}

// Grid of (cols+1) x (rows+1) vertices as rows of a lathe; quads between neighbouring rows and
// columns, wound so they face outwards when rows go top to bottom and columns counter-clockwise
// seen from above.
void AddGridIndices(MeshData& m, std::uint32_t base, int cols, int rows) {
  const auto stride = static_cast<std::uint32_t>(cols + 1);
  for (int r = 0; r < rows; ++r) {
    for (int c = 0; c < cols; ++c) {
      std::uint32_t a = base + static_cast<std::uint32_t>(r) * stride + static_cast<std::uint32_t>(c);
      std::uint32_t b = a + stride;
      m.indices.insert(m.indices.end(), {a, b, a + 1, a + 1, b, b + 1});
    }
  }
}

// Direction around the Y axis; angle grows counter-clockwise seen from above (+X towards -Z).
glm::vec3 Around(float angle) { return {std::cos(angle), 0.0f, -std::sin(angle)}; }

}  // namespace

MeshData MakeBox(glm::vec3 size) {
  MeshData m;
  const glm::vec3 h = size * 0.5f;
  AddFace(m, {h.x, 0, 0}, {0, 0, -h.z}, {0, h.y, 0});   // +X
  AddFace(m, {-h.x, 0, 0}, {0, 0, h.z}, {0, h.y, 0});   // -X
  AddFace(m, {0, h.y, 0}, {h.x, 0, 0}, {0, 0, -h.z});   // +Y
  AddFace(m, {0, -h.y, 0}, {h.x, 0, 0}, {0, 0, h.z});   // -Y
  AddFace(m, {0, 0, h.z}, {h.x, 0, 0}, {0, h.y, 0});    // +Z
  AddFace(m, {0, 0, -h.z}, {-h.x, 0, 0}, {0, h.y, 0});  // -Z
  return m;
}

MeshData MakePlane(glm::vec2 size, int divisions) {
  divisions = std::max(1, divisions);
  MeshData m;
  for (int r = 0; r <= divisions; ++r) {
    for (int c = 0; c <= divisions; ++c) {
      float u = static_cast<float>(c) / divisions, v = static_cast<float>(r) / divisions;
      // Rows run from -Z to +Z so that the grid winding faces up.
      m.vertices.push_back({{(u - 0.5f) * size.x, 0.0f, (v - 0.5f) * size.y}, {0, 1, 0}, {u, 1.0f - v}});
    }
  }
  AddGridIndices(m, 0, divisions, divisions);
  return m;
}

MeshData MakeCylinder(float radius, float height, int segments) {
  segments = std::max(3, segments);
  MeshData m;
  const float h = height * 0.5f;
  for (int row = 0; row < 2; ++row) {
    const float y = row == 0 ? h : -h;
    for (int s = 0; s <= segments; ++s) {
      float a = glm::two_pi<float>() * s / segments;
      glm::vec3 d = Around(a);
      m.vertices.push_back({d * radius + glm::vec3(0, y, 0), d, {static_cast<float>(s) / segments, row == 0 ? 1.0f : 0.0f}});
    }
  }
  AddGridIndices(m, 0, segments, 1);
  for (int cap = 0; cap < 2; ++cap) {
    const float y = cap == 0 ? h : -h;
    const glm::vec3 n{0, cap == 0 ? 1.0f : -1.0f, 0};
    const auto center = static_cast<std::uint32_t>(m.vertices.size());
    m.vertices.push_back({{0, y, 0}, n, {0.5f, 0.5f}});
    for (int s = 0; s <= segments; ++s) {
      glm::vec3 d = Around(glm::two_pi<float>() * s / segments);
      m.vertices.push_back({d * radius + glm::vec3(0, y, 0), n, {0.5f + 0.5f * d.x, 0.5f - 0.5f * d.z}});
    }
    for (int s = 0; s < segments; ++s) {
      std::uint32_t a = center + 1 + static_cast<std::uint32_t>(s);
      if (cap == 0) m.indices.insert(m.indices.end(), {center, a, a + 1});
      else m.indices.insert(m.indices.end(), {center, a + 1, a});
    }
  }
  return m;
}

namespace {

// Rows of a sphere from the north pole down; `lift` moves the northern half up and the southern
// half down, which turns the sphere into a capsule (the equator row is then doubled).
MeshData LatheSphere(float radius, int segments, int rings, float lift) {
  segments = std::max(3, segments);
  rings = std::max(2, rings + rings % 2);  // even, so the equator is a row
  MeshData m;
  std::vector<std::pair<float, float>> rows;  // latitude, y offset
  for (int r = 0; r <= rings; ++r) {
    float lat = glm::half_pi<float>() - glm::pi<float>() * r / rings;
    if (lift > 0.0f && r == rings / 2) {
      rows.push_back({lat, lift});
      rows.push_back({lat, -lift});
    } else {
      rows.push_back({lat, r < rings / 2 ? lift : -lift});
    }
  }
  const float totalHeight = 2.0f * (radius + lift);
  for (const auto& [lat, offset] : rows) {
    for (int s = 0; s <= segments; ++s) {
      glm::vec3 n = Around(glm::two_pi<float>() * s / segments) * std::cos(lat) + glm::vec3(0, std::sin(lat), 0);
      n = glm::normalize(n);
      glm::vec3 p = n * radius + glm::vec3(0, offset, 0);
      m.vertices.push_back({p, n, {static_cast<float>(s) / segments, p.y / totalHeight + 0.5f}});
    }
  }
  AddGridIndices(m, 0, segments, static_cast<int>(rows.size()) - 1);
  return m;
}

}  // namespace

MeshData MakeSphere(float radius, int segments, int rings) { return LatheSphere(radius, segments, rings, 0.0f); }

MeshData MakeCapsule(float radius, float height, int segments, int rings) {
  return LatheSphere(radius, segments, rings, std::max(0.0f, height * 0.5f - radius));
}

MeshData MakeQuad(glm::vec2 size) {
  MeshData m;
  // Renderer-local +Z is the engine's -Z.
  AddFace(m, {0, 0, 0}, {size.x * 0.5f, 0, 0}, {0, size.y * 0.5f, 0});
  return m;
}

MeshData MakeRoadStrip(const std::vector<glm::vec3>& enginePoints, float width, float vPerMetre) {
  MeshData m;
  std::vector<glm::vec3> p;
  for (const auto& e : enginePoints) {
    glm::vec3 q{e.x, e.y, -e.z};
    if (p.empty() || glm::distance(p.back(), q) > 1e-4f) p.push_back(q);  // repeated points have no direction
  }
  if (p.size() < 2) return m;
  const glm::vec3 up{0, 1, 0};
  auto flatDir = [](glm::vec3 d) {
    d.y = 0.0f;
    float len = glm::length(d);
    return len > 1e-6f ? d / len : glm::vec3(0, 0, -1);
  };
  const float half = width * 0.5f;
  float along = 0.0f;
  for (std::size_t i = 0; i < p.size(); ++i) {
    // Directions of the segments before and after this point; the ends have only one.
    glm::vec3 in = i > 0 ? flatDir(p[i] - p[i - 1]) : flatDir(p[1] - p[0]);
    glm::vec3 out = i + 1 < p.size() ? flatDir(p[i + 1] - p[i]) : in;
    glm::vec3 side = glm::cross(flatDir(in + out), up);
    // Mitre at a bend so both edges stay `width` apart; capped where a sharp turn would spike.
    float cosHalf = std::max(0.5f, glm::dot(side, glm::cross(out, up)));
    glm::vec3 offset = side * (half / cosHalf);
    glm::vec3 tangent = glm::normalize(i + 1 < p.size() ? p[i + 1] - p[i] : p[i] - p[i - 1]);
    glm::vec3 normal = glm::normalize(glm::cross(side, tangent));
    if (i > 0) along += glm::distance(p[i], p[i - 1]);
    m.vertices.push_back({p[i] - offset, normal, {0.0f, along * vPerMetre}});
    m.vertices.push_back({p[i] + offset, normal, {1.0f, along * vPerMetre}});
  }
  for (std::uint32_t i = 0; i + 1 < p.size(); ++i) {
    std::uint32_t l0 = 2 * i, r0 = l0 + 1, l1 = l0 + 2, r1 = l0 + 3;
    m.indices.insert(m.indices.end(), {l0, r0, r1, l0, r1, l1});
  }
  return m;
}

MeshData MakeHeightGrid(int columns, int rows, float cell, const std::vector<float>& heights, float uvPerMetre) {
  MeshData m;
  if (columns < 2 || rows < 2 || cell <= 0 || heights.size() != std::size_t(columns) * std::size_t(rows)) return m;
  auto h = [&](int i, int j) {
    i = std::clamp(i, 0, columns - 1);
    j = std::clamp(j, 0, rows - 1);
    return heights[std::size_t(j) * std::size_t(columns) + std::size_t(i)];
  };
  m.vertices.reserve(heights.size());
  for (int j = 0; j < rows; ++j)
    for (int i = 0; i < columns; ++i) {
      const float x = float(i) * cell, z = float(j) * cell;
      // Slopes by central differences (one-sided at the edges), in engine terms, then Z flipped.
      const float dx = (h(i + 1, j) - h(i - 1, j)) / (float(std::min(i + 1, columns - 1) - std::max(i - 1, 0)) * cell);
      const float dz = (h(i, j + 1) - h(i, j - 1)) / (float(std::min(j + 1, rows - 1) - std::max(j - 1, 0)) * cell);
      const glm::vec3 normal = glm::normalize(glm::vec3(-dx, 1.0f, dz));
      m.vertices.push_back({{x, h(i, j), -z}, normal, {x * uvPerMetre, z * uvPerMetre}});
    }
  m.indices.reserve(std::size_t(columns - 1) * std::size_t(rows - 1) * 6);
  for (int j = 0; j + 1 < rows; ++j)
    for (int i = 0; i + 1 < columns; ++i) {
      const std::uint32_t a = std::uint32_t(j * columns + i), b = a + 1, d = a + std::uint32_t(columns), c = d + 1;
      m.indices.insert(m.indices.end(), {a, b, c, a, c, d});
    }
  return m;
}

MeshBounds ComputeBounds(const MeshData& mesh) {
  MeshBounds b;
  if (mesh.vertices.empty()) return b;
  b.min = b.max = mesh.vertices[0].position;
  for (const auto& v : mesh.vertices) {
    b.min = glm::min(b.min, v.position);
    b.max = glm::max(b.max, v.position);
  }
  b.center = (b.min + b.max) * 0.5f;
  for (const auto& v : mesh.vertices) b.radius = std::max(b.radius, glm::distance(v.position, b.center));
  return b;
}

}  // namespace engine
