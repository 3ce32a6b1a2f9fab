// Sizes and coordinates against the world's bounds.
#include "game/level/checks/bounds_check.h"

#include <cmath>
#include <sstream>

#include "engine/core/game_object.h"
#include "engine/core/world.h"
#include "engine/core/world_bounds.h"
#include "engine/physics/collider.h"
#include "engine/traffic/traffic_lane.h"

namespace game {
namespace {

// Walks a scene's object tree from its roots and reports positions, scales, box sizes and traffic
// lanes that break the world's limits. CheckSceneBounds starts Check on each root, Check calls
// itself for the children, and the fault counts add up on the way back. Vec only formats
// coordinates for the messages.
std::string Vec(const glm::vec3& v) {
  std::ostringstream s;
  s << "(" << v.x << ", " << v.y << ", " << v.z << ")";
  return s.str();
}

// Compares magnitudes, so a mirrored scale of -2 is treated like 2. The finite test is needed
// because NaN compares false with the limit and would pass.
bool SizeInBounds(const glm::vec3& v) {
  for (int i = 0; i < 3; ++i)
    if (!std::isfinite(v[i]) || std::abs(v[i]) > engine::kMaxWorldSize) return false;
  return true;
}

// Counts faults, not objects: one with both a bad position and a bad scale adds 2.
int Check(const engine::GameObject& go, const std::function<void(const std::string&)>& report) {
  int faults = 0;
  auto fault = [&](const std::string& what) {
    ++faults;
    report("Scene authoring error: " + go.Path() + ": " + what);
  };
  const std::string km = std::to_string(int(engine::kMaxWorldCoordinate / 1000)) + " km";
  if (const glm::vec3 p = go.transform().Position(); !engine::InWorldBounds(p))
    fault("its position " + Vec(p) + " is more than " + km + " from the origin");
  if (const glm::vec3 s = go.transform().LocalScale(); !SizeInBounds(s))
    fault("its scale " + Vec(s) + " is past " + std::to_string(int(engine::kMaxWorldSize)));
  if (const auto* box = go.GetComponent<engine::BoxCollider>(); box && !SizeInBounds(box->size))
    fault("its BoxCollider's size " + Vec(box->size) + " is past " + std::to_string(int(engine::kMaxWorldSize)) + " m");
  if (const auto* lane = go.GetComponent<engine::TrafficLane>()) {
    const std::vector<glm::vec3> points = lane->WorldPoints();
    double length = 0;
    bool inside = true;
    for (size_t i = 0; i < points.size(); ++i) {
      inside = inside && engine::InWorldBounds(points[i]);
      if (i > 0) length += glm::distance(glm::dvec3(points[i - 1]), glm::dvec3(points[i]));
    }
    // The closing leg counts only from three points up: a loop through (0,0), (3,0) and (3,4)
    // measures 3 + 4 + 5 = 12.
    if (lane->loop && points.size() > 2) length += glm::distance(glm::dvec3(points.back()), glm::dvec3(points.front()));
    // A lane with a point out of bounds gets this fault alone; its length is judged only when all
    // its points are inside.
    if (!inside) fault("its TrafficLane has a point more than " + km + " from the origin");
    else if (!(length <= engine::kMaxPathLength))
      fault("its TrafficLane is " + std::to_string(std::llround(length / 1000)) + " km long, more than " +
            std::to_string(int(engine::kMaxPathLength / 1000)) + " km");
  }
  for (const auto& child : go.children()) faults += Check(*child, report);
  return faults;
}

}  // namespace

int CheckSceneBounds(const engine::Scene& scene, const std::function<void(const std::string&)>& report) {
  int faults = 0;
  for (const auto& root : scene.roots()) faults += Check(*root, report);
  return faults;
}

}  // namespace game
