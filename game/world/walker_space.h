// Where people on foot may not go: the bus's body and the stop shelter's walls. Passengers and
// pedestrians both step round these boxes, sliding along the side they meet towards the shorter
// way round; a walk that starts inside a box or ends in it (boarding through the door) is let through.
#pragma once

#include <vector>

#include <glm/glm.hpp>

namespace engine {
class BoxCollider;
class GameObject;
class World;
}  // namespace engine

namespace game {

// A solid box seen from above, with the heights it spans.
struct SolidBox {
  glm::vec2 centre{0};
  glm::vec2 axisX{1, 0}, axisZ{0, 1};
  glm::vec2 half{0.5f};
  float yMin = 0, yMax = 1;

  static SolidBox Of(const engine::BoxCollider& box);
  // Whether a flat point lies inside, grown by `margin` on every side.
  bool Contains(const glm::vec3& p, float margin = 0) const;
  // Whether a walker with its feet at `feetY` would walk into it (not a kerb or a platform it steps on).
  bool InTheWayAt(float feetY) const { return yMax > feetY + 0.35f && yMin < feetY + 1.8f; }
};

// Keeps clear of the boxes by this much (about a walker's half width).
inline constexpr float kKeepOutMargin = 0.3f;

// The step a walker at `at` takes towards `goal`, turned so it stays out of every box.
glm::vec3 KeepOut(const std::vector<SolidBox>& boxes, const glm::vec3& at, const glm::vec3& step, const glm::vec3& goal);

// The boxes near `at` (within `reach` m) a walker keeps out of: every bus body (the solid boxes on a
// vehicle controller's object) and, through `shelters`, the stops' solid parts.
void WalkerObstacles(engine::World& world, const glm::vec3& at, float reach, std::vector<SolidBox>& out);

// Adds the solid boxes of `go` (and, with `children`, of everything under it) near `at` to `out`.
void AddSolidBoxes(const engine::GameObject& go, bool children, const glm::vec3& at, float reach, std::vector<SolidBox>& out);

// Filled in by the stops layer, which knows its shelters and passengers: `shelters` lists the
// stops' objects (their solid parts are the boxes under them), in the world's order.
struct WalkerSpaceHooks {
  static inline void (*shelters)(engine::World&, std::vector<const engine::GameObject*>& out) = nullptr;
  static inline void (*passengers)(engine::World&, std::vector<glm::vec3>& out) = nullptr;
};

}  // namespace game
