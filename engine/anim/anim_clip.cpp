// The built-in clips as keyframed tracks.
#include "engine/anim/anim_clip.h"

namespace engine {
namespace {

// Each built-in track is relative, so a zero key stands for the rest position or rotation.
AnimTrack Track(const std::string& target, AnimProperty property, Ease ease, bool fromCurrent,
                std::vector<AnimKey> keys) {
  AnimTrack t;
  t.target = target;
  t.property = property;
  t.keys = std::move(keys);
  t.ease = ease;
  t.relative = true;
  t.fromCurrent = fromCurrent;
  return t;
}

}  // namespace

std::vector<AnimTrack> AnimClip::AllTracks() const {
  using P = AnimProperty;
  // A negative length becomes 0. All keys then share time 0 and the animator goes straight to the
  // last one, even for a looping preset.
  const float s = seconds > 0 ? seconds : 0;
  const glm::vec3 zero{0};
  std::vector<AnimTrack> out;
  switch (preset) {
    case ClipPreset::None: break;
    case ClipPreset::DoorSwing:
      // The zero key only holds the place of the pose captured on entry.
      out.push_back(Track(target, P::Rotation, Ease::InOutSine, true, {{0, zero}, {s, {0, angle, 0}}}));
      break;
    case ClipPreset::HatchLift:
      out.push_back(Track(target, P::Rotation, Ease::InOutSine, true, {{0, zero}, {s, {angle, 0, 0}}}));
      break;
    case ClipPreset::WiperSweep:
      // The first and last keys match, so the loop wraps without a jump.
      out.push_back(Track(target, P::Rotation, Ease::InOutSine, false, {{0, zero}, {s / 2, {0, 0, angle}}, {s, zero}}));
      break;
    case ClipPreset::Walk:
      // With `seconds` = 1 the body is at `offset` at 0.25 and 0.75, while the sway below reaches
      // `angle` at 0.25 and -`angle` at 0.75: two bobs to one sway.
      out.push_back(Track(target, P::Position, Ease::OutSine, false,
                          {{0, zero}, {s / 4, offset}, {s / 2, zero}, {s * 3 / 4, offset}, {s, zero}}));
      out.push_back(Track(target, P::Rotation, Ease::InOutSine, false,
                          {{0, zero}, {s / 4, {0, 0, angle}}, {s / 2, zero}, {s * 3 / 4, {0, 0, -angle}}, {s, zero}}));
      break;
    case ClipPreset::Idle:
      out.push_back(Track(target, P::Position, Ease::InOutSine, true, {{0, zero}, {s, zero}}));
      out.push_back(Track(target, P::Rotation, Ease::InOutSine, true, {{0, zero}, {s, zero}}));
      break;
    case ClipPreset::Sit:
      out.push_back(Track(target, P::Position, Ease::InOutSine, true, {{0, zero}, {s, offset}}));
      out.push_back(Track(target, P::Rotation, Ease::InOutSine, true, {{0, zero}, {s, {angle, 0, 0}}}));
      break;
  }
  // Tracks are written in list order, so an authored track overrides a preset track on the same
  // target and property.
  out.insert(out.end(), tracks.begin(), tracks.end());
  return out;
}

}  // namespace engine
