// The autopilot: drives its vehicle along a route of waypoints to the current finish point and
// parks it there with all four wheels inside the finish point's box, through the same inputs a
// player has (pedals, steering, handbrake, the engine key). It never moves the body itself.
//
// The current finish point is the first of `finishPoints` that is active (a level switches on one
// stop at a time). Handed the vehicle back with the engine off (a stop switches it off) it presses
// the engine key, as a player would. Frozen (kinematic) it waits.
//
// It holds back for a vehicle in its way: straight ahead, and along its leg round bends and over
// crests (a metre above the ground, either side of the leg close in), keeping one it lost from
// sight where it was for two seconds. It lets a car going its way on its left (one pulling round it
// while it stood) go by before it pulls out, and brakes when either turns towards the other; the
// sloppy driver does not.
//
// Sloppy, it drives like a new player, every choice drawn from its seed (the same seed drives the
// same way): it weaves within its lane, brakes late and overshoots each bay by 5 to 15 m and then
// reverses back before creeping in, stops for 10 to 30 s in its lane once or twice on the route,
// takes one bend wide, and cruises faster on the straights.
//
// At a junction with lights (the world's traffic knows them) it stops short of the stop line on red,
// and on amber unless its middle will be over the line before red; it goes on green. Before a turn
// through a junction it asks for the indicator on that side (Indicator(); the game's dashboard
// switches it, as a player's press would) until the turn is done.
#pragma once

#include <array>
#include <vector>

#include <glm/glm.hpp>

#include "engine/core/reflection.h"
#include "engine/traffic/junction.h"

namespace engine {

class VehicleController;
class Rigidbody;

enum class AutopilotState { Idle, StartingEngine, Driving, Parked, Frozen, Missed, Reversing, Pausing };
constexpr auto EnumEntries(AutopilotState) {
  using S = AutopilotState;
  return std::array{std::pair{S::Idle, "Idle"},     std::pair{S::StartingEngine, "StartingEngine"},
                    std::pair{S::Driving, "Driving"}, std::pair{S::Parked, "Parked"},
                    std::pair{S::Frozen, "Frozen"}, std::pair{S::Missed, "Missed"},
                    std::pair{S::Reversing, "Reversing"}, std::pair{S::Pausing, "Pausing"}};
}

class Autopilot : public Component {
 public:
  Autopilot() {  // room for a long leg up front: planning one in play allocates nothing
    leg_.reserve(4096);
    legS_.reserve(4096);
    vLimit_.reserve(4096);
  }
  float cruiseSpeed = 30;               // km/h on the straights
  float lateralAcceleration = 2.0f;     // m/s^2 it allows itself in a bend
  float deceleration = 1.6f;            // m/s^2 it plans its stops with
  Ref<GameObject> route;                // its children, in order, are the waypoints
  std::vector<Ref<GameObject>> finishPoints;
  bool sloppy = false;         // drives like a new player (above); set before it is enabled
  bool indicate = true;        // asks for the indicator before its turns at junctions
  uint64_t sloppySeed = 1;

  AutopilotState state() const { return state_; }
  // The finish point it is driving to (or parked at); null when none is active.
  GameObject* destination() const { return destination_.Get(); }
  // At rest with every wheel's centre inside the destination's box.
  bool Parked() const { return state_ == AutopilotState::Parked; }
  // Whether every wheel of `vehicle` is inside `finish`'s box (its BoxCollider) now.
  static bool WheelsInside(const VehicleController& vehicle, const GameObject& finish);
  // The indicator it wants on now: -1 left, 1 right, 0 none.
  int Indicator() const { return indicator_; }

  void OnEnable() override;
  void OnDisable() override;
  void FixedUpdate() override;

  static void Describe(TypeBuilder<Autopilot>& t) {
    t.Field("cruiseSpeed", &Autopilot::cruiseSpeed).Field("lateralAcceleration", &Autopilot::lateralAcceleration)
        .Field("deceleration", &Autopilot::deceleration).Field("route", &Autopilot::route)
        .Field("finishPoints", &Autopilot::finishPoints).Field("indicate", &Autopilot::indicate);
  }

