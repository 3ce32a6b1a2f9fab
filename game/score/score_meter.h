// Measures the driving each fixed step from the simulation itself (the bus's rigidbody, its contacts,
// the traffic, the stop it parks in, the level's clock), never from what a script or the autopilot
// says it did. On the win it fills the completion panel's score card, keeps the best in the records
// file and logs the result; during the drive it says a word at the instruction bar's edge.
#pragma once

#include <utility>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "engine/core/reflection.h"
#include "engine/physics/contacts.h"
#include "engine/ui/widgets.h"
#include "game/score/driving_score.h"
#include "game/score/score_rules.h"
#include "game/world/walker_space.h"

namespace engine {
class Rigidbody;
class VehicleController;
}  // namespace engine

namespace game {

class ScoreMeter : public engine::Component {
 public:
  // ---- authored ----
  // Score cards (on the completion and final panels): children "Total", "Comfort", "Rules",
  // "Precision" and "Time", each with a Text.
  std::vector<engine::Ref<engine::GameObject>> Cards;
  engine::Ref<engine::Text> Feedback;  // beside the instruction bar, never over it
  float FeedbackSeconds = 2.0f;        // shown this long
  float FeedbackGapSeconds = 4.0f;     // and at most one in this time

  // The meter of the scene in play; null outside a level.
  static ScoreMeter* Current();

  void Awake() override;
  void Start() override;
  void OnDestroy() override;
  void FixedUpdate() override;
  void Update() override;

  const DrivingScore& score() const { return score_; }
  const ScoreLevelRules& rules() const { return rules_; }
  void SetRules(const ScoreLevelRules& rules) { rules_ = rules; }
  bool finished() const { return finished_; }
  int stars() const { return score_.Stars(rules_.twoStars, rules_.threeStars); }
  // dump-state's "Score".
  nlohmann::ordered_json ToJson() const;

  static void Describe(engine::TypeBuilder<ScoreMeter>& t);

 private:
  void Measure(float dt);
  void Contacts();
  // People on foot carry no collider: the bus's body is tested against those near it.
  void Walkers(const engine::Rigidbody& rb, const engine::VehicleController& bus);
  // Whether a walker with its feet at `p` touches the bus's body moving into it (`closing` m/s);
  // `aside` is where it is knocked to, beside the body.
  bool Touches(const glm::vec3& p, const glm::vec3& velocity, glm::vec3& aside, float& closing) const;
  void WalkerHit(const engine::GameObject& walker, float closing);
  // Red lights run and turns through a junction without the indicator.
  void Junctions(const glm::vec3& position, const glm::vec3& forward);
  void Finish();
  void Say(const std::string& words);
  const std::string& Place();       // "before Market Street"
  std::string StopName(int index) const;

  DrivingScore score_;
  ScoreLevelRules rules_;
  int level_ = 0;
  int totalStops_ = 0;
  bool armed_ = false, finished_ = false;
  bool prevValid_ = false;
  bool wasAtStop_ = false;
  glm::vec3 prevVelocity_{0};
  float longF_ = 0, latF_ = 0, jerkF_ = 0, prevLongF_ = 0;
  float lastKmh_ = 0;
  double drivingSince_ = 0;
  float routeEstimate_ = -1;  // the route's expected time, from the start; -1 until worked out
  std::vector<engine::BodyContact> contacts_;
  std::vector<SolidBox> busBoxes_;  // the bus's body seen from above, this step
  std::vector<std::pair<uint64_t, double>> lastHit_;  // collider id -> when it last counted (room made at the start)
  size_t momentsSaid_ = 0;
  void ShowFeedback(bool on);
  double feedbackUntil_ = -1, feedbackNext_ = 0;
  double shovedUntil_ = -1;
  int placeIndex_ = -1;
  std::string before_, onTheWay_;  // "before Market Street", "on the way to Market Street"
  glm::vec3 prevPosition_{0};
  bool prevPositionValid_ = false;
  int turnJunction_ = -1;           // the junction the bus is in, by index in the traffic's list
  float turnFromYaw_ = 0;           // its heading when it came in (radians)
  bool turnCounted_ = false;        // the turn there has been judged
  double leftOnAt_ = -1e9, rightOnAt_ = -1e9;  // when each indicator was last seen on
};

// Whether the bus drove into what it touches: its velocity going in and now, the other's, the
// contact's normal (pointing from the other to the bus) and the bus's right.
bool BusDroveInto(const glm::vec3& going, const glm::vec3& now, const glm::vec3& theirVelocity, glm::vec3 normal,
                  const glm::vec3& right);

// Registers ScoreMeter for scene files.
void RegisterScoreTypes();

}  // namespace game
