// Authored navigation parts: the surfaces the navigation mesh is built from, and the agents that
// walk on it. The NavWorld system (nav_world.h) does the work; these hold what the author sets.
//
// In a scene file:
//   {"name": "Pavement_L", "position": [8, 0.05, 40], "scale": [3.5, 0.1, 20],
//    "components": [{"type": "NavMeshSurface", "area": "Test"}]}
//   {"name": "Walker", "components": [{"type": "NavMeshAgent", "speed": 1.2, "radius": 0.3}]}
#pragma once

#include <array>
#include <string>
#include <vector>

#include "engine/core/reflection.h"

namespace engine {

class NavWorld;

enum class NavShape { Box, Plane };
constexpr auto EnumEntries(NavShape) {
  return std::array{std::pair{NavShape::Box, "Box"}, std::pair{NavShape::Plane, "Plane"}};
}

// Geometry the navigation mesh is built from while the object is active: a box (the unit cube,
// like a Cube renderer) or a plane (10 x 10 in local XZ, like a Plane renderer), scaled by `size`
// about `center` in the object's frame. Its up-facing parts are walkable in `area`; the area
// "Not Walkable" makes it an obstacle that cuts the mesh instead.
class NavMeshSurface : public Component {
 public:
  NavShape shape = NavShape::Box;
  glm::vec3 center{0};
  glm::vec3 size{1};
  std::string area = "Walkable";

  // World-space triangles (three vertices each) and each triangle's outward normal, appended.
  void AppendTriangles(std::vector<glm::vec3>& verts, std::vector<glm::vec3>& normals) const;

  void OnEnable() override;
  void OnDisable() override;

  static void Describe(TypeBuilder<NavMeshSurface>& t) {
    t.Field("shape", &NavMeshSurface::shape).Field("center", &NavMeshSurface::center)
        .Field("size", &NavMeshSurface::size).Field("area", &NavMeshSurface::area);
  }
};

// Walks its object over the navigation mesh while enabled, as one agent of the world's crowd,
// moved in scaled time after the components' Update. Setting the destination plans the whole
// path at once, so remainingDistance is right in the same frame.
class NavMeshAgent : public Component {
 public:
  float speed = 3.5f;            // the most it walks, units per second
  float angularSpeed = 120;      // degrees per second it turns to face where it walks
  float acceleration = 8;        // units per second squared
  float stoppingDistance = 0;    // it holds still once this close to its destination
  float radius = 0.3f;
  float height = 1.8f;
  float baseOffset = 0;          // its object's origin above the mesh
  bool updatePosition = true;    // the agent moves its object
  bool updateRotation = true;    // and turns it

  // Plans a path to the mesh point nearest `target`; false (path and destination kept) when the
  // agent is off the mesh or no mesh lies near the target.
  bool SetDestination(const glm::vec3& target);
  void ResetPath();
  // Moves the agent (and its object) to the mesh point nearest `position`; false when there is none.
  bool Warp(const glm::vec3& position);

  glm::vec3 destination() const;
  bool hasPath() const;
  bool isOnNavMesh() const;
  // Along the path's corners to its end; 0 without a path.
  float remainingDistance() const;
  glm::vec3 desiredVelocity() const;
  glm::vec3 velocity() const;
  void SetVelocity(const glm::vec3& v);  // replaces the current velocity; acceleration goes on from it
  bool isStopped() const;
  void SetStopped(bool stopped);  // stopped, it keeps its path but does not move

  void OnEnable() override;
  void OnDisable() override;

  static void Describe(TypeBuilder<NavMeshAgent>& t) {
    t.Field("speed", &NavMeshAgent::speed).Field("angularSpeed", &NavMeshAgent::angularSpeed)
        .Field("acceleration", &NavMeshAgent::acceleration).Field("stoppingDistance", &NavMeshAgent::stoppingDistance)
        .Field("radius", &NavMeshAgent::radius).Field("height", &NavMeshAgent::height)
        .Field("baseOffset", &NavMeshAgent::baseOffset).Field("updatePosition", &NavMeshAgent::updatePosition)
        .Field("updateRotation", &NavMeshAgent::updateRotation);
  }

 private:
  friend class NavWorld;
  int slot_ = -1;            // this agent's record in the NavWorld, -1 while disabled
  NavWorld* nav_ = nullptr;  // the world's navigation while enabled (it outlives its agents)
};

void RegisterNavTypes();

}  // namespace engine
