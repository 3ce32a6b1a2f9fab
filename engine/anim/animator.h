// The animator: an object's state machine of bool parameters, states with clips and transitions
// on bool conditions, run by the world's AnimatorSystem in the Update phase (scaled time).
//
// In a scene file (the door of a bus):
//   {"type": "Animator", "defaultState": "Closed",
//    "parameters": [{"name": "OpenDoor"}, {"name": "CloseDoor"}],
//    "states": [{"name": "Closed"},
//               {"name": "Open", "clip": {"preset": "DoorSwing", "angle": -85, "seconds": 1}},
//               {"name": "Close", "clip": {"preset": "DoorSwing", "angle": 0, "seconds": 1}}],
//    "transitions": [{"to": "Open", "conditions": [{"parameter": "OpenDoor", "value": true}]},
//                    {"to": "Close", "conditions": [{"parameter": "CloseDoor", "value": true}]}]}
#pragma once

#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "engine/anim/anim_clip.h"
#include "engine/core/reflection.h"
#include "engine/core/system.h"

namespace engine {

struct AnimatorParameter {
  std::string name;
  bool value = false;
  static void Describe(RecordBuilder<AnimatorParameter>& r) {
    r.Field("name", &AnimatorParameter::name).Field("value", &AnimatorParameter::value);
  }
};

struct AnimatorCondition {
  std::string parameter;
  bool value = true;  // the transition needs the parameter to read this
  static void Describe(RecordBuilder<AnimatorCondition>& r) {
    r.Field("parameter", &AnimatorCondition::parameter).Field("value", &AnimatorCondition::value);
  }
};

// Taken when all its conditions hold while the animator is in `from` ("" or "Any": any state
// but `to` itself). With no conditions it is taken once the source state's clip has ended.
struct AnimatorTransition {
  std::string from;
  std::string to;
  std::vector<AnimatorCondition> conditions;
  static void Describe(RecordBuilder<AnimatorTransition>& r) {
    r.Field("from", &AnimatorTransition::from).Field("to", &AnimatorTransition::to)
        .Field("conditions", &AnimatorTransition::conditions);
  }
};

struct AnimatorState {
  std::string name;
  AnimClip clip;  // empty: the state writes no transform, so what code set stays
  static void Describe(RecordBuilder<AnimatorState>& r) {
    r.Field("name", &AnimatorState::name).Field("clip", &AnimatorState::clip);
  }
};

class Animator : public Component {
 public:
  std::string defaultState;  // "" is the first state
  std::vector<AnimatorState> states;
  std::vector<AnimatorTransition> transitions;
  std::vector<AnimatorParameter> parameters;

  // An unknown name is logged (once per name) and changes nothing; GetBool then reads false.
  void SetBool(std::string_view name, bool value);
  bool GetBool(std::string_view name) const;
  bool HasParameter(std::string_view name) const;
  // Switches to the state at once, from the start of its clip; no restart when it is already
  // the current state. An unknown state is logged and changes nothing.
  void Play(std::string_view state);
  // "" while there are no states.
  const std::string& CurrentState();
  bool IsPlaying(std::string_view state) { return CurrentState() == state; }
  float StateTime() const { return time_; }  // seconds in the current state
  // Takes up edited states, transitions or clips (they are read once, on first use); the current
  // state is kept by name.
  void Rebuild();

  // One step: at most one transition, then the current clip advances by dt and writes its pose.
  // `pose` false: the clock and the transitions advance, the pose is written on a later tick.
  void Tick(float dt, bool pose = true);

  void OnEnable() override;
  void OnDisable() override;

  // Each parameter is also a bool field of its own name, for scene files (after "parameters"),
  // Instantiate, the script commands and the inspector: "OpenDoor": true.
  std::vector<FieldInfo> ParameterFields() const;

  static void Describe(TypeBuilder<Animator>& t) {
    t.Field("defaultState", &Animator::defaultState).Field("states", &Animator::states)
        .Field("transitions", &Animator::transitions).Field("parameters", &Animator::parameters)
        .DynamicFields([](const Animator& a) { return a.ParameterFields(); });
  }

 private:
  struct BoundTrack {
    ObjectId target;
    AnimProperty property;
    Ease ease;
    bool fromCurrent;
    std::vector<float> times;
    std::vector<glm::vec4> values;  // absolute local values: xyz, or a rotation as xyzw
    glm::vec4 entry{0};             // the target's value when the state was entered
  };
  struct BoundState {
    std::string name;
    bool loop = false;
    float length = 0;
    std::vector<BoundTrack> tracks;
  };
  struct BoundTransition {
    int from;  // -1: any state
    int to;
    std::vector<AnimatorCondition> conditions;
  };

  void EnsureBuilt();
  void Build(std::string_view keepState);
  int IndexOf(std::string_view state) const;
  void Enter(int state);
  bool ClipEnded() const;
  void Sample();
  const AnimatorParameter* Param(std::string_view name) const;
  void WarnUnknown(std::string_view what, std::string_view name) const;

  std::vector<BoundState> bound_;
  std::vector<BoundTransition> boundTransitions_;
  bool built_ = false;
  int current_ = -1;
  float time_ = 0;
  bool settled_ = false;  // a clip that has ended wrote its last pose and holds it without writing
  mutable std::set<std::string, std::less<>> warned_;
};

// Ticks every enabled animator on an active object, in the order they were enabled.
class AnimatorSystem final : public System {
 public:
  std::string_view Name() const override { return "Animator"; }
  void OnCreated() override;
  void OnSceneLoaded(Scene& scene) override;
  // Animators within kFocusRadius (m, across the ground) of `focus` are posed every frame; those
  // further away (a walker across the city) one frame in eight, as the crowd moves its far
  // walkers: their states and clocks still advance every frame. No focus: every one every frame.
  static constexpr float kFocusRadius = 60;
  void SetFocus(const GameObject* focus) { focus_ = focus; }
  void Run(Phase phase, double dt) override;
  void Add(const Animator& a);
  void Remove(const Animator& a);
  size_t Count() const { return animators_.size(); }

 private:
  std::vector<ObjectId> animators_;
  std::vector<ObjectId> scratch_;
  Ref<const GameObject> focus_;
  uint64_t farPhase_ = 0;
};

void RegisterAnimTypes();

}  // namespace engine
