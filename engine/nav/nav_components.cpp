// NavMeshSurface's geometry and NavMeshAgent's calls into the world's navigation.
#include "engine/nav/nav_components.h"

#include "engine/core/world.h"
#include "engine/nav/nav_world.h"

namespace engine {

// Turns a box or plane surface into world-space triangles for the mesh build and passes an agent's
// calls on to NavWorld. Surfaces and agents register on enable and leave on disable. An agent
// holds its NavWorld pointer just for that span; outside it commands do nothing or return false,
// and queries fall back to zero, false or the object's own position. AppendTriangles adds one
// normal for each three vertices, and the build pairs them by that count.
void NavMeshSurface::AppendTriangles(std::vector<glm::vec3>& verts, std::vector<glm::vec3>& normals) const {
  const glm::mat4 m = transform().LocalToWorldMatrix();
  auto world = [&](const glm::vec3& local) { return glm::vec3(m * glm::vec4(center + local * size, 1.0f)); };
  auto add = [&](const glm::vec3& a, const glm::vec3& b, const glm::vec3& c, const glm::vec3& outward) {
    verts.insert(verts.end(), {a, b, c});
    glm::vec3 n = glm::cross(b - a, c - a);
    // A mirrored scale flips the cross product too, so testing against the outward direction keeps
    // floors facing up.
    if (glm::dot(n, outward) < 0) n = -n;  // the winding is ours to choose; outward is what counts
    const float len = glm::length(n);
    // A triangle flattened to a line gets a zero normal, whose y of 0 fails the build's slope test
    // for limits under 90 degrees.
    normals.push_back(len > 0 ? n / len : glm::vec3(0));
  };
  if (shape == NavShape::Plane) {
    const glm::vec3 p[4] = {world({-5, 0, -5}), world({5, 0, -5}), world({5, 0, 5}), world({-5, 0, 5})};
    // The w of 0 leaves the translation out, since this is a direction and not a point.
    const glm::vec3 up = glm::vec3(m * glm::vec4(0, 1, 0, 0));
    add(p[0], p[1], p[2], up);
    add(p[0], p[2], p[3], up);
    return;
  }
  glm::vec3 c[8];
  // The bits of i pick the side on x, y and z: corner 5 is (+, -, +), and corners 2, 3, 6 and 7
  // form the top.
  for (int i = 0; i < 8; ++i) c[i] = world({i & 1 ? 0.5f : -0.5f, i & 2 ? 0.5f : -0.5f, i & 4 ? 0.5f : -0.5f});
  const glm::vec3 mid = world(glm::vec3(0));
  // Each face as four corner indices; its outward direction is from the box's centre to the face's.
  static const int faces[6][4] = {{0, 1, 3, 2}, {4, 5, 7, 6}, {0, 1, 5, 4}, {2, 3, 7, 6}, {0, 2, 6, 4}, {1, 3, 7, 5}};
  for (const auto& f : faces) {
    const glm::vec3 faceMid = (c[f[0]] + c[f[1]] + c[f[2]] + c[f[3]]) * 0.25f;
    add(c[f[0]], c[f[1]], c[f[2]], faceMid - mid);
    add(c[f[0]], c[f[2]], c[f[3]], faceMid - mid);
  }
}

void NavMeshSurface::OnEnable() { NavWorld::Of(world()).AddSurface(*this); }
void NavMeshSurface::OnDisable() {
  // Only looked up here, where OnEnable goes through AddSystem; with no system there is nothing to
  // leave.
  if (auto* nav = world().GetSystem<NavWorld>()) nav->RemoveSurface(*this);
}

void NavMeshAgent::OnEnable() {
  nav_ = &NavWorld::Of(world());
  nav_->AddAgent(*this);
}
void NavMeshAgent::OnDisable() {
  if (nav_) nav_->RemoveAgent(*this);
  nav_ = nullptr;
}


bool NavMeshAgent::SetDestination(const glm::vec3& target) {
  NavWorld* nav = nav_;
  return nav && nav->SetDestination(*this, target);
}
void NavMeshAgent::ResetPath() {
  if (NavWorld* nav = nav_) nav->ResetPath(*this);
}
bool NavMeshAgent::Warp(const glm::vec3& position) {
  NavWorld* nav = nav_;
  return nav && nav->Warp(*this, position);
}
glm::vec3 NavMeshAgent::destination() const {
  NavWorld* nav = nav_;
  return nav ? nav->Destination(*this) : transform().Position();
}
bool NavMeshAgent::hasPath() const {
  NavWorld* nav = nav_;
  return nav && nav->HasPath(*this);
}
bool NavMeshAgent::isOnNavMesh() const {
  NavWorld* nav = nav_;
  return nav && nav->OnMesh(*this);
}
float NavMeshAgent::remainingDistance() const {
  NavWorld* nav = nav_;
  return nav ? nav->RemainingDistance(*this) : 0.0f;
}
glm::vec3 NavMeshAgent::desiredVelocity() const {
  NavWorld* nav = nav_;
  return nav ? nav->DesiredVelocity(*this) : glm::vec3(0);
}
glm::vec3 NavMeshAgent::velocity() const {
  NavWorld* nav = nav_;
  return nav ? nav->Velocity(*this) : glm::vec3(0);
}
void NavMeshAgent::SetVelocity(const glm::vec3& v) {
  if (NavWorld* nav = nav_) nav->SetVelocity(*this, v);
}
bool NavMeshAgent::isStopped() const {
  NavWorld* nav = nav_;
  return nav && nav->Stopped(*this);
}
void NavMeshAgent::SetStopped(bool stopped) {
  if (NavWorld* nav = nav_) nav->SetStopped(*this, stopped);
}

void RegisterNavTypes() {
  RegisterComponent<NavMeshSurface>("NavMeshSurface");
  RegisterComponent<NavMeshAgent>("NavMeshAgent");
}

}  // namespace engine
