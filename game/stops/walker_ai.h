// What the passenger and the conductor walkers share: a straight walk from point to point at a
// fixed distance per physics step, no path finding.
#pragma once

#include <vector>

#include "engine/core/reflection.h"
#include "game/world/walker_space.h"

namespace game {

class BusHandler;

class WalkerAI : public engine::Component {
 public:
  // Room for the boxes round a bay up front: the first step beside the bus allocates nothing.
  WalkerAI() { obstacles_.reserve(32); }
  static constexpr float kWalkSpeed = 0.03f;  // per physics step
  static constexpr float kArriveDistance = 0.5f;
  // Walkers keep about half a metre between them (centre to centre, with their own width), queueing
  // behind one ahead; never for long, so two that meet head on cannot hold each other up for ever.
  static constexpr float kSpacing = 0.9f;
  static constexpr float kMaxQueueSeconds = 2.0f;

  // The path now walked; its length is authored, its entries are copied from the bus's paths.
  std::vector<engine::Ref<engine::GameObject>> Points;
  float agentSpeed = kWalkSpeed;
  int destPoint = 0;
  bool isStop = false;
  bool isReach = false;

  // Arrival test, then a step towards the point headed for.
  void FixedUpdate() override;
  // Heads for the next point, or ends the path.
  void GotoNextPoint();

  // Knocked by the bus: put at `to` (beside it), and standing there for `seconds` before it walks on.
  void Knocked(const glm::vec3& to, double seconds);
  bool knocked() const;

  const glm::vec3& agentDestination() const { return agentDestination_; }
  // How many entries of Points this walk uses: the copied ones, up to the first unset entry.
  size_t WalkLength() const { return walkLength_; }

  // What the walker space asks of the stops: their shelters' solid parts, and the walkers on their way.
  static void ShelterParts(engine::World& world, std::vector<const engine::GameObject*>& out);
  static void PassengersWalking(engine::World& world, std::vector<glm::vec3>& out);

  static void Describe(engine::TypeBuilder<WalkerAI>& t) {
    t.Field("Points", &WalkerAI::Points)
        .Field("agentSpeed", &WalkerAI::agentSpeed)
        .Field("destPoint", &WalkerAI::destPoint)
        .Field("isStop", &WalkerAI::isStop)
        .Field("isReach", &WalkerAI::isReach)
        .Method("GotoNextPoint", &WalkerAI::GotoNextPoint);
  }

 protected:
  // The rig of the player bus, whose paths the walkers copy; null (and logged) when there is none.
  BusHandler* PlayerBusRig(const char* why);
  // Overwrites Points from the front with `path`; walks only what both hold. False if nothing is left.
  bool CopyPath(const std::vector<engine::Ref<engine::GameObject>>& path, const char* pathName);
  // Uses Points as authored, up to the first unset entry.
  void UseOwnPoints();
  // Aims at the first point of the walk and turns to look at it.
  void HeadForFirstPoint();
  void ResetWalk();
  virtual void OnPathEnd() = 0;

 private:
  glm::vec3 agentDestination_{0};
  glm::quat agentRotation_{1, 0, 0, 0};
  size_t walkLength_ = 0;
  bool endPending_ = false;  // a leg with nothing to walk ends on the next physics step
  float queued_ = 0;         // seconds stood behind another walker
  double knockedUntil_ = -1; // knocked by the bus, it stands until then
  std::vector<SolidBox> obstacles_;  // kept between steps, so looking allocates nothing
  // Whether another walker or a pedestrian stands within arm's length ahead on the way `dir`.
  bool SomeoneAhead(const glm::vec3& position, const glm::vec3& dir) const;
};

}  // namespace game
