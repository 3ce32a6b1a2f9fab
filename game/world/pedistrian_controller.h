// A pedestrian that wanders the navigation mesh for ever: a random point near it, walk there,
// and on to the next once it is within the agent's stopping distance of the goal. A new goal is
// always farther than that distance, so a leg never ends the moment it is picked.
#pragma once

#include <array>

#include "engine/anim/animator.h"
#include "engine/core/reflection.h"
#include "engine/nav/nav_components.h"
#include "game/world/walker_space.h"

namespace game {

enum class Behaviour { None = 0, Petroling = 1 };
constexpr auto EnumEntries(Behaviour) {
  return std::array{std::pair{Behaviour::None, "None"}, std::pair{Behaviour::Petroling, "Petroling"}};
}

class PedistrianController : public engine::Component {
 public:
  static constexpr const char* kSearchArea = "Test";
  static constexpr float kStoppingDistance = 5;
  // A new goal lies at least this far away (straight, so along the path too): a walk of a metre
  // or more, not a goal already reached that would be picked again next frame.
  static constexpr float kMinLeg = kStoppingDistance + 1;
  static constexpr int kPickTries = 8;          // candidates a pick looks at before it gives up
  static constexpr double kRetrySeconds = 0.1;  // a pick that gave up is tried again this much later

  Behaviour behaviour = Behaviour::Petroling;
  float walkSpeed = 1;
  float radiusToFindPoint = 10;
  glm::vec3 randomDirection{0};   // the last random candidate, world space
  glm::vec3 destinationPoint{0};  // the current goal
  glm::vec3 finalPosition{0};     // the last point the search found on the mesh

  // Room up front for the passengers and boxes met on the way: meeting them allocates nothing.
  PedistrianController() {
    passengers_.reserve(64);
    obstacles_.reserve(32);
  }
  void Start() override;
  void Update() override;

  // A random point within radiusToFindPoint of the pedestrian, snapped to the mesh of the area
  // "Test"; false when the mesh has no point near the candidate (nothing else changes then).
  bool FindPoint();

  // Knocked by the bus: put at `to` (beside it), and standing there for `seconds` before it walks on.
  void Knocked(const glm::vec3& to, double seconds);
  bool knocked() const;

  // Scaled seconds since the pedestrian last moved (a large number before it ever has).
  double SecondsSinceMoved() const;
  engine::NavMeshAgent* navAgent() const { return agent.Get(); }
  engine::Animator* animator() const { return Anim.Get(); }

  static void Describe(engine::TypeBuilder<PedistrianController>& t);

 private:
  static constexpr float kStepAsideDistance = 1.2f;  // a passenger this near ahead, it steps aside
  static constexpr float kLookAhead = 0.2f;          // seconds ahead it looks for the bus and the shelter
  // The agent's velocity turned aside for passengers and round the bus body and the shelter.
  glm::vec3 AroundOthers(glm::vec3 velocity);
  void SendToNewPoint();
  int SearchMask();

  engine::Ref<engine::Animator> Anim;
  engine::Ref<engine::NavMeshAgent> agent;
  glm::vec3 lastPosition_{0};
  double lastMoved_ = -1e9;
  double knockedUntil_ = -1;
  double pickAgainAt_ = -1;  // scaled time of the next pick after one that gave up
  std::vector<glm::vec3> passengers_;
  std::vector<SolidBox> obstacles_;
};

struct PedestrianCounts {
  int alive = 0;              // pedestrians on active objects
  int movedInLastSecond = 0;  // of those, the ones that moved within the last scaled second
};
PedestrianCounts CountPedestrians(const engine::World& world);

}  // namespace game