 private:
  void PlanLeg(const glm::vec3& from, const glm::vec3& heading);
  float Along(const glm::vec3& p, size_t& segment) const;  // arc length of p's projection on the leg
  glm::vec3 PointAt(float s) const;
  float SpeedLimitAhead(float s, float speedMps) const;
  float GroundAt(size_t i) const;
  glm::vec3 GroundPointAt(float s) const;
  float GapAlongLeg(const glm::vec3& nose, float sNose, const Rigidbody& own) const;
  void YieldToPassing(const VehicleController& v, const glm::vec3& pos, const glm::vec3& fwd, float rear, float front,
                      float& target, float steer);
  // stopIn: metres to where it must stand, or < 0 when no stop is near.
  void Drive(VehicleController& v, float targetKmh, float steer, bool hold, float stopIn = -1);
  // The sloppy driver's mistakes.
  float Draw(float lo, float hi);  // from the seed
  void PlanMistakes();             // for the whole route, once enabled
  void PlanLegMistakes();          // for the leg just planned
  float SideOffset(float s) const;  // metres right of the leg the driver aims at s
  glm::vec3 RightOf(float s) const;
  bool Reverse(VehicleController& v, const glm::vec3& pos, const glm::quat& rot, float rear, float remaining);
  // The junctions on the leg just planned: its stop lines and its turns.
  void PlanJunctions();
  // The speed (km/h) that keeps it short of a stop line it must stop at, or of the queue standing
  // there; `stopIn` gets the metres.
  float LightLimit(float sCentre, float nose, float mps, const glm::vec3& pos, const glm::vec3& fwd, float& stopIn);

  AutopilotState state_ = AutopilotState::Idle;
  Ref<GameObject> destination_;
  std::vector<glm::vec3> leg_;    // the path to the destination and a little past it
  std::vector<float> legS_;       // arc length at each leg point
  std::vector<float> vLimit_;     // m/s the bend at each leg point allows
  std::vector<glm::vec3> ptsScratch_, rawScratch_;  // PlanLeg's working lists
  std::vector<float> ptsY_, rawY_;  // and their heights (the leg is flat)
  std::vector<float> legGuessY_;    // the route's height at each leg point, between its waypoints
  mutable std::vector<float> legY_; // the ground there, found as it is first looked along
  float stopS_ = 0;               // arc length of the destination's centre
  size_t centreSeg_ = 0, rearSeg_ = 0, noseSeg_ = 0;
  float yieldedFor_ = 0;          // seconds it has let a car on its left go by
  unsigned scanStep_ = 0;         // counts its steps, for what it looks for every few
  float sideGap_ = 1e9f;          // the car on its left last seen: metres off its flank
  glm::vec3 sideFwd_{0};          // and which way it goes
  Ref<const Rigidbody> sideBody_; // that car, where it was and when: whether it moves
  glm::vec3 sideAt_{0};
  double sideWhen_ = 0;
  bool sideMoving_ = false;
  float seenGap_ = 0, seenFor_ = 0;  // the last car seen in its way: metres off now, seconds it is kept
  float integral_ = 0;
  double engineKeyAt_ = -1;       // when the engine key was last pressed
  bool warnedEngine_ = false;
  int routeStamp_ = -1;           // the route's child count when the leg was planned
  // The vehicle's measurements: wheelbase (m), steering lock (rad) and the speed (km/h) it halves at.
  float wheelbase_ = 7, maxSteer_ = 0.6f, falloffKmh_ = 25;

  struct LegLine {  // a stop line across the leg, at arc length s
    float s = 0;
    Ref<Junction> junction;
  };
  struct LegTurn {  // the leg turns through a junction between from and to; side -1 left, 1 right
    float from = 0, to = 0;
    int side = 0;
  };
  std::vector<LegLine> legLines_;
  std::vector<LegTurn> legTurns_;
  int indicator_ = 0;
  const Junction* waitingAt_ = nullptr;  // the junction whose light it is stopping for (for its log line)

  uint64_t rng_ = 0;
  int legIndex_ = -1;                // which finish point the leg goes to, in the route's order
  std::vector<float> pauseSeconds_;  // per leg: how long it stops somewhere along it (0: it does not)
  int wideLeg_ = -1;                 // the leg whose first bend it takes wide
  float wideBy_ = 0;
  float weaveAmp_ = 0, weaveWave_ = 60, weavePhase_ = 0;
  float overshoot_ = 0;              // metres past this leg's bay it brakes to
  bool overshootPending_ = false;
  float pauseAt_ = -1, pauseLeft_ = 0;  // arc length of this leg's stop, and its seconds
  float bendFrom_ = 0, bendTo_ = -1, bendSide_ = 0;  // the wide bend's stretch, and which way is out
  bool reverseArmed_ = false;        // the brake released once, so the next press reverses
  float missBy_ = 2.3f;              // metres to the left of the bay it runs past it
  float missFrom_ = 0;               // from where on the leg it moves out for that
  float stuckFor_ = 0;               // seconds on the throttle without moving
  float backTo_ = 6;                 // metres short of the bay's centre it backs up to
};

}  // namespace engine
