// A content check for --validate: every position, scale, box and traffic lane of a scene within
// the world's bounds (engine/core/world_bounds.h). A lane thousands of kilometres long, or a
// waypoint at 2^31 m, plays as a hang or a leg of billions of points.
#pragma once

#include <functional>
#include <string>

namespace engine {
class Scene;
}

namespace game {

// Reports each object outside the bounds, by path; returns how many.
int CheckSceneBounds(const engine::Scene& scene, const std::function<void(const std::string&)>& report);

}  // namespace game
