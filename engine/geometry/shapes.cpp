// The height grid's surface between its points.
#include "engine/geometry/shapes.h"

#include <algorithm>

namespace engine {

bool TerrainShape::HeightAt(float x, float z, float& height) const {
  if (!Valid()) return false;
  const float u = x / cellSize, v = z / cellSize;
  if (!(u >= 0 && v >= 0 && u <= float(columns - 1) && v <= float(rows - 1))) return false;
  const int i = std::min(int(u), columns - 2), j = std::min(int(v), rows - 2);
  const float fu = u - float(i), fv = v - float(j);
  auto h = [&](int a, int b) { return heights[std::size_t(b) * std::size_t(columns) + std::size_t(a)]; };
  // The cell's two triangles split along its diagonal from (i, j) to (i + 1, j + 1).
  if (fu >= fv) height = h(i, j) + fu * (h(i + 1, j) - h(i, j)) + fv * (h(i + 1, j + 1) - h(i + 1, j));
  else height = h(i, j) + fv * (h(i, j + 1) - h(i, j)) + fu * (h(i + 1, j + 1) - h(i, j + 1));
  return true;
}

}  // namespace engine
