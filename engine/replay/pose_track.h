// The path of a run's bus, kept with its replay for a ghost to drive along: the bus's pose every
// few fixed steps (position to the centimetre, rotation as a quantised quaternion) and the fixed
// step at which it reached each stop. Poses code as second differences: a byte naming the values
// that changed from the prediction, then those changes (a smoothly moving bus: a few bytes a pose;
// runs of unchanged motion, a standing bus above all, are counted).
// Decoded from outside like the rest of the file: every count is bounded and checked.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include <glm/gtc/quaternion.hpp>
#include <glm/vec3.hpp>

namespace engine::replay {

inline constexpr uint32_t kStepsPerPose = 5;  // at 0.02 s steps: ten poses a second
inline constexpr uint32_t kMaxPoses = 1'000'000;  // 27 hours at ten a second; a crafted count makes no more
inline constexpr uint32_t kMaxStops = 4096;

struct Pose {
  glm::vec3 position{0.0f};
  glm::quat rotation{1, 0, 0, 0};
};

struct PoseTrack {
  double stepSeconds = 0.02;  // the fixed step the run was stepped at
  uint32_t stepsPerPose = kStepsPerPose;
  uint32_t firstStep = 0;   // the fixed step (counted from the level's start) of the first pose
  std::vector<Pose> poses;  // as decoded: quantised
  std::vector<uint32_t> stopSteps;  // the fixed step at which each stop was reached, in order

  bool empty() const { return poses.empty(); }
  double StopSeconds(size_t i) const { return double(stopSteps[i]) * stepSeconds; }
  // The pose at `seconds` of level time: between the two poses around it, the first one before
  // the track starts and the last one after it ends.
  Pose At(double seconds) const;
};

// Builds a track as a run goes, coding each pose as it comes (no list of poses kept).
class TrackWriter {
 public:
  void Reset(double stepSeconds);
  // The bus's pose after fixed step `step`; only every stepsPerPose-th step is kept.
  void OnStep(uint32_t step, const glm::vec3& position, const glm::quat& rotation);
  void OnStop(uint32_t step) {
    if (stopSteps_.size() < kMaxStops) stopSteps_.push_back(step);
  }
  uint32_t poses() const { return poses_; }
  std::string Finish() const;

 private:
  void FlushStill(std::string& out) const;
  double stepSeconds_ = 0.02;
  uint32_t firstStep_ = 0;
  uint32_t poses_ = 0;
  int64_t last_[7]{}, before_[7]{};
  glm::quat lastQ_{1, 0, 0, 0};
  uint64_t still_ = 0;  // poses in a row whose second differences are all zero
  std::string out_;
  std::vector<uint32_t> stopSteps_;
};

bool DecodeTrack(std::string_view bytes, PoseTrack& track, std::string& error);

}  // namespace engine::replay
