// Shape data that physics and rendering both read: a road's centre line and width, and a grid of
// ground heights. The road and terrain renderers are these shapes with a material; a mesh
// collider on the same object builds its triangles from the shape alone, so the surface the
// wheels meet is the surface drawn.
#pragma once

#include <cstddef>
#include <vector>

#include <glm/vec3.hpp>

#include "engine/core/reflection.h"

namespace engine {

// A flat ribbon `width` wide through points given in its object's local space.
class RoadShape : public Component {
 public:
  std::vector<glm::vec3> points;
  float width = 7;
  static void Describe(TypeBuilder<RoadShape>& t) {
    t.Field("points", &RoadShape::points).Field("width", &RoadShape::width);
  }
};

// Ground that rises and falls: `columns` by `rows` heights `cellSize` apart along +X and +Z from
// the object's origin, row after row (row j at z = j * cellSize).
class TerrainShape : public Component {
 public:
  int columns = 0;
  int rows = 0;
  float cellSize = 1;
  std::vector<float> heights;
  // The grid's height under local (x, z), between its points as its triangles have it; false
  // outside the grid or for a grid whose heights do not fill it.
  bool HeightAt(float x, float z, float& height) const;
  bool Valid() const {
    return columns >= 2 && rows >= 2 && cellSize > 0 && heights.size() == std::size_t(columns) * std::size_t(rows);
  }
  static void Describe(TypeBuilder<TerrainShape>& t) {
    t.Field("columns", &TerrainShape::columns).Field("rows", &TerrainShape::rows)
        .Field("cellSize", &TerrainShape::cellSize).Field("heights", &TerrainShape::heights);
  }
};

}  // namespace engine
