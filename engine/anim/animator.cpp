// Animator: states bound to their target objects on first use, transitions, and clip sampling.
#include "engine/anim/animator.h"

#include <algorithm>
#include <cmath>

#include "engine/core/log.h"
#include "engine/core/world.h"

namespace engine {
namespace {

// Plays keyframed clips on an object and its children as a state machine. Build, run on first use,
// resolves child paths to object ids and turns keys into absolute local values, so that sampling
// only has to interpolate. Each frame AnimatorSystem::Run ticks the enabled animators; a Tick
// takes at most one transition, advances the clock and, if asked to, writes the pose through
// Sample. Enter starts a state from Build, Play or Tick alike, resetting the clock and noting
// where the targets stand.
glm::vec4 FromQuat(const glm::quat& q) { return {q.x, q.y, q.z, q.w}; }
glm::quat ToQuat(const glm::vec4& v) { return glm::quat(v.w, v.x, v.y, v.z); }

// Positions, scales and quaternions all travel as a vec4, so one key array serves every kind of
// track; w is 0 except for rotations.
glm::vec4 CurrentValue(const Transform& t, AnimProperty p) {
  switch (p) {
    case AnimProperty::Position: return glm::vec4(t.LocalPosition(), 0);
    case AnimProperty::Rotation: return FromQuat(t.LocalRotation());
    case AnimProperty::Scale: return glm::vec4(t.LocalScale(), 0);
  }
  return {};
}

// A key's value as an absolute local value of the target.
glm::vec4 KeyValue(const AnimTrack& track, const AnimKey& key, const Transform& rest) {
  switch (track.property) {
    case AnimProperty::Position:
      return glm::vec4(track.relative ? rest.LocalPosition() + key.value : key.value, 0);
    case AnimProperty::Rotation:
      // The key's turn is multiplied on the right, so it turns about the axes of the rest pose,
      // not the parent's.
      return FromQuat(track.relative ? rest.LocalRotation() * QuatFromEuler(key.value) : QuatFromEuler(key.value));
    case AnimProperty::Scale:
      // Scale offsets multiply per axis: a rest scale of 2 with a key of 1.5 gives 3.
      return glm::vec4(track.relative ? rest.LocalScale() * key.value : key.value, 0);
  }
  return {};
}

}  // namespace

// ---- parameters ----

const AnimatorParameter* Animator::Param(std::string_view name) const {
  for (const auto& p : parameters)
    if (p.name == name) return &p;
  return nullptr;
}

bool Animator::HasParameter(std::string_view name) const { return Param(name) != nullptr; }

void Animator::WarnUnknown(std::string_view what, std::string_view name) const {
  // The kind is part of the key, so a state and a parameter of the same name are each warned about
  // once.
  std::string key = std::string(what) + ":" + std::string(name);
  if (!warned_.insert(std::move(key)).second) return;  // pedestrians set "Walk" every step: say it once
  Log::Warning("Animator on " + gameObject().Path() + ": no " + std::string(what) + " \"" + std::string(name) + "\"");
}

std::vector<FieldInfo> Animator::ParameterFields() const {
  static constexpr std::string_view kDeclared[] = {"defaultState", "states", "transitions", "parameters"};
  std::vector<FieldInfo> out;
  for (const auto& p : parameters) {
    const std::string& n = p.name;
    // A parameter named like a declared field, or named twice, stays reachable through "parameters".
    if (n.empty() || std::find(std::begin(kDeclared), std::end(kDeclared), n) != std::end(kDeclared) ||
        std::any_of(out.begin(), out.end(), [&](const FieldInfo& f) { return f.name == n; }))
      continue;
    // The accessors capture the name, not a pointer, and look the parameter up on each call, so
    // they survive changes to the parameter list; one since removed reads as false.
    out.push_back(MakeField<Animator, bool>(
        n, [n](const Animator& a) { return a.Param(n) ? a.Param(n)->value : false; },
        [n](Animator& a, const bool& v) { a.SetBool(n, v); }));
  }
  return out;
}

void Animator::SetBool(std::string_view name, bool value) {
  if (auto* p = const_cast<AnimatorParameter*>(Param(name))) p->value = value;
  else WarnUnknown("parameter", name);
}

bool Animator::GetBool(std::string_view name) const {
  if (const auto* p = Param(name)) return p->value;
  WarnUnknown("parameter", name);
  return false;
}

// ---- states ----

void Animator::EnsureBuilt() {
  if (!built_) Build("");
}

// Build enters the kept state from its start, so the clock is put back afterwards, and only if
// that same state was found again. A finished clip writes its last pose once more, as Enter clears
// settled_.
void Animator::Rebuild() {
  const std::string keep = built_ && current_ >= 0 ? bound_[current_].name : std::string();
  const float time = time_;
  Build(keep);
  if (!keep.empty() && current_ >= 0 && bound_[current_].name == keep) time_ = time;
}

int Animator::IndexOf(std::string_view state) const {
  for (size_t i = 0; i < bound_.size(); ++i)
    if (bound_[i].name == state) return int(i);
  return -1;
}

// Authoring faults are reported and the rest of the setup still binds. The starting state is
// keepState, else the default state, else the first one bound; with no states current_ stays -1.
void Animator::Build(std::string_view keepState) {
  bound_.clear();
  boundTransitions_.clear();
  built_ = true;
  current_ = -1;
  const std::string where = "Animator on " + gameObject().Path();
  auto fault = [&](const std::string& message) { world().ReportAuthoringError(where + ": " + message); };

  for (const AnimatorState& state : states) {
    if (IndexOf(state.name) >= 0) {
      fault("two states named \"" + state.name + "\"; the first is used");
      continue;
    }
    BoundState b;
    b.name = state.name;
    b.loop = state.clip.Loops();
    for (AnimTrack track : state.clip.AllTracks()) {
      if (track.keys.empty()) continue;
      GameObject* target = track.target.empty() ? &gameObject() : gameObject().FindChild(track.target);
      if (!target) {
        fault("state \"" + state.name + "\": no child \"" + track.target + "\" to animate");
        continue;
      }
      // Stable, so keys at equal times keep their authored order and make a jump: with two keys at
      // 1 s, Sample shows the later one from t = 1. The track is a copy, so the authored order is
      // untouched.
      std::stable_sort(track.keys.begin(), track.keys.end(),
                       [](const AnimKey& a, const AnimKey& k) { return a.time < k.time; });
      BoundTrack t;
      t.target = target->Id();
      t.property = track.property;
      t.ease = track.ease;
      t.fromCurrent = track.fromCurrent;
      for (const AnimKey& key : track.keys) {
        t.times.push_back(std::max(0.0f, key.time));
        t.values.push_back(KeyValue(track, key, target->transform()));
      }
      // The longest track sets the clip's length; shorter ones hold their last key until then.
      b.length = std::max(b.length, t.times.back());
      b.tracks.push_back(std::move(t));
    }
    bound_.push_back(std::move(b));
  }

  for (const AnimatorTransition& tr : transitions) {
    BoundTransition t;
    const bool anyState = tr.from.empty() || tr.from == "Any";
    // Here -1 means any state, which is why the check below tests anyState before treating it as a
    // failed lookup.
    t.from = anyState ? -1 : IndexOf(tr.from);
    t.to = IndexOf(tr.to);
    if ((!anyState && t.from < 0) || t.to < 0) {
      fault("transition \"" + tr.from + "\" -> \"" + tr.to + "\" names no such state");
      continue;
    }
    // The transition is kept even so; its condition stays unmet for as long as the parameter is
    // missing.
    for (const AnimatorCondition& c : tr.conditions)
      if (!Param(c.parameter)) fault("transition to \"" + tr.to + "\": no parameter \"" + c.parameter + "\"");
    t.conditions = tr.conditions;
    boundTransitions_.push_back(std::move(t));
  }

  int start = keepState.empty() ? -1 : IndexOf(keepState);
  if (start < 0 && !defaultState.empty()) {
    start = IndexOf(defaultState);
    if (start < 0) fault("default state \"" + defaultState + "\" does not exist");
  }
  if (start < 0 && !bound_.empty()) start = 0;
  if (start >= 0) Enter(start);
}

const std::string& Animator::CurrentState() {
  static const std::string none;
  EnsureBuilt();
  return current_ < 0 ? none : bound_[current_].name;
}

// Entry values must be read before the new state's first Sample moves the targets; fromCurrent
// tracks start from them.
void Animator::Enter(int state) {
  current_ = state;
  time_ = 0;
  settled_ = false;
  for (BoundTrack& t : bound_[state].tracks)
    if (auto* go = static_cast<GameObject*>(Object::Resolve(t.target))) t.entry = CurrentValue(go->transform(), t.property);
}

void Animator::Play(std::string_view state) {
  EnsureBuilt();
  const int index = IndexOf(state);
  if (index < 0) {
    WarnUnknown("state", state);
    return;
  }
  // Asking for the state already playing does not restart it, so callers may repeat the request
  // every step.
  if (index == current_) return;
  Enter(index);
  if (isActiveAndEnabled()) Sample();
}

// Needs a valid current_. A state without tracks counts as ended at once, while a looping one with
// tracks never ends.
bool Animator::ClipEnded() const {
  const BoundState& s = bound_[current_];
  return s.tracks.empty() || (!s.loop && time_ >= s.length);
}

void Animator::Tick(float dt, bool pose) {
  EnsureBuilt();
  if (current_ < 0) return;
  // Declared order is priority: the first transition that holds wins. Without conditions, it waits
  // for the clip to end.
  for (const BoundTransition& t : boundTransitions_) {
    // Skipping transitions into the current state keeps an "Any" transition whose conditions stay
    // true from restarting its clip every tick.
    if ((t.from >= 0 && t.from != current_) || t.to == current_) continue;
    const bool take = t.conditions.empty() ? ClipEnded()
                                           : std::all_of(t.conditions.begin(), t.conditions.end(), [&](const auto& c) {
                                               const AnimatorParameter* p = Param(c.parameter);
                                               return p && p->value == c.value;
                                             });
    if (take) {
      Enter(t.to);
      break;  // one transition a step, so a cycle of transitions cannot spin
    }
  }
  time_ += std::max(0.0f, dt);
  // Time runs on without a pose, so a distant animator stays in step. settled_ is set only in
  // Sample, so a clip that ends unposed still gets its last pose later.
  if (pose) Sample();
}

void Animator::Sample() {
  if (current_ < 0 || settled_) return;
  BoundState& s = bound_[current_];
  if (s.tracks.empty()) return;  // no clip: code-set transforms stay
  float t = time_;
  // A loop of zero length takes the other branch, as fmod by 0 would give NaN. With a length of 2,
  // a time of 5 samples at 1.
  if (s.loop && s.length > 0) {
    t = std::fmod(t, s.length);
  } else if (t >= s.length) {
    t = s.length;
    settled_ = true;  // this last pose is written once; code may move the object afterwards
  }
  for (const BoundTrack& track : s.tracks) {
    auto* go = static_cast<GameObject*>(Object::Resolve(track.target));
    if (!go) continue;  // a destroyed child is skipped
    const size_t n = track.times.size();
    auto value = [&](size_t i) { return i == 0 && track.fromCurrent ? track.entry : track.values[i]; };
    size_t i = 0;
    while (i + 1 < n && track.times[i + 1] <= t) ++i;
    // Before the first key and after the last one this value is held unblended.
    glm::vec4 a = value(i), v = a;
    if (i + 1 < n && t > track.times[i]) {
      const float span = track.times[i + 1] - track.times[i];
      // With keys at 1 s and 3 s, t = 1.5 gives 0.25 before easing.
      const float e = Evaluate(track.ease, span > 0 ? (t - track.times[i]) / span : 1);
      const glm::vec4 b = value(i + 1);
      v = track.property == AnimProperty::Rotation ? FromQuat(glm::slerp(ToQuat(a), ToQuat(b), e)) : a + (b - a) * e;
    }
    Transform& tr = go->transform();
    switch (track.property) {
      case AnimProperty::Position: tr.SetLocalPosition(glm::vec3(v)); break;
      case AnimProperty::Rotation: tr.SetLocalRotation(ToQuat(v)); break;
      case AnimProperty::Scale: tr.SetLocalScale(glm::vec3(v)); break;
    }
  }
}

void Animator::OnEnable() { world().AddSystem<AnimatorSystem>().Add(*this); }

void Animator::OnDisable() {
  if (auto* s = world().GetSystem<AnimatorSystem>()) s->Remove(*this);
}

// ---- system ----

void AnimatorSystem::OnCreated() { world().RunIn(*this, Phase::Update); }

// Ids are stored rather than pointers, so Run can detect an animator destroyed in the meantime.
void AnimatorSystem::Add(const Animator& a) {
  if (std::find(animators_.begin(), animators_.end(), a.Id()) == animators_.end()) animators_.push_back(a.Id());
}

void AnimatorSystem::Remove(const Animator& a) {
  auto it = std::find(animators_.begin(), animators_.end(), a.Id());
  if (it != animators_.end()) animators_.erase(it);
}

void AnimatorSystem::OnSceneLoaded(Scene&) { farPhase_ = 0; }  // a scene poses alike whatever came before

void AnimatorSystem::Run(Phase, double dt) {
  // Iterates over a copy, since a Tick may enable or disable animators and so change the list.
  scratch_ = animators_;
  constexpr int kFarEvery = 8;
  const GameObject* focus = focus_.Get();
  const glm::vec3 centre = focus ? focus->transform().Position() : glm::vec3(0);
  const int phase = int(farPhase_++ % kFarEvery);
  for (size_t i = 0; i < scratch_.size(); ++i) {
    auto* a = static_cast<Animator*>(Object::Resolve(scratch_[i]));
    if (!a || !a->isActiveAndEnabled()) continue;
    bool pose = true;
    // Beyond the focus radius, animators take turns: in phase 3, indices 3, 11 and 19 are posed.
    // Distance ignores height, and without a focus all are posed.
    if (focus && int(i % kFarEvery) != phase) {
      const glm::vec3 d = a->transform().Position() - centre;
      pose = d.x * d.x + d.z * d.z <= kFocusRadius * kFocusRadius;
    }
    // One pointer captured: small enough for std::function to keep inline, so a frame allocates nothing.
    struct Call {
      Animator* animator;
      float dt;
      bool pose;
    } call{a, float(dt), pose};
    // The lambda points at a local of this iteration, so it must not be kept for a later call.
    world().SafeCall(a, "Animator", [c = &call] { c->animator->Tick(c->dt, c->pose); });
  }
}

void RegisterAnimTypes() { RegisterComponent<Animator>("Animator"); }

}  // namespace engine
