// Autopilot: plan a leg along the route to the finish point, follow it by pure pursuit, and hold a
// speed that suits the bends ahead and the stop at the end.
#include "engine/vehicle/autopilot.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "engine/core/game_object.h"
#include "engine/core/log.h"
#include "engine/core/world_bounds.h"
#include "engine/core/world.h"
#include "engine/physics/collider.h"
#include "engine/physics/physics_world.h"
#include "engine/physics/rigidbody.h"
#include "engine/traffic/traffic_system.h"
#include "engine/vehicle/vehicle_controller.h"

namespace engine {

namespace {

constexpr float kKmh = 3.6f;
constexpr float kSpacing = 3;      // metres between the leg's points
constexpr float kLookForTraffic = 30;  // m ahead of the nose it watches for a vehicle in its way
constexpr float kTrafficGap = 4;       // m it stops short of one

// Metres from `nose` along `fwd` to the nearest body (a car) in the bus's path, beyond the bus's own
// colliders; kLookForTraffic when there is none that near. Three rays: the middle and either side.
// (Straight ahead only: GapAlongLeg looks round bends and over crests.)
float GapAhead(const glm::vec3& nose, const glm::vec3& fwd, const Rigidbody& own) {
  const glm::vec3 side = glm::normalize(glm::cross(glm::vec3(0, 1, 0), fwd));
  float best = kLookForTraffic;
  PhysicsWorld& physics = PhysicsWorld::Of(own.world());
  for (float off : {-1.0f, 0.0f, 1.0f}) {
    glm::vec3 from = nose + side * off + glm::vec3(0, 1.0f, 0);
    float travelled = 0;
    for (int tries = 0; tries < 8; ++tries) {
      RaycastHit hit;
      if (!physics.Raycast(from, fwd, kLookForTraffic - travelled, &hit, kGroupBody)) break;
      if (hit.collider && hit.collider->attachedRigidbody() == &own) {  // its own body: look past it
        travelled += hit.distance + 0.05f;
        from += fwd * (hit.distance + 0.05f);
        continue;
      }
      best = std::min(best, travelled + hit.distance);
      break;
    }
  }
  return best;
}

// The first body hit on the way from `from` to `to`, past the vehicle's own colliders: its distance
// from `from`, or a negative number when there is none.
float BodyOnSegment(const PhysicsWorld& physics, glm::vec3 from, const glm::vec3& to, const Rigidbody& own,
                    RaycastHit* found = nullptr) {
  const glm::vec3 d = to - from;
  const float length = glm::length(d);
  if (length < 1e-3f) return -1;
  const glm::vec3 dir = d / length;
  float travelled = 0;
  for (int tries = 0; tries < 8; ++tries) {
    RaycastHit hit;
    if (!physics.Raycast(from, dir, length - travelled, &hit, kGroupBody)) return -1;
    if (hit.collider && hit.collider->attachedRigidbody() == &own) {
      travelled += hit.distance + 0.05f;
      from += dir * (hit.distance + 0.05f);
      continue;
    }
    if (found) *found = hit;
    return travelled + hit.distance;
  }
  return -1;
}

constexpr float kUnknownY = -1e30f;   // a leg point's ground not yet looked for
constexpr float kLookAlongLeg = 45;  // m along the leg it watches, round bends and over crests
constexpr float kAlongStep = 5;      // m between the points it looks along
constexpr float kAlongWide = 20;     // m: this near it looks either side of the leg as well
constexpr float kAlongSide = 1.1f;   // m, that far out
constexpr float kRememberSeconds = 2;  // a car lost from sight stays where it was seen this long
constexpr float kStraightOff = 0.7f; // m the leg may leave the straight rays' line before it looks along it

// Cars travelling its way close on its left (one pulling round it while it stood): it lets them by
// before it pulls out, easing off for this long at most.
constexpr float kSideLook = 2.5f;       // m beyond its flank
constexpr float kYieldSeconds = 8;
constexpr float kCuttingIn = 0.06f;     // its heading this far (sine) towards the bus
constexpr float kSideMovingMps = 1.0f;   // a car beside it slower than this stands
constexpr float kSideClose = 1.5f;      // m off its flank: close
constexpr float kCutInBrakeKmh = 12;    // under the speed now: about 2.2 m/s^2 of braking
constexpr double kLookEvery = 0.04;     // seconds between looks ahead (whole fixed steps, at least one)
constexpr double kSideEvery = 0.1;      // and to its left

// Whether this step (the `step`th) is one of those that come every `seconds` at steps of `dt`.
bool Every(unsigned step, double seconds, double dt) {
  const unsigned n = dt > 0 ? unsigned(std::max(1.0, std::floor(seconds / dt + 0.5))) : 1u;
  return step % n == 0;
}

constexpr float kPastStop = 30;    // the leg runs on past the stop, so the look-ahead has somewhere to look
constexpr float kCreepKmh = 3.5f;  // the last metres into the bay
constexpr float kLineShort = 1.5f;    // m its nose stops short of a stop line
constexpr float kOverhang = 2.8f;     // m the nose stands ahead of the front wheels
constexpr float kAmberMargin = 0.4f;  // s: on through amber only if its middle is over this long before red
constexpr float kIndicateBefore = 40; // m before a junction it turns through it indicates
constexpr float kQueueSide = 2.2f;      // m either side of its heading a car counts as in its lane
constexpr float kQueueBeyond = 3;       // m past the line a car still counts as queued there
constexpr float kCarHalfLength = 2.6f;  // m from a car's middle to its rear, the longest model's
constexpr float kLightLogWithin = 30;  // m: it says it stops for a light once this near the line
constexpr float kTurnAngle = 0.7f;    // rad (40 degrees): a bend that much inside a junction is a turn there

glm::vec3 Flat(glm::vec3 v) {
  v.y = 0;
  const float l = glm::length(v);
  return l > 1e-5f ? v / l : glm::vec3(0, 0, 1);
}

// Where a wheel's centre is, from the body's physics pose.
glm::vec3 WheelCentre(const VehicleController& v, const WheelCollider& w) {
  const Rigidbody* rb = v.GetComponent<Rigidbody>();
  const glm::vec3 local = w.gameObject().parent() == &v.gameObject() ? w.transform().LocalPosition()
                                                                      : v.transform().InverseTransformPoint(w.transform().Position());
  if (!rb) return v.transform().TransformPoint(local);
  return rb->position() + rb->rotation() * local;
}

// The box a finish point parks in: its centre, rotation and half extents.
bool FinishBox(const GameObject& finish, glm::vec3& centre, glm::quat& rot, glm::vec3& half) {
  const BoxCollider* box = finish.GetComponent<BoxCollider>();
  if (!box) return false;
  const Transform& t = finish.transform();
  centre = t.TransformPoint(box->center);
  rot = t.Rotation();
  half = glm::abs(box->size * t.LossyScale()) * 0.5f;
  return true;
}

}  // namespace

bool Autopilot::WheelsInside(const VehicleController& vehicle, const GameObject& finish) {
  glm::vec3 centre, half;
  glm::quat rot;
  if (!FinishBox(finish, centre, rot, half) || vehicle.Wheels().empty()) return false;
  const glm::quat inv = glm::inverse(rot);
  for (const WheelCollider* w : vehicle.Wheels()) {
    const glm::vec3 local = inv * (WheelCentre(vehicle, *w) - centre);
    if (std::abs(local.x) > half.x || std::abs(local.y) > half.y || std::abs(local.z) > half.z) return false;
  }
  return true;
}

void Autopilot::OnEnable() {
  state_ = AutopilotState::Idle;
  destination_.Reset();
  leg_.clear();
  integral_ = 0;
  yieldedFor_ = 0;
  sideGap_ = 1e9f;
  seenFor_ = 0;
  engineKeyAt_ = -1;
  legIndex_ = -1;
  overshootPending_ = false;
  pauseAt_ = -1;
  bendTo_ = -1;
  if (sloppy) PlanMistakes();
}

// ---------------------------------------------------------------------------------------------
// The sloppy driver

float Autopilot::Draw(float lo, float hi) {
  // splitmix64: small, and the same on every platform.
  uint64_t z = (rng_ += 0x9E3779B97F4A7C15ull);
  z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
  z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
  z ^= z >> 31;
  return lo + (hi - lo) * float(double(z >> 11) / double(1ull << 53));
}

void Autopilot::PlanMistakes() {
  rng_ = sloppySeed * 0x2545F4914F6CDD1Dull + 1;
  const int legs = std::max<int>(1, int(finishPoints.size()));
  // One or two stops along the way, on legs of their own where there are enough.
  pauseSeconds_.assign(size_t(legs), 0);
  const int pauses = Draw(0, 1) < 0.5f ? 1 : 2;
  for (int p = 0; p < pauses; ++p) {
    int leg = std::min(legs - 1, int(Draw(0, float(legs))));
    for (int k = 0; k < legs && pauseSeconds_[size_t(leg)] > 0; ++k) leg = (leg + 1) % legs;
    pauseSeconds_[size_t(leg)] += Draw(10, 30);
  }
  wideLeg_ = std::min(legs - 1, int(Draw(0, float(legs))));
  wideBy_ = Draw(1.0f, 1.6f);
  weaveAmp_ = Draw(0.3f, 0.6f);
  weaveWave_ = Draw(45, 90);
  weavePhase_ = Draw(0, 6.2832f);
}

void Autopilot::PlanLegMistakes() {
  overshoot_ = Draw(5, 15);
  // Far enough beside the bay that the wheels on the far side stay out of its box.
  missBy_ = 2.3f;
  if (GameObject* dest = destination_.Get()) {
    glm::vec3 centre, half;
    glm::quat rot;
    float track = 1.1f;
    if (auto* v = GetComponent<VehicleController>(); v && !v->Wheels().empty()) {
      track = 1e9f;
      for (const WheelCollider* w : v->Wheels()) track = std::min(track, std::abs(w->transform().LocalPosition().x));
    }
    if (FinishBox(*dest, centre, rot, half)) missBy_ = std::max(half.x - track + 0.8f, 1.0f);
  }
  // Only on the straight before the bay: beside it in a bend it would run off the road.
  missFrom_ = stopS_ - 28;
  for (size_t i = 0; i < leg_.size(); ++i)
    if (legS_[i] > stopS_ - 40 && legS_[i] < stopS_ && vLimit_[i] < 20) missFrom_ = std::max(missFrom_, legS_[i] + 4);
  overshootPending_ = true;
  reverseArmed_ = false;
  const size_t leg = size_t(std::max(legIndex_, 0));
  pauseLeft_ = leg < pauseSeconds_.size() ? pauseSeconds_[leg] : 0;
  // Somewhere in the middle, clear of the start and of the bay's approach.
  pauseAt_ = -1;
  const float where = Draw(0.25f, 0.75f);
  if (pauseLeft_ > 0) {
    if (stopS_ > 90) pauseAt_ = 25 + where * (stopS_ - 90);
    else if (leg + 1 < pauseSeconds_.size()) pauseSeconds_[leg + 1] = std::max(pauseSeconds_[leg + 1], pauseLeft_);  // too short: the next leg
  }
  // The first bend of the wide leg: where the speed the bends allow first drops, to where it is back.
  bendTo_ = -1;
  if (int(leg) == wideLeg_) {
    for (size_t i = 2; i + 2 < leg_.size(); ++i) {
      if (vLimit_[i] > 20 || legS_[i] > stopS_ - 45) continue;
      size_t j = i;
      while (j + 2 < leg_.size() && vLimit_[j] <= 20) ++j;
      const glm::vec3 a = leg_[i - 2], b = leg_[i], c = leg_[std::min(j, leg_.size() - 1)];
      const float cross = (b.x - a.x) * (c.z - b.z) - (b.z - a.z) * (c.x - b.x);
      bendSide_ = cross < 0 ? -1.0f : 1.0f;  // a right-hand bend goes out to the left
      bendFrom_ = legS_[i] - 10;
      bendTo_ = legS_[j] + 8;
      Log::Info("Sloppy driver of " + gameObject().name() + " will take the bend " + std::to_string(int(legS_[i])) +
                " m into the leg to " + (destination_ ? destination_->name() : std::string("its stop")) + " wide");
      break;
    }
    if (bendTo_ < 0) wideLeg_ = std::min(int(pauseSeconds_.size()) - 1, wideLeg_ + 1);  // no bend here: the next leg
  }
}

glm::vec3 Autopilot::RightOf(float s) const {
  const glm::vec3 d = Flat(PointAt(s + 1) - PointAt(s - 1));
  return {d.z, 0, -d.x};
}

float Autopilot::SideOffset(float s) const {
  if (!sloppy) return 0;
  // Weaving, none in the last stretch to the bay nor just after pulling away.
  const float fade = std::clamp((stopS_ - 40 - s) / 20, 0.0f, 1.0f) * std::clamp((s - 5) / 15, 0.0f, 1.0f);
  float side = weaveAmp_ * fade * std::sin(6.2832f * s / weaveWave_ + weavePhase_);
  // Braking late for the bay, it runs past it a little to the left of it (the bay would take a bus
  // driven through it with all four wheels inside).
  if (overshootPending_ && s > missFrom_) {
    const float in = std::clamp((s - missFrom_) / 12, 0.0f, 1.0f);
    side -= missBy_ * in;
  }
  if (bendTo_ > 0 && s > bendFrom_ && s < bendTo_) {
    const float in = std::clamp((s - bendFrom_) / 8, 0.0f, 1.0f) * std::clamp((bendTo_ - s) / 8, 0.0f, 1.0f);
    side += bendSide_ * wideBy_ * in;
  }
  return side;
}

// Back from past the bay to a little short of it, along the leg, slowly: the rear leads, the wheels
// steer the other way. True once it stands there.
bool Autopilot::Reverse(VehicleController& v, const glm::vec3& pos, const glm::quat& rot, float rear, float remaining) {
  const float kShort = backTo_;  // where it stops, short of the bay's centre, to drive in forwards
  const glm::vec3 fwd = Flat(rot * glm::vec3(0, 0, 1));
  const glm::vec3 rearAxle = pos + fwd * rear;
  const float sRear = Along(rearAxle, rearSeg_);
  const glm::vec3 line = Flat(PointAt(sRear + 1) - PointAt(sRear - 1));
  const glm::vec3 right{line.z, 0, -line.x};
  const float off = glm::dot(rearAxle - PointAt(sRear), right);       // the rear's metres right of the leg
  const float heading = std::atan2(glm::dot(fwd, right), glm::dot(fwd, line));  // nose right of the leg: > 0
  const float want = std::clamp(0.15f * off, -0.25f, 0.25f);
  const float steer = std::clamp(3.0f * (heading - want), -1.0f, 1.0f);
  v.SetSteerInput(steer);
  v.SetThrottleInput(0);
  const float back = kShort - remaining;  // metres still to go backwards
  if (!reverseArmed_) {
    // The brake let go once at a standstill, so pressing it again reverses.
    v.SetBrakeInput(0);
    v.SetHandbrakeInput(1);
    reverseArmed_ = v.speed < 0.5f;
    return false;
  }
  const float mps = v.speed / 3.6f;
  if (back <= mps * mps / 4 + 0.1f || (back < 1.0f && v.speed < 0.2f)) {
    // There (or near enough): the handbrake stops it, the brake let go.
    v.SetBrakeInput(0);
    v.SetHandbrakeInput(1);
    return v.speed < 0.2f;
  }
  if (v.brakeInput <= 0 && v.speed >= 0.8f) {
    // Pressed while it still rolls, the brake would brake and hold: wait for the standstill.
    v.SetHandbrakeInput(1);
    return false;
  }
  v.SetBrakeInput(0.6f);
  v.SetHandbrakeInput(std::clamp((v.speed - 5) / 3, 0.0f, 1.0f));  // no faster than a walk and a bit
  return false;
}

void Autopilot::OnDisable() {
  indicator_ = 0;
  if (auto* v = GetComponent<VehicleController>()) v->ReleaseInputs();
}

void Autopilot::PlanLeg(const glm::vec3& from, const glm::vec3& heading) {
  leg_.clear();
  legS_.clear();
  vLimit_.clear();
  GameObject* dest = destination_.Get();
  glm::vec3 stop, half;
  glm::quat rot;
  if (!dest || !FinishBox(*dest, stop, rot, half)) {
    stop = dest ? dest->transform().Position() : from;
    rot = dest ? dest->transform().Rotation() : glm::quat(1, 0, 0, 0);
  }
  const float stopY = stop.y;
  stop.y = from.y;
  const glm::vec3 along = Flat(rot * glm::vec3(0, 0, 1));

  // The route's waypoints, then the part of them between the bus and the stop.
  std::vector<glm::vec3>& pts = ptsScratch_;  // kept lists: a new leg allocates nothing once grown
  pts.clear();
  ptsY_.clear();
  if (GameObject* r = route.Get())
    for (const auto& ch : r->children()) {
      glm::vec3 p = ch->transform().Position();
      if (!InWorldBounds(p)) continue;  // far outside the level (the validator names it): not driven to
      ptsY_.push_back(p.y);
      p.y = from.y;
      pts.push_back(p);
    }
  std::vector<glm::vec3>& raw = rawScratch_;
  raw.clear();
  rawY_.clear();
  raw.push_back(from);
  rawY_.push_back(from.y);
  if (pts.size() >= 2) {
    size_t k = 0;
    for (size_t i = 1; i < pts.size(); ++i)
      if (glm::distance(pts[i], stop) < glm::distance(pts[k], stop)) k = i;
    // The route segment the bus is on: the nearest one running its way.
    size_t j = 0;
    float best = 1e30f;
    for (size_t i = 0; i + 1 < pts.size() && i < std::max<size_t>(k, 1); ++i) {
      const glm::vec3 a = pts[i], b = pts[i + 1];
      const glm::vec3 ab = b - a;
      const float len2 = glm::dot(ab, ab);
      if (len2 < 1e-6f) continue;
      const float t = std::clamp(glm::dot(from - a, ab) / len2, 0.0f, 1.0f);
      float d = glm::distance(from, a + ab * t);
      if (glm::dot(ab, heading) < 0) d += 50;  // running the other way
      if (d < best) best = d, j = i;
    }
    for (size_t i = j + 1; i < k; ++i) raw.push_back(pts[i]), rawY_.push_back(ptsY_[i]);
    if (glm::distance(pts[k], stop) > 1.0f && k > j) raw.push_back(pts[k]), rawY_.push_back(ptsY_[k]);
    if (k <= j) Log::Warning("Autopilot of " + gameObject().Path() + ": " + dest->Path() + " lies behind the bus");
  } else {
    raw.push_back(stop - along * 20.0f);  // no route: line up with the bay and drive in
    rawY_.push_back(rawY_.back());
  }
  raw.push_back(stop);
  raw.push_back(stop + along * kPastStop);
  rawY_.push_back(stopY);
  rawY_.push_back(stopY);

  // Room for the longest leg the route can make (the whole route, the way onto it, a margin), made
  // at the first leg: a later, longer one then allocates nothing in play.
  float most = glm::distance(raw[0], raw.size() > 1 ? raw[1] : raw[0]) + 2 * kPastStop + 20;
  for (size_t i = 1; i < pts.size(); ++i) most += glm::distance(pts[i - 1], pts[i]);
  if (std::isfinite(most)) {
    const size_t room = size_t(std::min(most, 4 * kMaxPathLength) / kSpacing) + pts.size() + 64;
    leg_.reserve(room);
    legS_.reserve(room);
    legGuessY_.reserve(room);
    vLimit_.reserve(room);
    legY_.reserve(room);
  }

  // Even points along the way, and the speed each bend allows.
  leg_.push_back(raw[0]);
  legS_.push_back(0);
  legGuessY_.clear();
  legGuessY_.push_back(rawY_[0]);
  float s = 0;
  stopS_ = -1;
  for (size_t i = 1; i < raw.size(); ++i) {
    const glm::vec3 a = raw[i - 1], b = raw[i];
    const float len = glm::distance(a, b);
    if (!std::isfinite(len)) continue;
    // A stop far outside the world still makes a leg of bounded size.
    const int n = std::max(1, int(std::ceil(std::min(len, kMaxPathLength) / kSpacing)));
    for (int q = 1; q <= n; ++q) {
      leg_.push_back(a + (b - a) * (float(q) / float(n)));
      legS_.push_back(s + len * float(q) / float(n));
      legGuessY_.push_back(rawY_[i - 1] + (rawY_[i] - rawY_[i - 1]) * (float(q) / float(n)));
    }
    s += len;
    if (i == raw.size() - 2) stopS_ = s;
  }
  vLimit_.assign(leg_.size(), 1e3f);
  legY_.assign(leg_.size(), kUnknownY);
  for (size_t i = 2; i + 2 < leg_.size(); ++i) {
    const glm::vec3 a = leg_[i - 2], b = leg_[i], c = leg_[i + 2];
    const float ab = glm::distance(a, b), bc = glm::distance(b, c), ca = glm::distance(c, a);
    const float area2 = std::abs((b.x - a.x) * (c.z - a.z) - (b.z - a.z) * (c.x - a.x));
    if (ab * bc * ca < 1e-6f) continue;
    const float k = 2 * area2 / (ab * bc * ca);  // 1 / radius
    if (k < 1e-4f) continue;
    float v = std::sqrt(lateralAcceleration / k);
    // The steering lock left at speed must still make the bend.
    const float need = std::atan(wheelbase_ * k) / 0.85f;
    if (need > 1e-4f) v = std::min(v, falloffKmh_ / kKmh * std::sqrt(std::max(maxSteer_ / need - 1, 0.0f)));
    vLimit_[i] = std::max(v, 1.0f);
  }
  centreSeg_ = rearSeg_ = noseSeg_ = 0;
  seenFor_ = 0;
  integral_ = 0;
  PlanJunctions();
}

void Autopilot::PlanJunctions() {
  legLines_.clear();
  legTurns_.clear();
  const TrafficSystem* traffic = world().GetSystem<TrafficSystem>();
  if (!traffic || leg_.size() < 2) return;
  for (const Ref<Junction>& ref : traffic->Junctions()) {
    const Junction* j = ref.Get();
    if (!j) continue;
    for (size_t l = 0; l < j->stopLines.size(); ++l)
      for (size_t i = 0; i + 1 < leg_.size(); ++i)
        if (const float f = j->Crossing(l, leg_[i], leg_[i + 1]); f >= 0)
          legLines_.push_back({legS_[i] + (legS_[i + 1] - legS_[i]) * f, ref});
    // The stretch of the leg inside the junction's area, and how far it turns there.
    size_t in = leg_.size(), out = 0;
    for (size_t i = 0; i < leg_.size(); ++i) {
      const bool inside = glm::distance(glm::vec2(leg_[i].x, leg_[i].z), j->Centre()) <= j->radius;
      if (inside && in == leg_.size()) in = i;
      if (inside) out = i;
      else if (in < leg_.size()) break;
    }
    if (in >= leg_.size() || out < in + 2) continue;
    const glm::vec3 a = leg_[in + 1] - leg_[in], b = leg_[out] - leg_[out - 1];
    const float turned = std::remainder(std::atan2(b.x, b.z) - std::atan2(a.x, a.z), 2 * 3.14159265f);
    if (std::abs(turned) > kTurnAngle)
      legTurns_.push_back({legS_[in] - kIndicateBefore, legS_[out], turned > 0 ? 1 : -1});
  }
  std::sort(legLines_.begin(), legLines_.end(), [](const LegLine& x, const LegLine& y) { return x.s < y.s; });
}

float Autopilot::LightLimit(float sCentre, float nose, float mps, const glm::vec3& pos, const glm::vec3& fwd,
                            float& stopIn) {
  for (const LegLine& line : legLines_) {
    const float toLine = line.s - sCentre;  // the middle's distance: the middle over on red is the offence
    if (toLine <= 0) continue;
    const Junction* j = line.junction.Get();
    if (!j) continue;
    float left = 0;
    const SignalPhase phase = j->phase(&left);
    if (phase == SignalPhase::Green) continue;
    if (phase == SignalPhase::Amber && toLine < mps * (left - kAmberMargin)) continue;  // over in time
    float room = toLine - nose - kLineShort;
    // The queue standing at the line is seen from the line back, not only when the rays reach it:
    // the last car in it is where the bus stops.
    if (const TrafficSystem* traffic = world().GetSystem<TrafficSystem>()) {
      const glm::vec3 right{fwd.z, 0, -fwd.x};
      for (const auto& car : traffic->Vehicles()) {
        const GameObject* go = car.object.Get();
        if (!go) continue;
        const glm::vec3 rel = go->transform().Position() - pos;
        const float ahead = glm::dot(rel, fwd);
        if (ahead <= 0 || ahead > toLine + kQueueBeyond || std::abs(glm::dot(rel, right)) > kQueueSide) continue;
        room = std::min(room, ahead - kCarHalfLength - nose - kTrafficGap);
      }
    }
    stopIn = std::max(room, 0.0f);
    if (waitingAt_ != j && room < kLightLogWithin) {
      waitingAt_ = j;
      Log::Info("Autopilot of " + gameObject().name() + " stops for the " + SignalPhaseName(phase) + " light at " +
                j->street);
    }
    return room > 0.2f ? std::sqrt(2 * deceleration * room) * kKmh : 0.0f;
  }
  waitingAt_ = nullptr;
  return 1e3f;
}

float Autopilot::Along(const glm::vec3& p, size_t& segment) const {
  if (leg_.size() < 2) return 0;
  const size_t from = segment > 2 ? segment - 2 : 0;
  const size_t to = std::min(leg_.size() - 1, segment + 12);
  float best = 1e30f, bestS = legS_[segment];
  for (size_t i = from; i < to; ++i) {
    const glm::vec3 a = leg_[i], ab = leg_[i + 1] - a;
    const float len2 = glm::dot(ab, ab);
    const float t = len2 > 1e-9f ? std::clamp(glm::dot(p - a, ab) / len2, 0.0f, 1.0f) : 0.0f;
    const glm::vec3 q = a + ab * t;
    const float d = (p.x - q.x) * (p.x - q.x) + (p.z - q.z) * (p.z - q.z);
    if (d < best) {
      best = d;
      bestS = legS_[i] + (legS_[i + 1] - legS_[i]) * t;
      segment = i;
    }
  }
  // Past the leg's end the arc runs on along its last direction.
  if (segment == leg_.size() - 2) {
    const glm::vec3 dir = Flat(leg_.back() - leg_[leg_.size() - 2]);
    bestS = std::max(bestS, legS_.back() + glm::dot(p - leg_.back(), dir));
  }
  return bestS;
}

glm::vec3 Autopilot::PointAt(float s) const {
  if (leg_.empty()) return glm::vec3(0);
  if (s <= 0) return leg_.front();
  if (s >= legS_.back()) return leg_.back() + Flat(leg_.back() - leg_[leg_.size() - 2]) * (s - legS_.back());
  const size_t i = size_t(std::upper_bound(legS_.begin(), legS_.end(), s) - legS_.begin());
  const float t = (s - legS_[i - 1]) / std::max(legS_[i] - legS_[i - 1], 1e-6f);
  return leg_[i - 1] + (leg_[i] - leg_[i - 1]) * t;
}

// The ground under leg point i (the leg itself is flat, at the bus's height when it was planned):
// found by a ray down the first time it is asked, from above the route's own height there.
float Autopilot::GroundAt(size_t i) const {
  if (i >= legY_.size()) return leg_.empty() ? 0.0f : leg_.back().y;
  if (legY_[i] != kUnknownY) return legY_[i];
  const glm::vec3 p(leg_[i].x, legGuessY_[i] + 15.0f, leg_[i].z);
  RaycastHit hit;
  legY_[i] = PhysicsWorld::Of(world()).Raycast(p, glm::vec3(0, -1, 0), 40.0f, &hit, kGroupStatic) ? hit.point.y : legGuessY_[i];
  return legY_[i];
}

glm::vec3 Autopilot::GroundPointAt(float s) const {
  glm::vec3 p = PointAt(s);
  if (leg_.size() < 2) return p;
  if (s <= 0) return {p.x, GroundAt(0), p.z};
  if (s >= legS_.back()) return {p.x, GroundAt(leg_.size() - 1), p.z};
  const size_t i = size_t(std::upper_bound(legS_.begin(), legS_.end(), s) - legS_.begin());
  const float t = (s - legS_[i - 1]) / std::max(legS_[i] - legS_[i - 1], 1e-6f);
  p.y = GroundAt(i - 1) + (GroundAt(i) - GroundAt(i - 1)) * t;
  return p;
}

// Metres along the leg from the nose to the nearest body on it, beyond where the straight rays
// (GapAhead) look; kLookAlongLeg when there is none. One ray a stretch, a metre above the leg.
float Autopilot::GapAlongLeg(const glm::vec3& nose, float sNose, const Rigidbody& own) const {
  if (leg_.size() < 2) return kLookAlongLeg;
  const PhysicsWorld& physics = PhysicsWorld::Of(own.world());
  const glm::vec3 up(0, 1.0f, 0);
  const glm::vec3 ahead = Flat(own.rotation() * glm::vec3(0, 0, 1));
  glm::vec3 from = nose + up;
  float fromS = 0;
  bool leftStraight = false;
  for (float d = kAlongStep; d <= kLookAlongLeg + 1e-3f; d += kAlongStep) {
    const glm::vec3 to = GroundPointAt(sNose + d) + up;
    // Where the leg still runs along the straight rays' line, those see what is on it.
    if (!leftStraight && d <= kLookForTraffic) {
      const glm::vec3 rel = to - (nose + up);
      const float along = glm::dot(rel, ahead);
      leftStraight = glm::length(rel - ahead * along) > kStraightOff;
    }
    if (leftStraight || d > kLookForTraffic) {
      float hit = BodyOnSegment(physics, from, to, own);
      // Near, either side of the leg too: a car on the bend's own line, off the leg's chord.
      if (d <= kAlongWide)
        for (float off : {-kAlongSide, kAlongSide}) {
          const glm::vec3 side = RightOf(sNose + d) * off;
          const float h = BodyOnSegment(physics, from + side, to + side, own);
          if (h >= 0 && (hit < 0 || h < hit)) hit = h;
        }
      if (hit >= 0) return fromS + hit;
    }
    fromS += glm::distance(from, to);
    from = to;
  }
  return kLookAlongLeg;
}

// A car going its way close on its left, level with it or coming up from behind (one pulling round
// it while it stood, or in a second lane): it waits for it to go by before pulling out, drops back
// when it turns towards it, and brakes when either turns towards the other close by.
void Autopilot::YieldToPassing(const VehicleController& v, const glm::vec3& pos, const glm::vec3& fwd, float rear,
                               float front, float& target, float steer) {
  const Rigidbody* rb = GetComponent<Rigidbody>();
  const float dt = float(time().fixedDeltaTime);
  float half = 0.5f;
  for (const WheelCollider* w : v.Wheels()) half = std::max(half, std::abs(w->transform().LocalPosition().x) + 0.3f);
  const glm::vec3 left = glm::normalize(glm::cross(glm::vec3(0, 1, 0), fwd)) * -1.0f;
  const PhysicsWorld& physics = PhysicsWorld::Of(world());
  // Looked for every few steps (a car alongside moves little in between); what was seen holds.
  float& nearest = sideGap_;
  glm::vec3& theirFwd = sideFwd_;
  if (Every(scanStep_, kSideEvery, time().fixedDeltaTime)) {
    nearest = 1e9f;
    const Rigidbody* seen = nullptr;
    // A car's length apart at most, from a few metres behind the tail to the nose.
    for (float z : {rear - 8.0f, rear - 3.5f, 0.5f * (rear + front), front + 1.0f}) {
      const glm::vec3 from = pos + fwd * z + glm::vec3(0, 1.0f, 0);
      RaycastHit hit;
      const float d = BodyOnSegment(physics, from, from + left * (half + kSideLook), *rb, &hit);
      // Nearer the middle line than its flank, behind it: one following in its track, not beside it.
      if (d < half - 0.2f || !hit.collider) continue;
      const Rigidbody* body = hit.collider->attachedRigidbody();
      if (!body || !body->trafficGroup()) continue;
      const glm::vec3 f = Flat(body->rotation() * glm::vec3(0, 0, 1));
      if (glm::dot(f, fwd) < 0.7f) continue;  // oncoming, or across: it is not passing
      if (d - half < nearest) {
        nearest = d - half;
        theirFwd = f;
        seen = body;
      }
    }
    // Whether it moves, from where the same car was at the last look (one first seen, not yet).
    const double now = time().time;
    const Rigidbody* before = sideBody_.Get();
    const glm::vec3 at = seen ? seen->transform().Position() : glm::vec3(0);
    sideMoving_ = seen && seen == before && glm::distance(at, sideAt_) > kSideMovingMps * float(now - sideWhen_);
    sideBody_ = seen;
    sideAt_ = at;
    sideWhen_ = now;
  }
  // One standing there (queued, or parked by the traffic) is no car going by: the road ahead decides.
  if (nearest > kSideLook || !sideMoving_) {
    yieldedFor_ = 0;
    return;
  }
  // It turns in across the bus's way (back into its lane too soon, off at a turning), or the bus
  // heads into it close by (out of a turn), however long they have run side by side: brake, as
  // firmly as riders bear.
  const float converging = glm::dot(fwd - theirFwd, left);
  if (std::abs(converging) > kCuttingIn && (converging < 0 || nearest < kSideClose))
    target = std::min(target, std::max(v.speed - kCutInBrakeKmh, 0.0f));
  yieldedFor_ += dt;
  if (yieldedFor_ > kYieldSeconds) return;  // it stays there: go on, as a driver would in the end
  // Pulling out, it waits; heading into it or about to steer that way, it drops back. Running
  // beside it (a second lane), it carries on. The steering is left alone: the road decides that.
  const bool pullingOut = v.speed < 6.0f;
  if (pullingOut || converging > 0.02f || steer < -0.05f)
    target = std::min(target, pullingOut ? 0.0f : std::max(v.speed - 8.0f, 0.0f));
}

float Autopilot::SpeedLimitAhead(float s, float speedMps) const {
  // Every bend within braking distance (and then some) caps the speed now.
  const float look = speedMps * speedMps / (2 * deceleration) + 15;
  float limit = 1e3f;
  for (size_t i = 0; i < leg_.size(); ++i) {
    const float d = legS_[i] - s;
    if (d < -kSpacing) continue;
    if (d > look) break;
    limit = std::min(limit, std::sqrt(vLimit_[i] * vLimit_[i] + 2 * deceleration * std::max(d, 0.0f)));
  }
  return limit;
}

void Autopilot::Drive(VehicleController& v, float targetKmh, float steer, bool hold, float stopIn) {
  const float dt = float(time().fixedDeltaTime);
  v.SetSteerInput(steer);
  if (hold) {
    // Stopped and staying: the handbrake holds it. The brake stays down if it already was; it is
    // never pressed afresh at a standstill, where it would mean reverse.
    v.SetThrottleInput(0);
    v.SetBrakeInput(v.speed > 1.5f || v.brakeInput > 0 ? 1.0f : 0.0f);
    v.SetHandbrakeInput(v.speed < 2.0f ? 1.0f : 0.0f);
    integral_ = 0;
    return;
  }
  // An acceleration to ask for: towards the target speed, and never less braking than the stop
  // ahead needs. Pedals follow from the vehicle's own forces.
  const float mps = v.speed / 3.6f, target = std::max(targetKmh, 0.0f) / 3.6f;
  float want = std::clamp((target - mps) / 1.5f, -3.0f, 1.5f);
  if (stopIn >= 0) {
    const float need = mps * mps / (2 * std::max(stopIn, 0.15f));
    if (need > 0.8f * deceleration) want = std::min(want, -need);
  }
  const Rigidbody* rb = GetComponent<Rigidbody>();
  const float mass = rb ? std::max(rb->mass, 1.0f) : 10000.0f;
  const float drag = v.rollingResistance * 9.81f + v.airDrag * mps * mps / mass;
  const float err = target - mps;
  if (std::abs(err) < 2) integral_ = std::clamp(integral_ + err * dt, -3.0f, 3.0f);
  float throttle = 0, brake = 0;
  if (want > -drag) {
    throttle = (want + drag) / std::max(v.engineForce / mass, 0.1f) + 0.05f * integral_;
  } else {
    brake = (-want - drag) / std::max(v.brakeForce / mass, 0.1f);
  }
  const bool moving = v.speed > 1.5f || v.brakeInput > 0;  // never a fresh press at a standstill
  v.SetThrottleInput(std::clamp(throttle, 0.0f, 1.0f));
  v.SetBrakeInput(moving ? std::clamp(brake, 0.0f, 1.0f) : 0.0f);
  v.SetHandbrakeInput(!moving && target <= 0 ? 1.0f : 0.0f);
}

void Autopilot::FixedUpdate() {
  VehicleController* v = GetComponent<VehicleController>();
  Rigidbody* rb = GetComponent<Rigidbody>();
  if (!v || !rb) return;
  if (rb->isKinematic) {
    state_ = AutopilotState::Frozen;  // held by something else (a stop); nothing to do
    return;
  }
  GameObject* dest = nullptr;
  for (const auto& f : finishPoints)
    if (GameObject* g = f.Get(); g && g->activeInHierarchy()) {
      dest = g;
      break;
    }
  if (!dest) {
    state_ = AutopilotState::Idle;
    destination_.Reset();
    Drive(*v, 0, 0, true);
    return;
  }

  // The vehicle's measurements, for steering and the speeds bends allow.
  float front = -1e9f, rear = 1e9f;
  for (const WheelCollider* w : v->Wheels()) {
    const float z = w->transform().LocalPosition().z;
    front = std::max(front, z);
    rear = std::min(rear, z);
  }
  if (v->Wheels().empty()) front = rear = 0;
  wheelbase_ = std::max(front - rear, 1.0f);
  maxSteer_ = glm::radians(v->maxSteerAngle);
  falloffKmh_ = std::max(v->steerFalloffSpeed, 1.0f);

  const glm::vec3 pos = rb->position();
  const glm::quat rot = rb->rotation();
  const glm::vec3 fwd = Flat(rot * glm::vec3(0, 0, 1));
  const int stamp = route ? int(route->childCount()) : 0;
  if (dest != destination_.Get() || leg_.empty() || stamp != routeStamp_) {
    const bool newLeg = dest != destination_.Get();
    destination_ = dest;
    routeStamp_ = stamp;
    PlanLeg(pos, fwd);
    if (newLeg) {
      legIndex_ = 0;
      for (size_t i = 0; i < finishPoints.size(); ++i)
        if (finishPoints[i].Get() == dest) legIndex_ = int(i);
      if (sloppy) PlanLegMistakes();
    }
    state_ = AutopilotState::Driving;
  }

  // Handed back with the engine off: press the engine key, as a player would.
  if (!v->engineRunning) {
    state_ = AutopilotState::StartingEngine;
    const double now = time().fixedTime;
    if (!v->engineStarting() && (engineKeyAt_ < 0 || now - engineKeyAt_ > 1.0)) {
      if (engineKeyAt_ >= 0 && !warnedEngine_) {
        Log::Warning("Autopilot of " + gameObject().Path() + ": the engine key did not start the engine");
        warnedEngine_ = true;
      }
      world().input().QueueKey("E", true);
      world().input().QueueKey("E", false);
      engineKeyAt_ = now;
    }
    Drive(*v, 0, 0, true);
    return;
  }
  engineKeyAt_ = -1;
  if (state_ == AutopilotState::StartingEngine) state_ = AutopilotState::Driving;

  float sCentre = Along(pos, centreSeg_);
  if (glm::distance(glm::vec2(pos.x, pos.z), glm::vec2(PointAt(sCentre).x, PointAt(sCentre).z)) > 8.0f) {
    // Far off the leg (put somewhere else, or pushed): plan again from here.
    PlanLeg(pos, fwd);
    sCentre = Along(pos, centreSeg_);
  }
  const glm::vec3 rearAxle = pos + fwd * rear;
  const float sRear = Along(rearAxle, rearSeg_);
  const float remaining = stopS_ - sCentre;
  const float mps = v->speed / kKmh;

  if (sloppy) {
    // Past the bay: back up to just short of it, then in forwards as anyone would.
    if (state_ == AutopilotState::Reversing) {
      if (Reverse(*v, pos, rot, rear, remaining)) {
        char line[160];
        std::snprintf(line, sizeof line, " backed up to %.1f m short of %s", remaining, dest->name().c_str());
        Log::Info("Sloppy driver of " + gameObject().name() + line);
        state_ = AutopilotState::Driving;
        overshootPending_ = false;  // the same leg on from here: in forwards
      }
      return;
    }
    // Stopped in its lane for a while.
    if (pauseAt_ >= 0 && sCentre >= pauseAt_ - 0.5f) {
      if (state_ != AutopilotState::Pausing)
        Log::Info("Sloppy driver of " + gameObject().name() + " stops in its lane for " +
                  std::to_string(int(std::round(pauseLeft_))) + " s");
      state_ = AutopilotState::Pausing;
      if (v->speed < 0.3f) pauseLeft_ -= float(time().fixedDeltaTime);
      if (pauseLeft_ > 0) {
        v->SetThrottleInput(0);
        v->SetSteerInput(0);
        v->SetBrakeInput(v->speed > 1.5f || v->brakeInput > 0 ? 1.0f : 0.0f);  // held down through the stop
        v->SetHandbrakeInput(0);
        return;
      }
      pauseAt_ = -1;
      state_ = AutopilotState::Driving;
    }
  }

  if (remaining < 1.0f && v->speed < 0.2f && WheelsInside(*v, *dest)) {
    state_ = AutopilotState::Parked;
    Drive(*v, 0, 0, true);
    return;
  }
  const float goal = remaining + (sloppy && overshootPending_ ? overshoot_ : 0.0f);  // braking late, past the bay
  if (sloppy && overshootPending_ && goal < 1.0f && v->speed < 0.3f) {
    char line[160];
    std::snprintf(line, sizeof line, " stopped %.1f m past %s and reverses", -remaining, dest->name().c_str());
    Log::Info("Sloppy driver of " + gameObject().name() + line);
    state_ = AutopilotState::Reversing;
    reverseArmed_ = false;
    backTo_ = 6;
    Drive(*v, 0, 0, true);
    return;
  }
  // Up against something (a kerb, a rock, a car) with the throttle down: back off a few metres and
  // carry on without the mistakes on this leg.
  if (sloppy) {
    stuckFor_ = v->throttleInput > 0.3f && v->speed < 1.0f ? stuckFor_ + float(time().fixedDeltaTime) : 0.0f;
    if (stuckFor_ > 6) {  // longer than a car held at the nose takes to give way
      Log::Info("Sloppy driver of " + gameObject().name() + " is stuck and backs off");
      stuckFor_ = 0;
      overshootPending_ = false;
      bendTo_ = -1;
      weaveAmp_ = 0;
      state_ = AutopilotState::Reversing;
      reverseArmed_ = false;
      backTo_ = remaining + 6;
      Drive(*v, 0, 0, true);
      return;
    }
  }
  // Stood short of the bay, not in it (a crooked line in): back up further and try again.
  if (sloppy && !overshootPending_ && remaining < 0.6f && remaining > -3 && v->speed < 0.2f && !WheelsInside(*v, *dest)) {
    Log::Info("Sloppy driver of " + gameObject().name() + " missed the box of " + dest->name() + " and backs up to try again");
    state_ = AutopilotState::Reversing;
    reverseArmed_ = false;
    backTo_ = 15;
    Drive(*v, 0, 0, true);
    return;
  }
  if (remaining < -2.0f && !(sloppy && overshootPending_) && state_ != AutopilotState::Missed) {
    state_ = AutopilotState::Missed;
    Log::Warning("Autopilot of " + gameObject().Path() + " overshot " + dest->Path() + " and stops");
  }
  if (state_ == AutopilotState::Missed || state_ == AutopilotState::Parked) {
    if (state_ == AutopilotState::Parked && remaining > 2.0f) state_ = AutopilotState::Driving;  // pushed off
    else {
      Drive(*v, 0, 0, true);
      return;
    }
  }
  state_ = AutopilotState::Driving;

  float target = std::min(cruiseSpeed, SpeedLimitAhead(sCentre, mps) * kKmh);
  const float late = sloppy ? 1.6f * deceleration : deceleration;  // a new driver brakes late and hard
  const float d = std::max(goal - 0.25f, 0.0f);
  const float stopping = goal > 0.35f ? std::max(std::sqrt(2 * late * d) * kKmh, kCreepKmh) : 0.0f;
  target = std::min(target, stopping);
  // A vehicle standing or slower in the way: hold back to stop a few metres short of it, as a
  // driver would, rather than run into it.
  const glm::vec3 nose = pos + fwd * (front + 0.5f);
  // Looked for every few steps; in between, what was seen last stands (below).
  ++scanStep_;
  float gap = kLookAlongLeg;
  if (Every(scanStep_, kLookEvery, time().fixedDeltaTime)) {
    gap = GapAhead(nose, fwd, *rb);
    gap = std::min(gap, GapAlongLeg(nose, Along(nose, noseSeg_), *rb));
  }
  // One seen and then lost from sight (round a bend, over a crest) is taken to stand where it was
  // for a while, rather than forgotten.
  const float fdt = float(time().fixedDeltaTime);
  seenGap_ -= mps * fdt;
  seenFor_ -= fdt;
  if (gap < kLookAlongLeg) {
    seenGap_ = gap;
    seenFor_ = kRememberSeconds;
  } else if (seenFor_ > 0) {
    gap = std::max(seenGap_, 0.0f);
  }
  if (gap < kLookAlongLeg) {
    const float room = std::max(gap - kTrafficGap, 0.0f);
    target = std::min(target, room > 0.2f ? std::sqrt(2 * deceleration * 1.5f * room) * kKmh : 0.0f);
  }
  // A red light ahead (or amber it cannot clear): stop at its line.
  float lineIn = -1;
  target = std::min(target, LightLimit(sCentre, front + kOverhang, mps, pos, fwd, lineIn));
  indicator_ = 0;
  for (const LegTurn& t : legTurns_)
    if (indicate && sCentre >= t.from && sCentre <= t.to) indicator_ = t.side;
  if (sloppy && pauseAt_ >= 0) {
    const float toPause = std::max(pauseAt_ - sCentre, 0.0f);
    target = std::min(target, std::max(std::sqrt(2 * late * toPause) * kKmh, kCreepKmh));
  }

  // Pure pursuit from the rear axle towards a point on the leg ahead.
  const float lookAhead = std::clamp(7 + 0.7f * mps, 8.0f, 25.0f);
  const float sCarrot = sRear + lookAhead;
  const glm::vec3 carrot = PointAt(sCarrot) + RightOf(sCarrot) * SideOffset(sCarrot);
  const glm::vec3 local = glm::inverse(rot) * (carrot - rearAxle);
  const float alpha = std::atan2(local.x, local.z);
  const float wheelAngle = std::atan(2 * wheelbase_ * std::sin(alpha) / lookAhead);
  const float f = v->speed / falloffKmh_;
  const float lock = maxSteer_ / (1 + f * f);
  const float steer = std::clamp(wheelAngle / std::max(lock, 1e-3f), -1.0f, 1.0f);
  if (!sloppy) YieldToPassing(*v, pos, fwd, rear, front, target, steer);

  float stopIn = goal > 0 ? goal - 0.2f : 0.0f;
  if (lineIn >= 0) stopIn = std::min(stopIn, lineIn);
  Drive(*v, target, steer, target <= 0 && v->speed < 0.5f, stopIn);
}

}  // namespace engine
