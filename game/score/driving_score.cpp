// The score's arithmetic: points lost per part, the moments that cost them, the stars.
#include "game/score/driving_score.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace game {

namespace {
// Turns driving events and per-step measurements into lost points, each with a worded moment.
// One-off events go through Add; conditions that last over many steps go through Grow, which keeps
// one moment open per kind until a step without it. Both add to the raw loss per part, which is
// capped only when Lost reads it, and Score, Stars and Line work from that. The values below index
// open_ and overThisStep_, so they must stay in step with those arrays' size.
enum Kind { kBraking = 0, kAccelerating = 1, kCornering = 2, kJerk = 3, kSpeeding = 4, kDoors = 5 };

std::string Clock(float seconds) {
  // Rounding to whole seconds comes before the split, so 59.6 gives "1:00" and not "0:60";
  // negative times show as "0:00".
  const int s = std::max(0, int(std::lround(seconds)));
  char b[16];
  std::snprintf(b, sizeof b, "%d:%02d", s / 60, s % 60);
  return b;
}
}  // namespace

// The table is indexed by the enum's value, so its order must follow ScorePart.
const char* ScorePartKey(ScorePart part) {
  static constexpr const char* k[] = {"comfort", "rules", "precision", "time"};
  return k[int(part)];
}

const char* ScorePartLabel(ScorePart part) {
  static constexpr const char* k[] = {"Comfort", "Rules", "Precision", "Time"};
  return k[int(part)];
}

// Room for moments and their texts is taken here, ahead of play. Past 64 texts, or 96 characters
// in one, strings allocate as usual.
DrivingScore::DrivingScore(ScoreTuning tuning) : t_(tuning) {
  moments_.reserve(128);
  textRoom_.resize(64);
  for (std::string& t : textRoom_) t.reserve(96);
}

std::string DrivingScore::Text(std::string_view what, std::string_view where) {
  std::string text;
  if (!textRoom_.empty()) {
    text = std::move(textRoom_.back());
    textRoom_.pop_back();
  }
  // clear() keeps the capacity taken from the pool, which is what lets the appends reuse it.
  text.clear();
  text.append(what).append(where);
  return text;
}

void DrivingScore::Add(ScorePart part, float points, std::string_view what, std::string_view where) {
  if (points <= 0) return;
  moments_.push_back({part, Text(what, where), points});
  lost_[size_t(part)] += points;
}

// Marks the kind as active even when the points are zero, so a costless step doesn't end a run.
void DrivingScore::Grow(ScorePart part, int kind, float points, std::string_view what, std::string_view where) {
  overThisStep_[size_t(kind)] = true;
  if (points <= 0) return;
  // An index and not a pointer: moments_ may reallocate as other moments are added during the run.
  int& at = open_[size_t(kind)];
  if (at < 0) {
    at = int(moments_.size());
    moments_.push_back({part, Text(what, where), 0});
  }
  moments_[size_t(at)].points += points;
  lost_[size_t(part)] += points;
}

void DrivingScore::Comfort(float dt, float longitudinal, float lateral, float jerk, bool ridersOnBoard,
                           const std::string& place) {
  // Flags are reset first, Grow sets them again, and the loop at the end closes each run left
  // unmarked. Without riders, or with no time passed, all four runs end.
  for (int k : {kBraking, kAccelerating, kCornering, kJerk}) overThisStep_[size_t(k)] = false;
  if (ridersOnBoard && dt > 0) {
    const float braking = -longitudinal - t_.longLimit, accelerating = longitudinal - t_.longLimit;
    const float cornering = std::abs(lateral) - t_.latLimit, jerky = std::abs(jerk) - t_.jerkLimit;
    // Past the limit the rate starts at comfortPerSecond and rises with the excess: braking at 4
    // m/s^2 against 2.5 costs 2 + 1.5 = 3.5 points a second.
    if (braking > 0) Grow(ScorePart::Comfort, kBraking, dt * (t_.comfortPerSecond + braking), "Hard braking ", place);
    if (accelerating > 0)
      Grow(ScorePart::Comfort, kAccelerating, dt * (t_.comfortPerSecond + accelerating), "Hard acceleration ", place);
    if (cornering > 0) Grow(ScorePart::Comfort, kCornering, dt * (t_.comfortPerSecond + cornering), "Sharp turn ", place);
    if (jerky > 0) Grow(ScorePart::Comfort, kJerk, dt * t_.jerkPerSecond, "Jerky driving ", place);
  }
  for (int k : {kBraking, kAccelerating, kCornering, kJerk})
    if (!overThisStep_[size_t(k)]) open_[size_t(k)] = -1;
}

void DrivingScore::Speed(float dt, float kmh, float limitKmh, const std::string& place) {
  overThisStep_[kSpeeding] = false;
  const float over = std::abs(kmh) - limitKmh - t_.speedTolerance;
  // A limit of zero or less means no speeding is counted. At 60 in a 50 zone, 7 km/h count after
  // the tolerance, costing 1.7 points a second.
  if (limitKmh > 0 && dt > 0 && over > 0) {
    char what[160];
    std::snprintf(what, sizeof what, "Speeding over %.0f km/h %s", double(limitKmh), place.c_str());
    Grow(ScorePart::Rules, kSpeeding, dt * (t_.speedingPerSecond + 0.1f * over), what);
  }
  if (!overThisStep_[kSpeeding]) open_[kSpeeding] = -1;
}

void DrivingScore::RedLight(const std::string& street) { Add(ScorePart::Rules, t_.redLight, "Red light on " + street); }

void DrivingScore::TurnWithoutIndicator(const std::string& street) {
  Add(ScorePart::Rules, t_.noIndicator, "Turn without indicator at " + street);
}

