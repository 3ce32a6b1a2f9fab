// A lane's path in world space: distances along it, points and headings at a distance, the speed
// a vehicle may go at each point (curves and the braking before them), and the stretches a
// vehicle must keep out of.
#pragma once

#include <utility>
#include <vector>

#include <glm/glm.hpp>

namespace engine {

// A box seen from above: centre, its two horizontal axes (unit) and half sizes along them, and the
// height it spans.
struct Footprint {
  glm::vec2 centre{0};
  glm::vec2 axisX{1, 0}, axisZ{0, 1};
  glm::vec2 half{0.5f};
  float yMin = 0, yMax = 1;

  float Radius() const { return glm::length(half); }
  bool Overlaps(const Footprint& other) const;  // separating axes, and the heights
};

class LanePath {
 public:
  // `points` in world space; a loop closes back to its first point. `speed` is the lane's limit (m/s).
  LanePath(std::vector<glm::vec3> points, bool loop, float speed, float lateralAccel, float comfortBrake);

  bool loop() const { return loop_; }
  float length() const { return length_; }
  bool valid() const { return length_ > 0.5f; }

  // A distance brought onto the path: wrapped round a loop, clamped on an open lane.
  float Wrap(float s) const;
  // Distance from `from` forward to `to`: round the loop if need be; negative behind on an open lane.
  float Ahead(float from, float to) const;

  // `hint` is a segment index remembered between calls, so a vehicle moving on finds its segment
  // in a step or two.
  glm::vec3 Point(float s, int& hint) const;
  glm::vec3 Direction(float s, int& hint) const;  // unit, along the segment at s
  // Heading over a chord either side of s, smooth across the polyline's corners.
  glm::vec3 SmoothDirection(float s, float halfChord, int& hint) const;
  // The fastest a vehicle may go at s (m/s) to take the curves ahead braking at `comfortBrake`.
  float SpeedAt(float s, int& hint) const;

  // The polyline itself: points (a loop's last repeats its first) and the distance at each.
  const std::vector<glm::vec3>& points() const { return points_; }
  const std::vector<float>& along() const { return along_; }
  // The segment (from point i to i + 1) that holds the distance s.
  int SegmentOf(float s, int& hint) const { return Segment(Wrap(s), hint); }

  // Stretches [from, to] where a vehicle's centre must not be.
  const std::vector<std::pair<float, float>>& blocked() const { return blocked_; }
  void Block(float from, float to);
  // Distance ahead from s to the start of the next blocked stretch; `horizon` when none is nearer.
  float DistanceToBlocked(float s, float horizon) const;
  bool IsBlocked(float s, float margin) const;

 private:
  int Segment(float s, int& hint) const;

  std::vector<glm::vec3> points_;  // a loop repeats its first point at the end
  std::vector<float> along_;       // distance at each point
  std::vector<float> limit_;       // m/s at each point
  std::vector<std::pair<float, float>> blocked_;
  float length_ = 0;
  float top_ = 1;  // the lane's speed, m/s
  float brake_ = 2.5f;
  bool loop_ = false;
};

}  // namespace engine
