// The input stream of a replay: per frame, the frame's dt (when it changes), the game's actions
// taken before it (the autopilot switched on, ...), and every input event the frame applied (keys,
// pointer, touches, gamepad axes, tilt, window size). Empty frames are run-length coded, so a
// minute of play with a few key presses a second is a few hundred bytes.
//
// A StreamWriter is fed from Input's frame tap; a StreamReader gives the frames back and queues
// each frame's events into an Input in place of whatever a live device queued.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include <glm/vec2.hpp>
#include <glm/vec3.hpp>

#include "engine/core/input.h"

namespace engine::replay {

struct Action {
  uint8_t id = 0;
  std::string arg;  // at most kMaxActionArg bytes
};
inline constexpr size_t kMaxActionArg = 256;

class StreamWriter {
 public:
  // The frame about to be applied: reads `in`'s queued events. Called first thing in BeginFrame.
  void OnFrame(const Input& in, double dt);
  // Taken between frames: recorded with the next frame, before its input.
  void AddAction(uint8_t id, std::string_view arg);
  uint32_t frames() const { return frames_; }
  // The stream so far, with the run of empty frames at its end written out.
  std::string Finish() const;

 private:
  void FlushIdle(std::string& out) const;
  uint32_t KeyIndex(const std::string& name, std::string& out);

  std::string out_;
  std::string frame_;  // scratch for the current frame's events
  uint32_t idle_ = 0;
  uint32_t frames_ = 0;
  double dt_ = -1;
  int64_t units_ = -1;  // dt_ in quarter-milliseconds, -1 when it is not a whole number of them
  std::vector<Action> actions_;
  std::unordered_map<std::string, uint32_t> names_;
  std::unordered_map<std::string, float> axes_;
  glm::vec3 accel_{0.0f};
  bool tilt_ = false;
  glm::vec2 screen_{1280.0f, 720.0f};
};

struct Frame {
  double dt = 0;
  std::vector<Action> actions;
  std::string events;  // still coded; Apply decodes them
};

class StreamReader {
 public:
  explicit StreamReader(std::string_view stream) : s_(stream) {}
  // The next frame; false at the end (error empty) or at a damaged stream (error says where).
  bool Next(Frame& frame, std::string& error);
  // Replaces `in`'s queued events with the frame's. False at a damaged event list.
  bool Apply(const Frame& frame, Input& in, std::string& error);
  bool AtEnd() const { return idle_ == 0 && at_ >= s_.size(); }

 private:
  std::string_view s_;
  size_t at_ = 0;
  uint64_t idle_ = 0;
  double dt_ = 1.0 / 60;
  int64_t units_ = -1;
  std::vector<std::string> names_;
};

}  // namespace engine::replay
