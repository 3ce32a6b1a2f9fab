// Junction: the lights' cycle, the stop lines in world space and the lamps that show the phase.
#include "engine/traffic/junction.h"

#include <cmath>

#include "engine/core/world.h"
#include "engine/render_components/scene_components.h"
#include "engine/traffic/traffic_system.h"

namespace engine {

namespace {
// Lit and dim, by phase: a dim lamp still reads as a lamp in daylight.
constexpr std::array<Color, 3> kLit{Color{0.2f, 1.0f, 0.45f, 1}, Color{1.0f, 0.72f, 0.1f, 1}, Color{1.0f, 0.1f, 0.06f, 1}};
constexpr std::array<Color, 3> kDim{Color{0.05f, 0.2f, 0.1f, 1}, Color{0.3f, 0.22f, 0.05f, 1}, Color{0.3f, 0.05f, 0.04f, 1}};
// Indexed by the phase's value, like kLit and kDim, so the order must stay that of SignalPhase.
constexpr std::array<const char*, 3> kLampNames{"Lamp_green", "Lamp_amber", "Lamp_red"};

glm::vec2 FlatUnit(const glm::vec3& v) {
  const glm::vec2 f{v.x, v.z};
  const float l = glm::length(f);
  // A vertical or zero vector has no heading on the ground; it falls back to +z rather than
  // dividing by zero.
  return l > 1e-6f ? f / l : glm::vec2(0, 1);
}
}  // namespace

const char* SignalPhaseName(SignalPhase phase) {
  switch (phase) {
    case SignalPhase::Green: return "green";
    case SignalPhase::Amber: return "amber";
    case SignalPhase::Red: return "red";
  }
  return "red";
}

float Junction::Cycle() const { return std::max(green, 0.0f) + std::max(amber, 0.0f) + std::max(red, 0.0f); }

SignalPhase Junction::PhaseAt(double t, float* secondsLeft) const {
  const double cycle = Cycle();
  // Without lights, or with no phase of positive length, the answer is a green lasting 1e9
  // seconds; this also keeps a zero divisor from fmod.
  if (!Signalled() || !(cycle > 0)) {
    if (secondsLeft) *secondsLeft = 1e9f;
    return SignalPhase::Green;
  }
  // With phases of 18, 4 and 12 seconds and offset 7, t = 20 gives 27 of 34: past green (18) and
  // amber (22), so red with 7 seconds left.
  double at = std::fmod(t + double(offset), cycle);
  // fmod keeps the sign of its first argument: in that cycle -5 becomes 29.
  if (at < 0) at += cycle;
  const double g = std::max(green, 0.0f), a = std::max(amber, 0.0f);
  SignalPhase p = SignalPhase::Red;
  double end = cycle;
  if (at < g) p = SignalPhase::Green, end = g;
  else if (at < g + a) p = SignalPhase::Amber, end = g + a;
  if (secondsLeft) *secondsLeft = float(end - at);
  return p;
}

// OnEnable sets since_, so enabling the junction again restarts its cycle.
double Junction::Clock() const { return world().time().time - since_; }

SignalPhase Junction::phase(float* secondsLeft) const { return PhaseAt(Clock(), secondsLeft); }

Junction::WorldLine Junction::WorldStopLine(size_t i) const {
  const StopLine& l = stopLines[i];
  const glm::vec3 p = transform().TransformPoint(l.point);
  const glm::vec2 d = FlatUnit(transform().TransformDirection(l.direction));
  return {{p.x, p.z}, d, {d.y, -d.x}, l.halfWidth};
}

glm::vec2 Junction::Centre() const {
  const glm::vec3 p = transform().TransformPoint(centre);
  return {p.x, p.z};
}

float Junction::Crossing(size_t i, const glm::vec3& from, const glm::vec3& to) const {
  const WorldLine l = WorldStopLine(i);
  const glm::vec2 a{from.x, from.z}, b{to.x, to.z};
  const float da = glm::dot(a - l.point, l.direction), db = glm::dot(b - l.point, l.direction);
  // A move ending exactly on the line counts and one starting on it does not, so two joined moves
  // cannot both count. It also keeps da - db below zero: da = -2 and db = 3 give f = 0.4.
  if (!(da < 0 && db >= 0)) return -1;  // not across it going its way
  const float f = da / (da - db);
  const glm::vec2 at = a + (b - a) * f;
  if (std::abs(glm::dot(at - l.point, l.across)) > l.halfWidth) return -1;
  return f;
}

void Junction::OnEnable() {
  since_ = world().time().time;
  // No phase has this value, so the next Update of a signalled junction colours the lamps whatever
  // the phase.
  shown_ = -1;
  TrafficSystem::Of(world()).AddJunction(*this);
}

void Junction::OnDisable() {
  if (TrafficSystem* t = world().GetSystem<TrafficSystem>()) t->RemoveJunction(*this);
}

void Junction::FindLamps() {
  // Set even when no lamp is found, so the children are searched once; lamps added later are not
  // picked up.
  lampsFound_ = true;
  for (auto& list : lamps_) list.clear();
  for (MeshRenderer* r : gameObject().GetComponentsInChildren<MeshRenderer>(true))
    for (size_t p = 0; p < kLampNames.size(); ++p)
      if (r->gameObject().name() == kLampNames[p]) lamps_[p].emplace_back(r);
}

void Junction::ShowPhase(SignalPhase phase) {
  shown_ = int(phase);
  for (size_t p = 0; p < lamps_.size(); ++p)
    for (const auto& lamp : lamps_[p])
      if (MeshRenderer* r = lamp.Get()) r->color = p == size_t(phase) ? kLit[p] : kDim[p];
}

// Only a change of phase touches the lamps.
void Junction::Update() {
  if (!Signalled()) return;
  if (!lampsFound_) FindLamps();
  const SignalPhase p = phase();
  if (int(p) != shown_) ShowPhase(p);
}

}  // namespace engine
