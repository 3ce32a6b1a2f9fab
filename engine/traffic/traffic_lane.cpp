// TrafficLane: registers itself with the world's traffic while enabled.
#include "engine/traffic/traffic_lane.h"

#include "engine/core/world.h"
#include "engine/traffic/traffic_system.h"

namespace engine {

// Converts a lane's points with its object's transform at the time of the call, and registers the
// lane with the world's TrafficSystem while enabled. Disabling does nothing if that system does
// not exist.
std::vector<glm::vec3> TrafficLane::WorldPoints() const {
  const glm::mat4 m = transform().LocalToWorldMatrix();
  std::vector<glm::vec3> out;
  out.reserve(points.size());
  for (const glm::vec3& p : points) out.push_back(glm::vec3(m * glm::vec4(p, 1)));
  return out;
}

void TrafficLane::OnEnable() { TrafficSystem::Of(world()).AddLane(*this); }

void TrafficLane::OnDisable() {
  if (TrafficSystem* t = world().GetSystem<TrafficSystem>()) t->RemoveLane(*this);
}

}  // namespace engine
