// The world's navigation: a Recast/Detour mesh built from the active NavMeshSurfaces, nearest-point
// queries on it, and one Detour crowd that moves every enabled NavMeshAgent in the Update phase.
//
// The mesh is built when it is first needed (a query, a destination, an agent to move) after the
// set of surfaces changed, so surfaces switched off or destroyed before that never reach it: the
// level controller switches the other levels' scenery off while the scene wakes, and the first
// pedestrian's Start then builds the mesh of the level being played only.
//
// Areas are named by the surfaces: "Walkable" is area 0 and "Not Walkable" (obstacles) area 1;
// other names take the next numbers in the order surfaces first use them, 16 in all. An area
// mask has bit n for area n; kAllNavAreas takes every one.
#pragma once

#include <memory>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include <glm/glm.hpp>

#include "engine/core/log.h"
#include "engine/core/object.h"
#include "engine/core/system.h"

namespace engine {

class GameObject;
class NavMeshSurface;
class NavMeshAgent;

inline constexpr int kAllNavAreas = -1;
inline constexpr int kMaxNavAreas = 16;

struct NavMeshHit {
  glm::vec3 position{0};
  float distance = 0;
  int area = -1;
  bool hit = false;
};

// How the mesh is voxelised; the defaults suit people on pavements.
struct NavBuildSettings {
  float cellSize = 0.3f;
  float cellHeight = 0.05f;
  float agentRadius = 0.3f;   // walls and edges are kept this far away
  float agentHeight = 1.8f;
  float agentMaxClimb = 0.4f;
  float agentMaxSlope = 45;   // degrees
  int tileCells = 128;        // tile side in cells
};

struct NavMeshStats {
  int tiles = 0;
  int polygons = 0;
  int surfaces = 0;
  double buildMilliseconds = 0;
  int builds = 0;
};

class NavWorld final : public System {
 public:
  NavWorld();
  ~NavWorld() override;

  // The world's navigation, made on first use.
  static NavWorld& Of(World& world);

  std::string_view Name() const override { return "Navigation"; }
  void OnCreated() override;
  void Run(Phase phase, double dt) override;
  void OnSceneUnloading(Scene& scene) override;

  // ---- areas ----
  // The area's number, or -1 when no surface has named it.
  int AreaFromName(std::string_view name) const;
  const std::vector<std::string>& AreaNames() const;

  // ---- the mesh ----
  NavBuildSettings settings;
  // Builds now from the active surfaces; false when nothing is walkable.
  bool Build();
  // Builds if the surfaces changed since the last build; true when there is a mesh.
  bool EnsureBuilt();
  bool HasMesh() const;
  const NavMeshStats& Stats() const { return stats_; }

  // The mesh point nearest `source` within `maxDistance`, on polygons of the areas in `areaMask`.
  bool SamplePosition(const glm::vec3& source, NavMeshHit& hit, float maxDistance, int areaMask = kAllNavAreas);

  // ---- agents ----
  int AgentCount() const { return int(agents_.size()); }
  // Agents within kFocusRadius (m, across the ground) of `focus` move every frame; those further
  // away one frame in eight, by the time of all eight. No focus (the default): every agent every
  // frame. The game focuses on the player's bus, so what the player sees is never thinned.
  static constexpr float kFocusRadius = 60;
  void SetFocus(const GameObject* focus);
  // The agents that were within kCloseRadius of the focus at the last crowd update (every agent
  // without a focus): all that can be near it now, for callers (the bus's footprint) that must not
  // look at every walker of the level.
  static constexpr float kCloseRadius = 20;
  const std::vector<NavMeshAgent*>& CloseAgents() const { return close_; }
  // Microseconds the last crowd update took (the benchmark reads it).
  double LastCrowdMicroseconds() const { return lastCrowdMicros_; }
  // Path searches planned since the world began (a destination set, an agent re-added).
  long long PathSearches() const { return pathSearches_; }

  // For callers that would repeat a message every frame or for every agent.
  void LogOnce(const std::string& key, LogLevel level, std::string_view message) const;

  // ---- component plumbing ----
  void AddSurface(NavMeshSurface& surface);
  void RemoveSurface(NavMeshSurface& surface);
  void AddAgent(NavMeshAgent& agent);
  void RemoveAgent(NavMeshAgent& agent);
  bool SetDestination(NavMeshAgent& agent, const glm::vec3& target);
  void ResetPath(NavMeshAgent& agent);
  bool Warp(NavMeshAgent& agent, const glm::vec3& position);
  glm::vec3 Destination(const NavMeshAgent& agent) const;
  bool HasPath(const NavMeshAgent& agent) const;
  bool OnMesh(const NavMeshAgent& agent) const;
  float RemainingDistance(const NavMeshAgent& agent) const;
  glm::vec3 DesiredVelocity(const NavMeshAgent& agent) const;
  glm::vec3 Velocity(const NavMeshAgent& agent) const;
  void SetVelocity(NavMeshAgent& agent, const glm::vec3& v);
  bool Stopped(const NavMeshAgent& agent) const;
  void SetStopped(NavMeshAgent& agent, bool stopped);

 private:
  struct Detour;  // the Recast/Detour objects, kept out of this header
  struct AgentRecord;

  void Step(float dt);
  void DropMesh();
  bool EnsureCrowd();
  void AddToCrowd(AgentRecord& r);
  bool PlanPath(AgentRecord& r, const glm::vec3& target);
  void UpdateCorners(AgentRecord& r);
  void PushParams(AgentRecord& r, bool force);
  void WriteTransform(AgentRecord& r, float dt);
  void RefreshAreas() const;
  AgentRecord* Record(const NavMeshAgent& agent);
  const AgentRecord* Record(const NavMeshAgent& agent) const;

  std::unique_ptr<Detour> dt_;
  std::vector<NavMeshSurface*> surfaces_;  // in the order they were enabled
  std::vector<std::unique_ptr<AgentRecord>> agents_;  // likewise
  std::vector<NavMeshAgent*> close_;                  // near the focus, at the last update
  mutable std::vector<std::string> areas_;
  mutable bool areasStale_ = false;
  bool dirty_ = true;
  NavMeshStats stats_;
  double lastCrowdMicros_ = 0;
  long long pathSearches_ = 0;
  Ref<const GameObject> focus_;
  unsigned farPhase_ = 0;
  float agentRadius_ = 0;  // the largest radius of the agents added
  mutable std::set<std::string, std::less<>> logged_;
};

}  // namespace engine
