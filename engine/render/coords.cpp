// Engine-to-GL space conversion.
#include "engine/render/coords.h"

#include <glm/gtc/matrix_transform.hpp>

namespace engine {

glm::vec3 PointFromEngine(glm::vec3 p) { return {p.x, p.y, -p.z}; }

glm::vec3 DirectionFromEngine(glm::vec3 d) { return {d.x, d.y, -d.z}; }

glm::quat RotationFromEngine(glm::quat q) { return glm::quat(q.w, -q.x, -q.y, q.z); }

glm::mat4 FromEngine(glm::vec3 position, glm::quat rotation, glm::vec3 scale) {
  glm::mat4 m = glm::mat4_cast(RotationFromEngine(rotation));
  m[0] *= scale.x;
  m[1] *= scale.y;
  m[2] *= scale.z;
  m[3] = glm::vec4(PointFromEngine(position), 1.0f);
  return m;
}

glm::mat4 FromEngineMatrix(const glm::mat4& m) {
  glm::mat4 out = m;
  // (F M F)[c][r] = f[c] f[r] M[c][r] with f = (1, 1, -1, 1): negated where exactly one index is Z.
  for (int c = 0; c < 4; ++c)
    for (int r = 0; r < 4; ++r)
      if ((c == 2) != (r == 2)) out[c][r] = -out[c][r];
  return out;
}

glm::mat4 ViewFromEngine(glm::vec3 position, glm::quat rotation) {
  // The camera's own engine +Z is its GL -Z, exactly where a GL view looks.
  glm::mat4 view = glm::mat4_cast(glm::conjugate(RotationFromEngine(rotation)));
  return glm::translate(view, -PointFromEngine(position));
}

}  // namespace engine
