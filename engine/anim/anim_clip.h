// Animation clips: keyframed tracks that move local transforms of an object or its children,
// and the built-in clips (door swing, luggage hatch, wiper sweep, walk, idle and sit poses).
#pragma once

#include <array>
#include <string>
#include <vector>

#include "engine/core/reflection.h"
#include "engine/tween/ease.h"

namespace engine {

enum class AnimProperty { Position, Rotation, Scale };
constexpr auto EnumEntries(AnimProperty) {
  using P = AnimProperty;
  return std::array{std::pair{P::Position, "Position"}, std::pair{P::Rotation, "Rotation"},
                    std::pair{P::Scale, "Scale"}};
}

struct AnimKey {
  float time = 0;        // seconds from the start of the clip
  glm::vec3 value{0};    // a local position, Euler angles in degrees or a scale
  static void Describe(RecordBuilder<AnimKey>& r) { r.Field("time", &AnimKey::time).Field("value", &AnimKey::value); }
};

// One property of one object. Between two keys the value follows `ease`; rotations take the
// short way between neighbouring keys (add a key in between to turn more than 180 degrees).
struct AnimTrack {
  std::string target;  // a child path under the animator's object; "" is the object itself
  AnimProperty property = AnimProperty::Rotation;
  std::vector<AnimKey> keys;
  Ease ease = Ease::Linear;
  // Values are offsets from the target's rest pose (its local transform when the animator first
  // ran): added to a position, turned after the rest rotation, multiplied into a scale.
  bool relative = false;
  // The first key is replaced by wherever the target stands when the state is entered, so a
  // door closing from half open swings back from there.
  bool fromCurrent = false;
  static void Describe(RecordBuilder<AnimTrack>& r) {
    r.Field("target", &AnimTrack::target).Field("property", &AnimTrack::property).Field("keys", &AnimTrack::keys)
        .Field("ease", &AnimTrack::ease).Field("relative", &AnimTrack::relative)
        .Field("fromCurrent", &AnimTrack::fromCurrent);
  }
};

// The built-in clips, made from `target`, `angle`, `offset` and `seconds`:
//   DoorSwing   turns about Y to `angle` from where it stands (0 closes)
//   HatchLift   turns about X to `angle` from where it stands (0 closes)
//   WiperSweep  loops: turns about Z out to `angle` and back, once per `seconds`
//   Walk        loops: bobs by `offset` and sways about Z by `angle`, two steps per `seconds`
//   Idle        back to the rest pose from where it stands
//   Sit         to the rest pose moved by `offset` and leant about X by `angle`
// All relative to the target's rest pose. The walkers move their own object, so walk, idle and
// sit clips normally target a child (the body model).
enum class ClipPreset { None, DoorSwing, HatchLift, WiperSweep, Walk, Idle, Sit };
constexpr auto EnumEntries(ClipPreset) {
  using C = ClipPreset;
  return std::array{std::pair{C::None, "None"},         std::pair{C::DoorSwing, "DoorSwing"},
                    std::pair{C::HatchLift, "HatchLift"}, std::pair{C::WiperSweep, "WiperSweep"},
                    std::pair{C::Walk, "Walk"},         std::pair{C::Idle, "Idle"},
                    std::pair{C::Sit, "Sit"}};
}

struct AnimClip {
  ClipPreset preset = ClipPreset::None;
  std::string target;   // for the preset
  float angle = 0;      // degrees, for the preset
  glm::vec3 offset{0};  // for the preset
  float seconds = 1;    // for the preset
  bool loop = false;    // starts over after its last key (the looping presets always do)
  std::vector<AnimTrack> tracks;  // played together with the preset's own

  // A clip with no preset and no tracks writes nothing.
  bool Empty() const { return preset == ClipPreset::None && tracks.empty(); }
  // The preset's tracks followed by the authored ones.
  std::vector<AnimTrack> AllTracks() const;
  bool Loops() const { return loop || preset == ClipPreset::WiperSweep || preset == ClipPreset::Walk; }

  static void Describe(RecordBuilder<AnimClip>& r) {
    r.Field("preset", &AnimClip::preset).Field("target", &AnimClip::target).Field("angle", &AnimClip::angle)
        .Field("offset", &AnimClip::offset).Field("seconds", &AnimClip::seconds).Field("loop", &AnimClip::loop)
        .Field("tracks", &AnimClip::tracks);
  }
};

}  // namespace engine
