// CameraMover: the move along the track and the sampled nearest-point search.
#include "game/world/camera_mover.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "engine/core/log.h"
#include "engine/core/time.h"

namespace game {

// Calling this during a move restarts it from the new start point.
void CameraMover::StartCameraMove(const engine::Transform& startTransform, const engine::Transform& endTransform) {
  if (!dollyCart || !dollyTrack) {
    engine::Log::Error("Missing dollyCart or dollyTrack reference!");
    return;
  }
  startPos_ = GetPositionOnTrack(startTransform.Position());
  endPos_ = GetPositionOnTrack(endTransform.Position());
  elapsedTime_ = 0;
  isMoving_ = true;
  // Places the cart at once, so it does not stay at its old position until the next Update().
  dollyCart->m_Position = startPos_;
}

void CameraMover::Update() {
  if (!isMoving_ || !dollyCart) return;
  elapsedTime_ += float(time().deltaTime);
  // A move of no length of time is over at once (rather than a division by zero).
  if (!(moveDuration > 0) || elapsedTime_ >= moveDuration) {
    // Also taken when moveDuration is negative or NaN, since the test is negated.
    Finish();
    return;
  }
  const float t = std::clamp(elapsedTime_ / moveDuration, 0.0f, 1.0f);
  // Plain interpolation of track distances: from 10 to 30 over 2 seconds, 0.5 seconds gives t =
  // 0.25 and position 15. An end below the start runs backwards, on looped tracks too.
  dollyCart->m_Position = startPos_ + (endPos_ - startPos_) * t;
}

void CameraMover::Finish() {
  // Set exactly, because the last frame usually overshoots the duration.
  dollyCart->m_Position = endPos_;
  isMoving_ = false;
  dollyCart->gameObject().SetActive(false);
}

float CameraMover::GetPositionOnTrack(const glm::vec3& worldPosition) const {
  const engine::DollyTrack* track = dollyTrack.Get();
  if (!track) return 0;
  const std::vector<glm::vec3> points = track->WorldPoints();
  const float length = engine::PolylineLength(points, track->m_Looped);
  if (length < 0) return 0;
  if (!std::isfinite(length)) {
    engine::Log::Error("The dolly track " + track->gameObject().Path() +
                       " has no finite length; a camera move on it starts from its beginning");
    // An infinite length would never end the loop below.
    return 0;
  }
  float best = std::numeric_limits<float>::max();
  float result = 0;
  for (float d = 0; d <= length;) {
    const float apart = glm::distance(engine::PolylinePoint(points, d, track->m_Looped), worldPosition);
    // Strictly less, so the first of equal distances is kept.
    if (apart < best) {
      best = apart;
      result = d;
    }
    const float next = d + 0.1f;
    if (!(next > d)) {
      // Past a few million units 0.1 no longer adds anything in single precision.
      engine::Log::Error("The dolly track " + track->gameObject().Path() +
                         " is too long to search every 0.1 units; the search stopped at " + std::to_string(d));
      break;
    }
    // The track's end may go unsampled: a length of 0.25 tries 0, 0.1 and 0.2.
    d = next;
  }
  return result;
}

}  // namespace game
