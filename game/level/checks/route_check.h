// Content checks for --validate on each level's route as the autopilot drives it: from the spawn
// point along Route/Waypoints to the stop of every objective in turn.
//
// Clock: a timed level's route, driven as the autopilot drives it with each stop's own handling time, takes
// at most kMaxRouteShareOfClock of the level's limit. The autopilot is the careful driver (30 km/h,
// slow round corners); a player at normal speeds has far more in hand, and the estimate runs a few
// per cent over the autopilot's real drive on open roads.
//
// Stop bays, each objective's FinishPoint with its trigger box:
// - big enough: the footprint holds the wheel centres of every bus the level can be played with,
//   with kBaySlackLength and kBaySlackWidth to spare for where a bus comes to a stand;
// - reached: the waypoint path passes through the box's footprint running along the bay (within
//   kMaxBayAngleDeg of the box's long axis), so a bus on the path parks with its wheels inside;
// - clear approach: along the path from the previous stop (or the spawn) into the box, a bus-wide
//   corridor (kCorridorHalfWidth either side of the path, from kBodyLow to kBodyHigh above the
//   surface) meets no solid static scenery collider (boxes, spheres, capsules; meshes are surfaces);
// - on the drivable surface: the box's centre and four footprint corners each stand on a static
//   mesh collider (the ground, a road ribbon, a hillside) or a box top, within kSurfaceTolerance of
//   the box's floor.
//
// Bays a driver can hit: the waypoint path runs straight (within kStraightDeg of the bay's axis) for
// kStraightApproach metres before the bay and kStraightExit after it.
//
// Closed area: rays from the route (every kEdgeRayStep metres, to both sides, and on past both ends)
// each meet a solid static collider within kEdgeReach metres, over ground all the way.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include <glm/glm.hpp>

namespace engine {
class GameObject;
}

namespace game {

class ZRK_GameController;
struct Level_Data;

// The clock is checked against the autopilot's own careful drive (its default cruise, its grip in
// bends, its braking) and the bus's pull-away; a player at normal speeds has more in hand.
inline constexpr float kCheckSpeedKmh = 30.0f;
inline constexpr float kCheckLateralAcceleration = 2.0f, kCheckDeceleration = 1.6f, kCheckAcceleration = 1.2f;
// The city bus's wheelbase (m), steering lock (rad) and the speed (km/h) its steering halves at.
inline constexpr float kCheckWheelbase = 7.0f, kCheckSteerLock = 0.6f, kCheckSteerFalloffKmh = 25.0f;
inline constexpr float kMaxRouteShareOfClock = 2.0f / 3.0f;  // a third of the clock to spare
inline constexpr float kMaxBayAngleDeg = 25.0f;
inline constexpr float kBaySlackLength = 2.0f, kBaySlackWidth = 0.6f;
inline constexpr float kCorridorHalfWidth = 1.3f;  // half the widest bus, with a hand's breadth spare
inline constexpr float kBodyLow = 0.6f, kBodyHigh = 3.0f;
inline constexpr float kSurfaceTolerance = 0.5f;
inline constexpr float kStraightApproach = 40.0f, kStraightExit = 15.0f, kStraightDeg = 8.0f;
inline constexpr float kEdgeRayStep = 10.0f, kEdgeReach = 30.0f, kEndReach = 80.0f;

// Seconds a stop of each kind holds the bus from its park to its objective (camera, doors, the
// walkers' timelines), with `passengers` walkers: measured on the city levels, rounded up.
float StopSeconds(int passengerPointKind, int passengers);

// The path the autopilot follows: the spawn point, then the waypoints in order. Empty when the level
// has no spawn point or fewer than two waypoints.
std::vector<glm::vec3> WaypointPath(const engine::GameObject& levelObject, const engine::GameObject* spawn);
float PathLength(const std::vector<glm::vec3>& path);
// Seconds the level's route takes as the clock check drives it, with each stop's own time; below
// zero when the level has no spawn point and waypoints to time.
float RouteEstimateSeconds(const Level_Data& data);

// Each check reports every fault with the level's number and name; returns how many.
int CheckRouteClocks(const ZRK_GameController& controller, const std::function<void(const std::string&)>& report);
int CheckStopBays(const ZRK_GameController& controller, const std::function<void(const std::string&)>& report);
int CheckBayApproaches(const ZRK_GameController& controller, const std::function<void(const std::string&)>& report);
int CheckClosedAreas(const ZRK_GameController& controller, const std::function<void(const std::string&)>& report);

}  // namespace game
