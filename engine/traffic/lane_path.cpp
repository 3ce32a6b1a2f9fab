// Lane geometry: distances, points, the curve-aware speed limit and the blocked stretches.
#include "engine/traffic/lane_path.h"

#include <algorithm>
#include <cmath>

namespace engine {

// Lets a position on a lane be a single number, the distance along its polyline. The LanePath
// constructor cleans the points and builds matching arrays of points, distances and speed limits,
// which the queries then only read, finding their segment through a hint the caller keeps. Blocked
// stretches are added afterwards and kept apart from the speed limits. Footprint's test is
// independent of the path: it projects two boxes on their four axes and calls them apart at the
// first gap, so boxes that just touch overlap.
bool Footprint::Overlaps(const Footprint& o) const {
  if (yMax < o.yMin || o.yMax < yMin) return false;
  const glm::vec2 d = o.centre - centre;
  const glm::vec2 axes[4] = {axisX, axisZ, o.axisX, o.axisZ};
  for (const glm::vec2& n : axes) {
    const float ra = half.x * std::abs(glm::dot(axisX, n)) + half.y * std::abs(glm::dot(axisZ, n));
    const float rb = o.half.x * std::abs(glm::dot(o.axisX, n)) + o.half.y * std::abs(glm::dot(o.axisZ, n));
    if (std::abs(glm::dot(d, n)) > ra + rb) return false;
  }
  return true;
}

LanePath::LanePath(std::vector<glm::vec3> points, bool loop, float speed, float lateralAccel, float comfortBrake)
    : brake_(std::max(comfortBrake, 0.1f)), loop_(loop) {
  // Points within a millimetre of the last one kept are dropped, so segments have a length to
  // divide by. A loop authored with its first point repeated loses that copy here and gets an
  // exact one back below.
  for (const glm::vec3& p : points)
    if (points_.empty() || glm::distance(points_.back(), p) > 1e-3f) points_.push_back(p);
  if (loop_ && points_.size() > 2 && glm::distance(points_.back(), points_.front()) <= 1e-3f) points_.pop_back();
  if (points_.size() < 2) {
    points_.clear();
    return;
  }
  if (loop_) points_.push_back(points_.front());
  const size_t m = points_.size();
  along_.assign(m, 0);
  for (size_t i = 1; i < m; ++i) along_[i] = along_[i - 1] + glm::distance(points_[i - 1], points_[i]);
  length_ = along_.back();

  // The limit at each point: the lane's speed, or what the curve there allows.
  top_ = std::max(speed, 0.3f);
  const float top = top_;
  const float lat = std::max(lateralAccel, 0.1f);
  limit_.assign(m, top);
  for (size_t i = 0; i < m; ++i) {
    size_t prev, next;
    if (loop_) {
      // A loop's first and last entries are the same place, so their neighbours skip the copy: for
      // A, B, C, A the point before index 0 is C at index 2.
      prev = i == 0 ? m - 2 : i - 1;
      next = i == m - 1 ? 1 : i + 1;
    } else {
      if (i == 0 || i == m - 1) continue;
      prev = i - 1;
      next = i + 1;
    }
    const glm::vec3 a = points_[i] - points_[prev], b = points_[next] - points_[i];
    const float la = glm::length(a), lb = glm::length(b);
    if (la < 1e-4f || lb < 1e-4f) continue;
    const float turn = std::acos(std::clamp(glm::dot(a, b) / (la * lb), -1.0f, 1.0f));
    if (turn < 1e-3f) continue;
    const float radius = std::min(la, lb) / turn;  // the shorter side: a sharp corner on long sides stays sharp
    // Cornering speed is the root of lateral acceleration times radius. A right angle between 10 m
    // sides has a radius of 10 / 1.571 = 6.37 m, so at 2 m/s² the limit is about 3.6 m/s. The
    // floor of 1.5 m/s gives way to a slower lane speed.
    limit_[i] = std::clamp(std::sqrt(lat * radius), std::min(1.5f, top), top);
  }
  // Braking before each curve: no point asks for more than a comfortable stop can give up.
  for (int pass = 0; pass < (loop_ ? 2 : 1); ++pass) {
    // Runs backwards because each limit depends on the next one: with 3 m/s allowed 4 m further on
    // and braking at 2 m/s², this point may have at most sqrt(9 + 16) = 5 m/s.
    for (size_t i = m - 1; i-- > 0;) {
      const float seg = along_[i + 1] - along_[i];
      limit_[i] = std::min(limit_[i], std::sqrt(limit_[i + 1] * limit_[i + 1] + 2 * brake_ * seg));
    }
    // Both ends of a loop take the lower of their limits, and the second pass carries it back into
    // the segments before the seam.
    if (loop_) limit_[m - 1] = limit_[0] = std::min(limit_[0], limit_[m - 1]);
  }
}

float LanePath::Wrap(float s) const {
  if (!(length_ > 0)) return 0;
  if (loop_) {
    // fmod keeps the sign, so on a 100 m loop -5 stays -5 and becomes 95 below. A result that is
    // not finite falls back to 0.
    float w = std::fmod(s, length_);
    if (w < 0) w += length_;
    return std::isfinite(w) ? w : 0;
  }
  return std::clamp(s, 0.0f, length_);
}

float LanePath::Ahead(float from, float to) const {
  if (!loop_) return to - from;
  // On a 100 m loop, from 95 to 5 is 10. A point just behind is almost a full lap ahead, never
  // negative.
  return Wrap(to - from);
}

// Expects `s` already wrapped. It tries up to four segments from the hint onwards, then falls back
// to a binary search, so a stale or out-of-range hint costs time but not correctness.
int LanePath::Segment(float s, int& hint) const {
  const int last = int(along_.size()) - 2;  // the index of the final segment
  if (hint >= 0 && hint <= last) {
    for (int k = 0; k < 4 && hint <= last; ++k, ++hint)
      if (s >= along_[size_t(hint)] && s <= along_[size_t(hint) + 1]) return hint;
  }
  const auto it = std::upper_bound(along_.begin(), along_.end(), s);
  // upper_bound finds the first point beyond s, so the segment starts one earlier. At the very end
  // there is none, and the clamp picks the last segment.
  hint = std::clamp(int(it - along_.begin()) - 1, 0, last);
  return hint;
}

glm::vec3 LanePath::Point(float s, int& hint) const {
  if (points_.empty()) return glm::vec3(0);
  s = Wrap(s);
  const size_t i = size_t(Segment(s, hint));
  const float span = along_[i + 1] - along_[i];
  const float t = span > 0 ? std::clamp((s - along_[i]) / span, 0.0f, 1.0f) : 0.0f;
  return glm::mix(points_[i], points_[i + 1], t);
}

glm::vec3 LanePath::Direction(float s, int& hint) const {
  if (points_.empty()) return {0, 0, 1};
  const size_t i = size_t(Segment(Wrap(s), hint));
  const glm::vec3 d = points_[i + 1] - points_[i];
  const float l = glm::length(d);
  return l > 0 ? d / l : glm::vec3(0, 0, 1);
}

glm::vec3 LanePath::SmoothDirection(float s, float halfChord, int& hint) const {
  // Works on a copy, so looking up the chord's two ends does not drag the caller's hint away from
  // s.
  int h = hint;
  const glm::vec3 behind = Point(loop_ ? s - halfChord : std::max(0.0f, s - halfChord), h);
  const glm::vec3 ahead = Point(loop_ ? s + halfChord : std::min(length_, s + halfChord), h);
  const glm::vec3 d = ahead - behind;
  const float l = glm::length(d);
  // The chord can shrink to nothing, for instance when it spans a whole loop; the segment's own
  // direction then serves.
  return l > 1e-4f ? d / l : Direction(s, hint);
}

float LanePath::SpeedAt(float s, int& hint) const {
  if (limit_.empty()) return 0;
  s = Wrap(s);
  const size_t i = size_t(Segment(s, hint));
  // Past a point its limit is behind; the next point's, braked down to, is what holds.
  const float braking = std::sqrt(limit_[i + 1] * limit_[i + 1] + 2 * brake_ * std::max(0.0f, along_[i + 1] - s));
  // Far from the next point the braking formula can exceed the lane's speed, hence the cap.
  return std::min(top_, braking);
}

// Ends are put in order, so a stretch across a loop's start has to be added as two pieces: (95, 5)
// would be stored as 5 to 95.
void LanePath::Block(float from, float to) {
  if (to < from) std::swap(from, to);
  blocked_.emplace_back(from, to);
}

float LanePath::DistanceToBlocked(float s, float horizon) const {
  float best = horizon;
  for (const auto& [from, to] : blocked_) {
    if (s >= from && s <= to) return 0;
    const float d = Ahead(s, from);
    // On an open lane a stretch already passed gives a negative distance and is skipped.
    if (d >= 0) best = std::min(best, d);
  }
  return best;
}

bool LanePath::IsBlocked(float s, float margin) const {
  for (const auto& [from, to] : blocked_) {
    if (s >= from - margin && s <= to + margin) return true;
    // Carries the margin over a loop's seam: on 100 m, with a stretch starting at 1 and a margin
    // of 2, s = 99.5 is 1.5 m short of it and counts as blocked.
    if (loop_ && (Ahead(s, from) <= margin || Ahead(to, s) <= margin)) return true;
  }
  return false;
}

}  // namespace engine
