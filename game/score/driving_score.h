// How a level was driven, as points lost out of 100 in four parts: comfort (hard acceleration,
// braking, cornering and jerk with riders on board), rules (collisions, speeding, red lights run,
// turns at a junction without the indicator), precision (where and how fast the bus came into each
// bay) and time (the clock left, or the time against the route's estimate). Fed by ScoreMeter from
// the simulation; pure arithmetic here, so tests drive it directly.
#pragma once

#include <array>
#include <string>
#include <string_view>
#include <vector>

namespace game {

enum class ScorePart { Comfort = 0, Rules = 1, Precision = 2, Time = 3 };
inline constexpr int kScoreParts = 4;
const char* ScorePartKey(ScorePart part);    // "comfort", "rules", "precision", "time"
const char* ScorePartLabel(ScorePart part);  // "Comfort", ...

// The tuning, in one place so the tests and the validator see the same figures.
struct ScoreTuning {
  // Each part loses at most this much; they add up to 100.
  std::array<float, kScoreParts> cap{30, 35, 20, 15};
  // Comfort, only while riders are on board.
  float longLimit = 2.5f;      // m/s^2
  float latLimit = 3.0f;       // m/s^2
  float jerkLimit = 8.0f;      // m/s^3
  float comfortPerSecond = 2.0f;  // while over a limit, plus this much per m/s^2 beyond it
  float jerkPerSecond = 1.0f;
  // Rules.
  float speedTolerance = 3.0f;    // km/h over the limit before it counts
  float speedingPerSecond = 1.0f; // plus a tenth of a point per km/h over, per second
  float hitImpulse = 1500.0f;     // N s: a lighter touch is no collision
  float hitTraffic = 8.0f, hitPedestrian = 15.0f, hitScenery = 5.0f;
  float doorsOpenMoving = 5.0f;    // once for each time the bus moves off (or on) with its doors open
  float doorsMovingKmh = 3.0f;     // faster than this is moving
  float hitWalkerSpeed = 1.0f;    // m/s the bus must be closing in on someone on foot for it to count
  float redLight = 10.0f;    // each stop line crossed against red
  float noIndicator = 4.0f;  // each turn through a junction without the indicator that way
  // Precision, per stop (at most stopCap each).
  float lateralFree = 0.35f, lateralPerMetre = 6.0f;          // off the bay's centre line
  float longitudinalFree = 1.0f, longitudinalPerMetre = 2.0f; // off its centre
  float entryFreeKmh = 13.0f, entryPerKmh = 0.4f;  // the careful driver rolls in at about 12
  float stopCap = 8.0f;
  // Time: full marks with this share of the clock left, or within this ratio of the estimate.
  float clockShareFree = 0.25f;
  float estimateRatioFree = 1.6f, estimateRatioZero = 3.0f;
};

// One thing that cost points: its part, its words ("Hard braking before Market Street") and cost.
struct ScoreMoment {
  ScorePart part = ScorePart::Comfort;
  std::string what;
  float points = 0;
};

class DrivingScore {
 public:
  explicit DrivingScore(ScoreTuning tuning = {});

  // One fixed step of `dt` seconds. Accelerations in the bus's frame: forward positive, lateral
  // either way; `place` names where ("before Market Street").
  void Comfort(float dt, float longitudinal, float lateral, float jerk, bool ridersOnBoard, const std::string& place);
  void Speed(float dt, float kmh, float limitKmh, const std::string& place);
  enum class Hit { Traffic, Pedestrian, Scenery };
  // A collision with `impulse` N s; below the threshold it costs nothing. True when it counted.
  bool Collision(Hit what, float impulse, const std::string& place);
  // The bus's body came up against someone on foot (who carries no collider), closing in at
  // `closingMps`; below hitWalkerSpeed it costs nothing. True when it counted.
  bool HitWalker(float closingMps, const std::string& place);
  // One fixed step with the doors `open` at `kmh`: a run of steps moving with them open is one moment.
  void Doors(bool open, float kmh, const std::string& place);
  // The bus crossed a stop line while its light showed red, on `street`.
  void RedLight(const std::string& street);
  // It turned through the junction with `street` without the indicator on for that side.
  void TurnWithoutIndicator(const std::string& street);
  // The bus parked in a bay: `lateral` off its centre line and `longitudinal` off its centre (m),
  // entering at `entryKmh`. Returns the points it cost.
  float Stop(const std::string& stopName, float lateral, float longitudinal, float entryKmh);
  // The level is won: with `secondsLeft` of `limitSeconds` on a timed level...
  void TimeLeft(float secondsLeft, float limitSeconds);
  // ...or after `seconds` on an untimed one whose route is estimated at `estimateSeconds`.
  void TimeAgainstEstimate(float seconds, float estimateSeconds);

  float Lost(ScorePart part) const;
  int Score() const;  // 0..100, rounded
  // 1..3: three from `three` points, two from `two`.
  int Stars(int two, int three) const;
  // The costliest moment of a part; null when it lost nothing.
  const ScoreMoment* Worst(ScorePart part) const;
  const std::vector<ScoreMoment>& Moments() const { return moments_; }
  // "Comfort -4: Hard braking before Market Street", or "Comfort: no points lost".
  std::string Line(ScorePart part) const;
  const ScoreTuning& tuning() const { return t_; }

 private:
  // A run of steps over a limit is one moment, grown while it lasts.
  // The moment's text (`what` then `where`) is put together only when the moment opens: a hard
  // braking held over many steps builds it once.
  void Grow(ScorePart part, int kind, float points, std::string_view what, std::string_view where = {});
  void Add(ScorePart part, float points, std::string_view what, std::string_view where = {});
  // A moment's text, written into room made with the score: a bump in play allocates nothing.
  std::string Text(std::string_view what, std::string_view where);
  std::vector<std::string> textRoom_;

  ScoreTuning t_;
  std::array<float, kScoreParts> lost_{};
  std::vector<ScoreMoment> moments_;
  // The moment each continuous kind (0 braking, 1 accelerating, 2 cornering, 3 jerk, 4 speeding,
  // 5 doors open while moving) grows, or -1 once its run ended.
  std::array<int, 6> open_{-1, -1, -1, -1, -1, -1};
  std::array<bool, 6> overThisStep_{};
};

}  // namespace game
