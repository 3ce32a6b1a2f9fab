// The score meter: one reading of the simulation per fixed step.
#include "game/score/score_meter.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <numbers>

#include "engine/anim/animator.h"
#include "engine/core/log.h"
#include "engine/core/world.h"
#include "engine/nav/nav_components.h"
#include "engine/nav/nav_world.h"
#include "engine/physics/collider.h"
#include "engine/physics/rigidbody.h"
#include "engine/traffic/junction.h"
#include "engine/traffic/traffic_system.h"
#include "engine/vehicle/vehicle_controller.h"
#include "game/bus/bus_handler.h"
#include "game/cab/gameplay_ui_handler.h"
#include "game/core/game_manager.h"
#include "game/gameplay/gameplay_manager.h"
#include "game/level/checks/route_check.h"
#include "game/level/zrk_game_controller.h"
#include "game/score/score_records.h"
#include "game/stops/conductor_ai.h"
#include "game/stops/passengers_trigger_handler.h"
#include "game/stops/single_passenger_ai.h"
#include "game/world/pedistrian_controller.h"

namespace game {

namespace {
engine::Ref<ScoreMeter>& CurrentRef() {
  static engine::Ref<ScoreMeter> current;
  return current;
}

// Accelerations are smoothed over about this long: a wheel dropping off a kerb is no hard braking.
constexpr float kSmoothSeconds = 0.25f;
// m/s the bus must be moving into what it touches for the collision to be its driver's.
constexpr float kMinClosingSpeed = 1.0f;
// A contact whose normal is this much across the bus (cosine) is on its side.
constexpr float kSideContact = 0.8f;

// Someone on foot, as the bus's body sees them: this wide about their feet.
constexpr float kWalkerRadius = 0.3f;
// The bus moving into someone this fast or more knocks them aside (whether or not it counts).
constexpr float kPushSpeed = 0.2f;
// And they stand this long before they walk on.
constexpr double kKnockedSeconds = 2.0;
// A turn through a junction is a heading change of more than this inside its area...
constexpr float kJunctionTurn = glm::radians(45.0f);
// ...and it was indicated when that side's indicator was on at most this long before.
constexpr double kIndicatorMemory = 3.0;
// A step moving the bus further than this was a jump (recovery, a script placing it), not driving.
constexpr float kMaxStepMove = 5.0f;

uint64_t Key(engine::ObjectId id) { return (uint64_t(id.generation) << 32) | id.index; }

void SetText(engine::GameObject* card, const char* child, const std::string& text) {
  engine::GameObject* o = card ? card->FindChild(child) : nullptr;
  if (auto* t = o ? o->GetComponent<engine::Text>() : nullptr) t->text = text;
}
}  // namespace

bool BusDroveInto(const glm::vec3& going, const glm::vec3& now, const glm::vec3& theirVelocity, glm::vec3 normal,
                  const glm::vec3& right) {
  // Only what the bus drove into is its driver's: a car running into a standing bus, or one
  // cutting into its side, costs nothing. When both move, the one closing in faster along the
  // contact's normal ran into the other. On the bus's side (a normal mostly across it) only the
  // sideways motion says who that was: a car cutting in at its front corner meets the bus's nose
  // going forward, which is no turn into the car. And one drawing away from the bus along the
  // normal faster than the bus closes in was swept across its nose or side, not run into.
  const float side = glm::dot(normal, right);
  if (std::abs(side) >= kSideContact) normal = right * (side > 0 ? 1.0f : -1.0f);
  const float closing = std::max(glm::dot(going, -normal), glm::dot(now, -normal));
  const float theirs = glm::dot(theirVelocity, normal);
  return closing >= kMinClosingSpeed && closing >= theirs && closing + theirs >= kMinClosingSpeed;
}

ScoreMeter* ScoreMeter::Current() { return CurrentRef().Get(); }

void ScoreMeter::Describe(engine::TypeBuilder<ScoreMeter>& t) {
  t.Field("Cards", &ScoreMeter::Cards)
      .Field("Feedback", &ScoreMeter::Feedback)
      .Field("FeedbackSeconds", &ScoreMeter::FeedbackSeconds)
      .Field("FeedbackGapSeconds", &ScoreMeter::FeedbackGapSeconds);
}

void ScoreMeter::Awake() { CurrentRef() = this; }

void ScoreMeter::OnDestroy() {
  if (CurrentRef().Get() == this) CurrentRef() = nullptr;
}

void ScoreMeter::Start() {
  ShowFeedback(false);
  auto* controller = world().FindObjectOfType<ZRK_GameController>();
  level_ = controller ? controller->currentLevelNumber() : 0;
  if (controller && controller->HasLevel(level_)) {
    const Level_Data& data = controller->Levels[size_t(level_ - 1)];
    totalStops_ = int(data.Objectives.size());
    // Worked out now, not on the winning frame: the route's timing walks every waypoint.
    if (!controller->timerEnabled()) routeEstimate_ = RouteEstimateSeconds(data);
  }
  ScoreRecords::Instance();  // read now: the winning frame only offers its score
  const ScoreRulesTable table = LoadScoreRules(world().ContentRoot() / kScoreRulesFile);
  if (!table.error.empty()) engine::Log::Error("Score rules: " + table.error + "; the defaults apply");
  if (const ScoreLevelRules* r = table.Of(level_)) rules_ = *r;
  else if (level_ > 0 && table.error.empty())
    engine::Log::Warning("Score rules: level " + std::to_string(level_) + " has none; the defaults apply");
  drivingSince_ = world().time().time;
  before_.reserve(96);
  onTheWay_.reserve(96);
  contacts_.reserve(64);
  lastHit_.reserve(256);
  busBoxes_.reserve(16);
}

std::string ScoreMeter::StopName(int index) const {
  if (index >= 0 && size_t(index) < rules_.stops.size()) return rules_.stops[size_t(index)];
  return "stop " + std::to_string(index + 1);
}

// Kept between steps so a step that costs nothing builds no text.
const std::string& ScoreMeter::Place() {
  const int next = std::clamp(totalStops_ - GameManager::Instance().Objectives, 0, std::max(0, totalStops_ - 1));
  if (next != placeIndex_) {
    placeIndex_ = next;
    // Written over in place: the room made at the start holds any stop's name.
    before_.assign("before ");
    onTheWay_.assign("on the way to ");
    if (next >= 0 && size_t(next) < rules_.stops.size()) {
      before_.append(rules_.stops[size_t(next)]);
      onTheWay_.append(rules_.stops[size_t(next)]);
    } else {
      char number[16];
      const int n = std::snprintf(number, sizeof number, "stop %d", next + 1);
      before_.append(number, size_t(std::max(0, n)));
      onTheWay_.append(number, size_t(std::max(0, n)));
    }
  }
  return before_;
}

void ScoreMeter::FixedUpdate() {
  if (finished_) return;
  const GameManager& gm = GameManager::Instance();
  if (!armed_) {
    if (gm.Objectives <= 0) return;
    armed_ = true;
  }
  if (GamePlayManager::LevelDecided()) {
    if (gm.GameStatus != GameManager::kLoose) Finish();
    finished_ = true;
    return;
  }
  Measure(float(world().time().fixedDeltaTime));
}

void ScoreMeter::Measure(float dt) {
  GamePlayManager* gpm = GamePlayManager::gameplaymanager.Get();
  engine::VehicleController* bus = gpm ? gpm->CurrentPlayerBus.Get() : nullptr;
  engine::Rigidbody* rb = bus ? bus->GetComponent<engine::Rigidbody>() : nullptr;
  if (!rb || dt <= 0) return;

  // A park: where in the bay and how fast it came in (the speed of the step before the freeze).
  const bool atStop = gpm->isBusStop;
  if (atStop && !wasAtStop_) {
    PassengersTriggerHandler* stop = gpm->passengertriggerhandler.Get();
    auto* box = stop ? stop->GetComponent<engine::BoxCollider>() : nullptr;
    if (box) {
      // The bus's middle is the middle of its wheels; the bay's, its box's.
      glm::vec3 middle = rb->transform().Position();
      if (!bus->Wheels().empty()) {
        middle = glm::vec3(0);
        for (const auto* w : bus->Wheels()) middle += w->transform().Position();
        middle /= float(bus->Wheels().size());
      }
      const engine::Transform& bay = stop->transform();
      const glm::vec3 d = middle - bay.TransformPoint(box->center);
      const glm::vec3 along = glm::normalize(bay.Forward()), side = glm::normalize(bay.Right());
      const int index = totalStops_ - GameManager::Instance().Objectives;
      // The stop takes the bus the moment its wheels are all in, so a bus always halts short of the
      // middle by up to half the room the bay has beyond the wheels: that much is free.
      float span = 0;
      for (const auto* w : bus->Wheels()) span = std::max(span, std::abs(glm::dot(w->transform().Position() - middle, along)) * 2);
      const float room = std::max(0.0f, box->size.z * bay.LossyScale().z - span) * 0.5f;
      float longitudinal = glm::dot(d, along);
      longitudinal = std::copysign(std::max(0.0f, std::abs(longitudinal) - room), longitudinal);
      const float cost = score_.Stop(StopName(index), glm::dot(d, side), longitudinal, lastKmh_);
      if (cost < 0.5f) Say("Smooth stop");
    }
  }
  wasAtStop_ = atStop;

  if (rb->isKinematic || !bus->HasPhysics()) {
    prevValid_ = false;  // frozen at a stop: the freeze itself is no braking
    prevPositionValid_ = false;
    lastKmh_ = 0;
    score_.Comfort(dt, 0, 0, 0, false, before_);
    score_.Speed(dt, 0, rules_.speedLimitKmh, onTheWay_);
    return;
  }

  Contacts();
  Walkers(*rb, *bus);
  const glm::vec3 v = rb->velocity();
  const glm::vec3 fwd = rb->transform().Forward(), right = rb->transform().Right();
  Junctions(rb->transform().Position(), fwd);
  const std::string& place = Place();
  if (prevValid_) {
    const glm::vec3 a = (v - prevVelocity_) / dt;
    const float k = std::min(1.0f, dt / kSmoothSeconds);
    longF_ += (glm::dot(a, fwd) - longF_) * k;
    latF_ += (glm::dot(a, right) - latF_) * k;
    jerkF_ += ((longF_ - prevLongF_) / dt - jerkF_) * k;
    prevLongF_ = longF_;
    int riders = 0;
    if (BusHandler* rig = gpm->PlayerBusRig())
      for (const auto& seat : rig->Passengers_InBus)
        if (seat && seat->activeSelf()) ++riders;
    const size_t before = score_.Moments().size();
    // A knock is scored as a collision, not as the braking or the jolt it causes.
    const bool shoved = world().time().time < shovedUntil_;
    score_.Comfort(dt, longF_, latF_, jerkF_, riders > 0 && !shoved, place);
    if (score_.Moments().size() > before) {
      const std::string& what = score_.Moments().back().what;
      Say(what.rfind("Hard braking", 0) == 0 ? "Hard braking!" : what.rfind("Sharp", 0) == 0 ? "Sharp turn!" : "Easy on the pedals!");
    }
  } else {
    longF_ = latF_ = jerkF_ = prevLongF_ = 0;
  }
  prevVelocity_ = v;
  prevValid_ = true;
  lastKmh_ = std::abs(bus->SignedSpeed());

  const size_t before = score_.Moments().size();
  score_.Speed(dt, lastKmh_, rules_.speedLimitKmh, onTheWay_);
  if (score_.Moments().size() > before) Say("Too fast!");

  // The doors as the bus model has them (the player's button or a stop moves them).
  bool doorsOpen = false;
  if (BusHandler* rig = gpm->PlayerBusRig())
    if (engine::GameObject* door = rig->BusDoors.empty() ? nullptr : rig->BusDoors.front().Get())
      if (auto* animator = door->GetComponent<engine::Animator>()) doorsOpen = animator->GetBool("OpenDoor");
  const size_t beforeDoors = score_.Moments().size();
  score_.Doors(doorsOpen, lastKmh_, place);
  if (score_.Moments().size() > beforeDoors) Say("Doors open!");
}

void ScoreMeter::Contacts() {
  GamePlayManager* gpm = GamePlayManager::gameplaymanager.Get();
  engine::Rigidbody* rb = gpm->CurrentPlayerBus->GetComponent<engine::Rigidbody>();
  contacts_.clear();
  engine::ContactsOf(*rb, contacts_);
  if (contacts_.empty()) return;
  const double now = world().time().time;
  const engine::TrafficSystem* traffic = world().GetSystem<engine::TrafficSystem>();
  for (const engine::BodyContact& c : contacts_) {
    if (!c.other) continue;
    DrivingScore::Hit kind;
    engine::GameObject& other = c.other->gameObject();
    bool isTraffic = false;
    glm::vec3 otherVelocity(0);
    if (traffic)
      for (const auto& car : traffic->Vehicles())
        if (car.object.Get() && (&other == car.object.Get() || other.IsChildOf(*car.object.Get()))) {
          isTraffic = true;
          otherVelocity = car.object->transform().Forward() * car.speed;
        }
    if (isTraffic) {
      kind = DrivingScore::Hit::Traffic;
    } else if (c.otherIsStatic) {
      // Roads and ground are what the bus drives on; a wall or a pole stands up from them.
      if (dynamic_cast<engine::MeshCollider*>(c.other) || std::abs(c.normal.y) > 0.6f) continue;
      kind = DrivingScore::Hit::Scenery;
    } else if (other.CompareTag("Pedestrian")) {
      kind = DrivingScore::Hit::Pedestrian;
    } else {
      // A body of a car's weight is a car (parked, or one the traffic does not drive); lighter, a bin.
      const engine::Rigidbody* body = c.other->attachedRigidbody();
      kind = body && body->mass >= 500 ? DrivingScore::Hit::Traffic : DrivingScore::Hit::Scenery;
    }
    if (c.impulse >= score_.tuning().hitImpulse) shovedUntil_ = now + 1.0;
    // The solver has already stopped the bus by now: its speed going in is the step's before.
    const glm::vec3 going = prevValid_ ? prevVelocity_ : rb->velocity();
    if (!BusDroveInto(going, rb->velocity(), otherVelocity, c.normal, rb->transform().Right())) continue;
    const uint64_t key = Key(other.Id());
    auto it = std::find_if(lastHit_.begin(), lastHit_.end(), [key](const auto& h) { return h.first == key; });
    if (it != lastHit_.end() && now - it->second < 2.0) {
      it->second = now;  // still scraping along it: the same collision
      continue;
    }
    if (score_.Collision(kind, c.impulse, Place())) {
      if (it != lastHit_.end()) it->second = now;
      else lastHit_.emplace_back(key, now);
      char line[200];
      std::snprintf(line, sizeof line, "Score: %s (%s, %.0f N s at %.0f km/h, from %+.2f ahead %+.2f right)", score_.Moments().back().what.c_str(),
                    other.name().c_str(), double(c.impulse), double(lastKmh_),
                    double(-glm::dot(c.normal, rb->transform().Forward())), double(-glm::dot(c.normal, rb->transform().Right())));
      engine::Log::Info(line);
      Say(kind == DrivingScore::Hit::Traffic ? "Crash!" : kind == DrivingScore::Hit::Pedestrian ? "Watch out!" : "Bump!");
    }
  }
}

void ScoreMeter::Walkers(const engine::Rigidbody& rb, const engine::VehicleController& bus) {
  const glm::vec3 v = rb.velocity();
  if (v.x * v.x + v.z * v.z < kPushSpeed * kPushSpeed) return;
  const glm::vec3 at = rb.transform().Position();
  busBoxes_.clear();
  AddSolidBoxes(bus.gameObject(), false, at, 1.0f, busBoxes_);
  if (busBoxes_.empty()) return;
  float reach = 0;
  for (const SolidBox& b : busBoxes_) reach = std::max(reach, glm::length(b.centre - glm::vec2(at.x, at.z)) + glm::length(b.half));
  reach += kWalkerRadius;
  auto near = [&](const glm::vec3& p) {
    const float dx = p.x - at.x, dz = p.z - at.z;
    return dx * dx + dz * dz <= reach * reach;
  };
  glm::vec3 aside;
  float closing = 0;
  // Pedestrians: only the crowd's agents near the bus, never all of them.
  if (const auto* nav = world().GetSystem<engine::NavWorld>())
    for (engine::NavMeshAgent* agent : nav->CloseAgents()) {
      if (!agent->isActiveAndEnabled() || !near(agent->transform().Position())) continue;
      auto* walker = agent->GetComponent<PedistrianController>();
      if (!walker || !Touches(agent->transform().Position(), v, aside, closing)) continue;
      walker->Knocked(aside, kKnockedSeconds);
      WalkerHit(walker->gameObject(), closing);
    }
  // The stops' passengers: waiting at a stop (their walk not yet begun) or on their way. The
  // conductor rides with the bus.
  world().ForEachOnActive<SinglePassengerAI>([&](SinglePassengerAI& walker) {
    const glm::vec3 p = walker.transform().Position();
    if (!near(p) || !Touches(p, v, aside, closing)) return;
    walker.Knocked(aside, kKnockedSeconds);
    WalkerHit(walker.gameObject(), closing);
  });
}

bool ScoreMeter::Touches(const glm::vec3& p, const glm::vec3& velocity, glm::vec3& aside, float& closing) const {
  for (const SolidBox& b : busBoxes_) {
    if (!b.InTheWayAt(p.y) || !b.Contains(p, kWalkerRadius)) continue;
    const glm::vec2 rel{p.x - b.centre.x, p.z - b.centre.y};
    const glm::vec2 local{glm::dot(rel, b.axisX), glm::dot(rel, b.axisZ)};
    // The face it is nearest: the one the bus came into it with.
    const glm::vec2 grown = b.half + glm::vec2(kWalkerRadius);
    const bool side = grown.x - std::abs(local.x) <= grown.y - std::abs(local.y);
    const glm::vec2 normal = side ? b.axisX * (local.x < 0 ? -1.0f : 1.0f) : b.axisZ * (local.y < 0 ? -1.0f : 1.0f);
    closing = glm::dot(glm::vec2(velocity.x, velocity.z), normal);
    if (closing < kPushSpeed) continue;  // it walked into the bus's side, or the bus pulls away
    // Knocked out to the side it is on, out of the bus's way rather than pushed along before it.
    const float out = (local.x < 0 ? -1.0f : 1.0f) * (grown.x + 0.05f);
    const glm::vec2 to = b.centre + b.axisX * out + b.axisZ * local.y;
    aside = {to.x, p.y, to.y};
    return true;
  }
  return false;
}

void ScoreMeter::WalkerHit(const engine::GameObject& walker, float closing) {
  const double now = world().time().time;
  const uint64_t key = Key(walker.Id());
  auto it = std::find_if(lastHit_.begin(), lastHit_.end(), [key](const auto& h) { return h.first == key; });
  if (it != lastHit_.end() && now - it->second < 2.0) {
    it->second = now;  // still against the bus: the same collision
    return;
  }
  if (!score_.HitWalker(closing, Place())) return;
  if (it != lastHit_.end()) it->second = now;
  else lastHit_.emplace_back(key, now);
  char line[200];
  std::snprintf(line, sizeof line, "Score: %s (%s, at %.0f km/h, closing at %.1f m/s)", score_.Moments().back().what.c_str(),
                walker.name().c_str(), double(lastKmh_), double(closing));
  engine::Log::Info(line);
  Say("Watch out!");
}

void ScoreMeter::Junctions(const glm::vec3& position, const glm::vec3& forward) {
  const engine::TrafficSystem* traffic = world().GetSystem<engine::TrafficSystem>();
  const double now = world().time().time;
  if (GamePlayManager* gpm = GamePlayManager::gameplaymanager.Get())
    if (const GamePlayUIHandler* dash = gpm->gameplayUIHandler.Get()) {
      if (dash->isLeftindicatorOn) leftOnAt_ = now;
      if (dash->isRightindicatorOn) rightOnAt_ = now;
    }
  if (!traffic || traffic->Junctions().empty()) return;
  const auto& junctions = traffic->Junctions();
  const bool moved = prevPositionValid_ && glm::distance(prevPosition_, position) <= kMaxStepMove;
  int inside = -1;
  for (size_t k = 0; k < junctions.size(); ++k) {
    const engine::Junction* j = junctions[k].Get();
    if (!j) continue;
    const glm::vec2 at{position.x, position.z};
    if (inside < 0 && glm::distance(at, j->Centre()) <= j->radius) inside = int(k);
    // The bus's middle over a stop line, going its way, while it shows red.
    if (!moved || !j->Signalled()) continue;
    for (size_t l = 0; l < j->stopLines.size(); ++l)
      if (j->Crossing(l, prevPosition_, position) >= 0 && j->phase() == engine::SignalPhase::Red) {
        score_.RedLight(j->street);
        engine::Log::Info("Score: " + score_.Moments().back().what + " (" + j->gameObject().name() + ")");
        Say("Red light!");
      }
  }
  prevPosition_ = position;
  prevPositionValid_ = true;

  // Yaw grows turning right (from +Z towards +X).
  const float yaw = std::atan2(forward.x, forward.z);
  if (inside != turnJunction_ || !moved) {
    turnJunction_ = inside;
    turnFromYaw_ = yaw;
    turnCounted_ = false;
  }
  if (inside < 0 || turnCounted_) return;
  const float turned = std::remainder(yaw - turnFromYaw_, 2 * std::numbers::pi_v<float>);
  if (std::abs(turned) <= kJunctionTurn) return;
  turnCounted_ = true;
  const bool right = turned > 0;
  if (now - (right ? rightOnAt_ : leftOnAt_) <= kIndicatorMemory) return;
  const engine::Junction& j = *junctions[size_t(inside)];
  score_.TurnWithoutIndicator(j.street);
  engine::Log::Info("Score: " + score_.Moments().back().what + std::string(right ? " (turning right, " : " (turning left, ") +
                    j.gameObject().name() + ")");
  Say("Indicate!");
}

void ScoreMeter::Finish() {
  auto* controller = world().FindObjectOfType<ZRK_GameController>();
  if (controller && controller->HasLevel(level_)) {
    const Level_Data& data = controller->Levels[size_t(level_ - 1)];
    if (controller->timerEnabled()) {
      score_.TimeLeft(controller->LevelTime, float(std::max(data.TimeLimitSeconds(), 0LL)));
    } else {
      const float estimate = routeEstimate_ >= 0 ? routeEstimate_ : RouteEstimateSeconds(data);
      score_.TimeAgainstEstimate(float(world().time().time - drivingSince_), estimate);
    }
  }
  ShowFeedback(false);  // the score card takes the word from here
  feedbackUntil_ = -1;
  const int total = score_.Score(), stars = this->stars();
  const bool best = ScoreRecords::Instance().Offer(level_, total, stars);
  for (const auto& card : Cards) {
    engine::GameObject* c = card.Get();
    if (!c) continue;
    SetText(c, "Total", "Score " + std::to_string(total) + "/100   " + std::string(size_t(stars), '*') +
                            std::string(size_t(3 - stars), '-') + (best ? "   New best!" : ""));
    SetText(c, "Comfort", score_.Line(ScorePart::Comfort));
    SetText(c, "Rules", score_.Line(ScorePart::Rules));
    SetText(c, "Precision", score_.Line(ScorePart::Precision));
    SetText(c, "Time", score_.Line(ScorePart::Time));
  }
  engine::Log::Info("Level " + std::to_string(level_) + " scored " + std::to_string(total) + " (" +
                    std::to_string(stars) + (stars == 1 ? " star)" : " stars)"));
  for (int p = 0; p < kScoreParts; ++p) engine::Log::Info("Score " + score_.Line(ScorePart(p)));
}

// The word and the box it sits on (a parent holding only the word) come and go together: an
// empty box over the road would read as a glitch.
void ScoreMeter::ShowFeedback(bool on) {
  if (!Feedback) return;
  engine::GameObject& text = Feedback->gameObject();
  text.SetActive(on);
  if (engine::GameObject* box = text.parent(); box && box->childCount() == 1) box->SetActive(on);
}

void ScoreMeter::Say(const std::string& words) {
  const double now = world().time().time;
  if (!Feedback || now < feedbackNext_) return;
  Feedback->text = words;
  ShowFeedback(true);
  feedbackUntil_ = now + FeedbackSeconds;
  feedbackNext_ = now + FeedbackGapSeconds;
}

void ScoreMeter::Update() {
  if (Feedback && feedbackUntil_ >= 0 && world().time().time >= feedbackUntil_) {
    ShowFeedback(false);
    feedbackUntil_ = -1;
  }
}

nlohmann::ordered_json ScoreMeter::ToJson() const {
  nlohmann::ordered_json lost;
  for (int p = 0; p < kScoreParts; ++p)
    lost[ScorePartKey(ScorePart(p))] = std::round(double(score_.Lost(ScorePart(p))) * 10) / 10;
  nlohmann::ordered_json moments = nlohmann::ordered_json::array();
  for (const auto& m : score_.Moments())
    moments.push_back({{"part", ScorePartKey(m.part)}, {"what", m.what}, {"points", std::round(double(m.points) * 10) / 10}});
  return {{"score", score_.Score()}, {"stars", stars()}, {"lost", lost}, {"finished", finished_}, {"moments", moments}};
}

void RegisterScoreTypes() { engine::RegisterComponent<ScoreMeter>("ScoreMeter"); }

}  // namespace game
