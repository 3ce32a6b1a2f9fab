// Colliders: registration with the physics world and the triangles of a mesh collider.
#include "engine/physics/collider.h"

#include "engine/core/game_object.h"
#include "engine/core/world.h"
#include "engine/geometry/mesh_data.h"
#include "engine/geometry/shapes.h"
#include "engine/physics/physics_world.h"
#include "engine/physics/rigidbody.h"

namespace engine {

// The trigger flag wins over the kind: a WheelCollider with isTrigger set becomes a Trigger, not a
// Wheel.
ColliderRole Collider::role() const { return isTrigger ? ColliderRole::Trigger : DefaultRole(); }

Rigidbody* Collider::attachedRigidbody() const {
  // Only the Rigidbody this one search finds counts. If it is switched off the answer is null, and
  // no second search is made higher up.
  Rigidbody* rb = GetComponentInParent<Rigidbody>();
  return rb && rb->isActiveAndEnabled() ? rb : nullptr;
}

void Collider::OnEnable() { PhysicsWorld::Of(world()).Register(*this); }

void Collider::OnDisable() {
  // GetSystem rather than Of, because Of would add a physics world to a World that has none,
  // merely to unregister from it.
  if (PhysicsWorld* p = world().GetSystem<PhysicsWorld>()) p->Unregister(*this);
}

void Collider::OnDestroy() {
  // A kept body's part goes for good with its object.
  if (PhysicsWorld* p = world().GetSystem<PhysicsWorld>(); p && parked_) p->Forget(*this);
}

std::vector<glm::vec3> MeshCollider::LocalTriangles() const {
  std::vector<glm::vec3> out;
  if (source == MeshColliderSource::Road) {
    const RoadShape* road = GetComponent<RoadShape>();
    if (!road) return out;
    // The ribbon the renderer draws, back from its space (Z flipped) into the object's.
    const MeshData strip = MakeRoadStrip(road->points, road->width);
    auto at = [&](uint32_t i) {
      const glm::vec3 p = strip.vertices[i].position;
      return glm::vec3(p.x, p.y, -p.z);
    };
    // The bound i + 2 drops an incomplete last triple instead of reading past the end.
    for (size_t i = 0; i + 2 < strip.indices.size(); i += 3) {
      out.push_back(at(strip.indices[i]));
      out.push_back(at(strip.indices[i + 1]));
      out.push_back(at(strip.indices[i + 2]));
    }
    return out;
  }
  if (source == MeshColliderSource::Terrain) {
    const TerrainShape* ground = GetComponent<TerrainShape>();
    if (!ground) return out;
    const MeshData grid = MakeHeightGrid(ground->columns, ground->rows, ground->cellSize, ground->heights);
    out.reserve(grid.indices.size());
    for (const std::uint32_t i : grid.indices) {
      const glm::vec3 p = grid.vertices[i].position;
      // Z is negated for the same reason as in the road branch. The grid's indices are expanded
      // into plain points, three for each triangle.
      out.emplace_back(p.x, p.y, -p.z);
    }
    return out;
  }
  // Seven indices give two triangles here, and the seventh is ignored. Authored indices are
  // range-checked below, since nothing else guarantees that they match the vertices.
  for (size_t i = 0; i + 2 < triangles.size(); i += 3) {
    const int a = triangles[i], b = triangles[i + 1], c = triangles[i + 2];
    const int n = int(vertices.size());
    if (a < 0 || b < 0 || c < 0 || a >= n || b >= n || c >= n) continue;  // a bad index drops its triangle
    out.push_back(vertices[size_t(a)]);
    out.push_back(vertices[size_t(b)]);
    out.push_back(vertices[size_t(c)]);
  }
  return out;
}

}  // namespace engine