bool DrivingScore::Collision(Hit what, float impulse, const std::string& place) {
  if (impulse < t_.hitImpulse) return false;
  switch (what) {
    case Hit::Traffic: Add(ScorePart::Rules, t_.hitTraffic, "Hit a car ", place); break;
    case Hit::Pedestrian: Add(ScorePart::Rules, t_.hitPedestrian, "Hit a pedestrian ", place); break;
    case Hit::Scenery: Add(ScorePart::Rules, t_.hitScenery, "Hit the scenery ", place); break;
  }
  return true;
}

void DrivingScore::Doors(bool open, float kmh, const std::string& place) {
  // Closing the doors or slowing to the threshold ends the run, so moving off again with them open
  // costs again.
  if (!open || !(std::abs(kmh) > t_.doorsMovingKmh)) {
    open_[kDoors] = -1;
    return;
  }
  if (open_[kDoors] >= 0) return;  // the same run: counted once
  // Taken before Add appends the moment. The cost is fixed, so the index serves here only as a
  // mark that the run was counted.
  open_[kDoors] = int(moments_.size());
  Add(ScorePart::Rules, t_.doorsOpenMoving, "Doors open while moving " + place);
}

bool DrivingScore::HitWalker(float closingMps, const std::string& place) {
  // Written as a negated comparison so that a NaN speed is also turned away.
  if (!(closingMps >= t_.hitWalkerSpeed)) return false;
  Add(ScorePart::Rules, t_.hitPedestrian, "Hit a pedestrian " + place);
  return true;
}

float DrivingScore::Stop(const std::string& stopName, float lateral, float longitudinal, float entryKmh) {
  const float side = std::max(0.0f, std::abs(lateral) - t_.lateralFree) * t_.lateralPerMetre;
  const float along = std::max(0.0f, std::abs(longitudinal) - t_.longitudinalFree) * t_.longitudinalPerMetre;
  const float fast = std::max(0.0f, std::abs(entryKmh) - t_.entryFreeKmh) * t_.entryPerKmh;
  // With the default tuning, 0.85 m sideways costs 3, 2 m along 2 and an entry at 23 km/h 4: 9 in
  // all, capped to 8.
  const float total = std::min(t_.stopCap, side + along + fast);
  if (total <= 0) return 0;
  char what[200];
  // The text names only the largest of the three causes, though the points cover them all; entry
  // speed wins ties, then the sideways error.
  if (fast >= side && fast >= along)
    std::snprintf(what, sizeof what, "Into %s at %.0f km/h", stopName.c_str(), double(std::abs(entryKmh)));
  else if (side >= along)
    std::snprintf(what, sizeof what, "Parked %.1f m off the line at %s", double(std::abs(lateral)), stopName.c_str());
  else
    std::snprintf(what, sizeof what, "Stopped %.1f m %s the bay at %s", double(std::abs(longitudinal)),
                  longitudinal > 0 ? "past the middle of" : "short of the middle of", stopName.c_str());
  Add(ScorePart::Precision, total, what);
  return total;
}

void DrivingScore::TimeLeft(float secondsLeft, float limitSeconds) {
  if (limitSeconds <= 0) return;
  const float share = std::clamp(secondsLeft / limitSeconds, 0.0f, 1.0f);
  // The loss grows linearly as the share falls below clockShareFree: 30 s left of 200 is 0.15, so
  // 15 * 0.10 / 0.25 = 6 points.
  const float lost = t_.cap[size_t(ScorePart::Time)] * std::max(0.0f, t_.clockShareFree - share) / t_.clockShareFree;
  Add(ScorePart::Time, lost, "Won with only " + Clock(secondsLeft) + " left");
}

void DrivingScore::TimeAgainstEstimate(float seconds, float estimateSeconds) {
  if (estimateSeconds <= 0) return;
  const float ratio = seconds / estimateSeconds;
  // Linear between the two ratios: 230 s against an estimate of 100 is halfway from 1.6 to 3.0 and
  // costs 7.5 of 15.
  const float lost = t_.cap[size_t(ScorePart::Time)] *
                     std::clamp((ratio - t_.estimateRatioFree) / (t_.estimateRatioZero - t_.estimateRatioFree), 0.0f, 1.0f);
  Add(ScorePart::Time, lost, "Took " + Clock(seconds) + " for a route of about " + Clock(estimateSeconds));
}

// lost_ itself runs on past the cap, so three pedestrians add 45 to rules but count as 35.
float DrivingScore::Lost(ScorePart part) const { return std::min(lost_[size_t(part)], t_.cap[size_t(part)]); }

int DrivingScore::Score() const {
  float lost = 0;
  for (int p = 0; p < kScoreParts; ++p) lost += Lost(ScorePart(p));
  return std::clamp(int(std::lround(100.0f - lost)), 0, 100);
}

int DrivingScore::Stars(int two, int three) const {
  const int s = Score();
  // One star is the floor, whatever the score.
  return s >= three ? 3 : s >= two ? 2 : 1;
}

// Of equal moments the earliest is kept. The pointer reaches into moments_, so a later moment may
// invalidate it.
const ScoreMoment* DrivingScore::Worst(ScorePart part) const {
  const ScoreMoment* worst = nullptr;
  for (const auto& m : moments_)
    if (m.part == part && (!worst || m.points > worst->points)) worst = &m;
  return worst;
}

std::string DrivingScore::Line(ScorePart part) const {
  const int lost = int(std::lround(Lost(part)));
  const ScoreMoment* worst = Worst(part);
  if (lost == 0 && !worst) return std::string(ScorePartLabel(part)) + ": no points lost";
  std::string line = std::string(ScorePartLabel(part)) + " -" + std::to_string(lost);
  if (worst) line += ": " + worst->what;
  return line;
}

}  // namespace game
