// The one place where engine space meets GL space.
//
// The engine is left-handed like the common game engines: +X right, +Y up, +Z forward. OpenGL is
// right-handed and its cameras look down -Z. Mirroring Z (the matrix F = diag(1, 1, -1)) maps one
// onto the other: a point p becomes F p, a rotation R becomes F R F (for a quaternion: x and y
// negated), and a transform T R S becomes F (T R S) F, which keeps its handedness, so winding
// and normals need no special case. Mesh data is given in the mirrored local space (mesh_data.h).
#pragma once

#include <glm/gtc/quaternion.hpp>
#include <glm/mat4x4.hpp>
#include <glm/vec3.hpp>

namespace engine {

glm::vec3 PointFromEngine(glm::vec3 p);
glm::vec3 DirectionFromEngine(glm::vec3 d);
glm::quat RotationFromEngine(glm::quat q);

// Model matrix in GL space for an object placed in engine space.
glm::mat4 FromEngine(glm::vec3 position, glm::quat rotation, glm::vec3 scale = glm::vec3(1.0f));

// The same for a whole engine-space matrix (a transform's local-to-world): F M F.
glm::mat4 FromEngineMatrix(const glm::mat4& engineMatrix);

// GL view matrix for a camera placed in engine space; it looks down its engine +Z.
glm::mat4 ViewFromEngine(glm::vec3 position, glm::quat rotation);

}  // namespace engine
