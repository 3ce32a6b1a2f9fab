// StartCamFollow: taking the path, the flight, the glide and the hand-over.
#include "game/world/start_cam_follow.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <string>

#include "engine/core/log.h"
#include "engine/core/time.h"
#include "engine/core/world.h"
#include "engine/render_components/scene_components.h"

namespace game {
namespace {

// Flies an intro camera along a list of points and then gives the screen to another camera. Start
// schedules WaitToGetPoints, which places the camera and starts FollowPath; that routine starts
// MoveToFinalPosition, which ends in HandOver. Update can cut in at any moment of the flight
// through Skip, which goes to the same HandOver. Two flags keep these paths apart: flying_ lets
// Update listen for input, and handedOver_ makes the hand-over happen once. WarnAboutIntros stands
// outside the flight and searches a scene for intros set to loop.
constexpr float kArrived = 0.1f;        // units
constexpr float kAlignedDegrees = 0.1f;

float DegreesBetween(const glm::quat& a, const glm::quat& b) {
  // The absolute value is there because q and -q are the same rotation. The cap at 1 keeps a
  // rounding excess from making acos return NaN. A dot of 0.7071 gives acos 45 degrees, doubled to
  // 90.
  const float d = std::min(1.0f, std::abs(glm::dot(glm::normalize(a), glm::normalize(b))));
  return glm::degrees(2.0f * std::acos(d));
}

}  // namespace

void StartCamFollow::Describe(engine::TypeBuilder<StartCamFollow>& t) {
  t.Field("pointsParent", &StartCamFollow::pointsParent)
      .Field("points", &StartCamFollow::points)
      .Field("finalPosition", &StartCamFollow::finalPosition)
      .Field("nextCamera", &StartCamFollow::nextCamera)
      .Field("objectsToEnable", &StartCamFollow::objectsToEnable)
      .Field("speed", &StartCamFollow::speed)
      .Field("waitTime", &StartCamFollow::waitTime)
      .Field("loop", &StartCamFollow::loop)
      .Field("heightOffset", &StartCamFollow::heightOffset)
      .Field("rotationSpeed", &StartCamFollow::rotationSpeed)
      .Method("PopulatePointsList", &StartCamFollow::PopulatePointsList);
}

// The one second wait matters: pointsParent and finalPosition are only set 0.5 s into the level.
void StartCamFollow::Start() { Invoke("WaitToGetPoints", [this] { WaitToGetPoints(); }, 1); }

void StartCamFollow::PopulatePointsList() {
  points.clear();
  if (engine::GameObject* parent = pointsParent.Get())
    for (const auto& child : parent->children()) points.emplace_back(child.get());
}

void StartCamFollow::WaitToGetPoints() {
  if (handedOver_) return;  // skipped before it took its path
  // A parent replaces whatever the list held; without one the listed points are flown as they are.
  if (pointsParent) PopulatePointsList();
  // Empty references go first, so points[0] and points[1] below can be used without a check.
  std::erase_if(points, [](const engine::Ref<engine::GameObject>& p) { return !p; });
  if (points.empty()) {
    // Nothing to fly over: the intro would otherwise cover the driving view, with the HUD it
    // lists never shown, for the rest of the level.
    engine::Log::Warning("The intro camera " + gameObject().Path() + " has no path points; it hands over at once");
    HandOver();
    return;
  }
  const glm::vec3 up(0, 1, 0);
  // The offset lifts the camera but not what it looks at, so it looks down on the path. A lone
  // point leaves the rotation as it was.
  transform().SetPosition(points[0]->transform().Position() + up * heightOffset);
  if (points.size() >= 2) transform().LookAt(points[1]->transform().Position());
  // It draws over the driving view from now on (the scene may leave its camera off until then).
  if (auto* cam = GetComponent<engine::Camera>()) cam->SetEnabled(true);
  flying_ = true;
  StartCoroutine(FollowPath());
}

glm::vec3 StartCamFollow::StepTowards(const glm::vec3& from, const glm::vec3& target, float dt) {
  // Written as a negation so that a NaN speed lands here too. The flag keeps a call made every
  // frame from reporting every frame.
  if (!(speed > 0)) {
    if (!speedReported_) {
      speedReported_ = true;
      world().ReportAuthoringError(gameObject().Path() + ": StartCamFollow.speed must be above 0 to fly; it jumps instead");
    }
    return target;
  }
  const glm::vec3 d = target - from;
  const float dist = glm::length(d);
  const float step = speed * dt;
  // Never steps past the target. At speed 5 and dt 0.02 the step is 0.1: from 2 units away it
  // covers 0.05 of the gap, from 0.08 away it lands on the target.
  return dist <= step || dist <= 0 ? target : from + d * (step / dist);
}

glm::quat StartCamFollow::BlendTowards(const glm::quat& from, const glm::quat& target, float dt) {
  if (!(rotationSpeed > 0)) {
    if (!rotationReported_) {
      rotationReported_ = true;
      world().ReportAuthoringError(gameObject().Path() +
                                   ": StartCamFollow.rotationSpeed must be above 0 to turn; it turns at once instead");
    }
    return target;
  }
  // Turns by a share of the angle left, so it slows as it closes in. At rotationSpeed 5 and dt
  // 0.02 the share is 0.1; the cap makes a long frame land on the target, not beyond it.
  return glm::slerp(from, target, std::min(1.0f, rotationSpeed * dt));
}

engine::Routine StartCamFollow::FollowPath() {
  // The camera already sits at the first point, so unless that point moves its own pause follows
  // directly: at waitTime 1 the opening rest is 3 + 1 seconds.
  co_await engine::WaitForSeconds{waitTime + 2};
  if (nextCamera) nextCamera->SetActive(false);
  currentIndex_ = 0;
  const glm::vec3 up(0, 1, 0);
  for (;;) {
    engine::GameObject* target = currentIndex_ < int(points.size()) ? points[size_t(currentIndex_)].Get() : nullptr;
    // A point destroyed since the path was taken is passed over.
    while (target && glm::distance(transform().Position(), target->transform().Position() + up * heightOffset) > kArrived) {
      const float dt = float(time().deltaTime);
      transform().SetPosition(StepTowards(transform().Position(), target->transform().Position() + up * heightOffset, dt));
      // The last point has no next one to turn to, so the camera keeps its heading on that leg.
      if (currentIndex_ < int(points.size()) - 1) {
        if (engine::GameObject* next = points[size_t(currentIndex_ + 1)].Get()) {
          const glm::quat look = engine::LookRotation(next->transform().Position() - transform().Position());
          transform().SetRotation(BlendTowards(transform().Rotation(), look, dt));
        }
      }
      co_await engine::NextFrame{};
    }
    co_await engine::WaitForSeconds{waitTime};
    // With three points the index runs 0, 1, 2 and the flight ends at 3. When looping it returns
    // to 0 and MoveToFinalPosition is never started, which leaves Skip as the way out.
    if (++currentIndex_ >= int(points.size())) {
      if (!loop) {
        StartCoroutine(MoveToFinalPosition());
        co_return;
      }
      currentIndex_ = 0;
    }
  }
}

engine::Routine StartCamFollow::MoveToFinalPosition() {
  if (finalPosition) {
    // Position and rotation must both be close. The turn only eases towards its goal, so it needs
    // a tolerance: 90 degrees at a share of 0.1 a frame takes about 65 frames to come within 0.1.
    auto apart = [this] {
      const engine::Transform& goal = finalPosition->transform();
      return glm::distance(transform().Position(), goal.Position()) > kArrived ||
             DegreesBetween(transform().Rotation(), goal.Rotation()) > kAlignedDegrees;
    };
    // The reference is tested before apart() uses it, on each pass. If the goal goes away in
    // mid-glide, the loop ends and the hand-over still follows.
    while (finalPosition && apart()) {
      const float dt = float(time().deltaTime);
      const engine::Transform& goal = finalPosition->transform();
      // The final pose is taken as it stands, without the heightOffset the path points get.
      transform().SetPosition(StepTowards(transform().Position(), goal.Position(), dt));
      transform().SetRotation(BlendTowards(transform().Rotation(), goal.Rotation(), dt));
      co_await engine::NextFrame{};
    }
  }
  co_await engine::WaitForSeconds{waitTime + 2};
  HandOver();
}

void StartCamFollow::Skip() {
  if (handedOver_) return;
  engine::Log::Info("Intro skipped");
  HandOver();
}

void StartCamFollow::HandOver() {
  if (handedOver_) return;
  handedOver_ = true;
  flying_ = false;
  // A skip during the opening rest must not let FollowPath go on, as its next act is to turn
  // nextCamera off.
  StopAllCoroutines();
  // One frame, in this order; the routine that calls this stops at its next wait.
  gameObject().SetActive(false);
  if (nextCamera) nextCamera->SetActive(true);
  for (const auto& o : objectsToEnable)
    if (o) o->SetActive(true);
}

int WarnAboutIntros(const engine::Scene& scene, std::string_view sceneName) {
  int warnings = 0;
  // A std::function, because the lambda has to call itself for the children. Activity is not
  // checked, so intros on inactive objects are looked at too.
  std::function<void(const engine::GameObject&)> visit = [&](const engine::GameObject& go) {
    for (const StartCamFollow* intro : go.GetComponents<StartCamFollow>())
      if (intro->loop) {
        ++warnings;
        engine::Log::Warning(std::string(sceneName) + ": the intro camera " + go.Path() +
                             " loops, so it never hands over to the driving camera");
      }
    for (const auto& child : go.children()) visit(*child);
  };
  for (const auto& root : scene.roots()) visit(*root);
  return warnings;
}

void StartCamFollow::Update() {
  if (!flying_) return;
  // The axes count only past 0.5 either way, so a stick resting at 0.3 does not skip.
  const engine::Input& in = world().input();
  // A key held since before the flight counts too: a player already on the throttle means to drive.
  bool tapped = in.AnyKeyDown() || in.AnyKey() || in.GetMouseButtonDown(0) ||
                std::abs(in.GetAxis("Vertical")) > 0.5f || std::abs(in.GetAxis("Horizontal")) > 0.5f;
  // Only a touch that begins this frame counts, unlike a held key: a finger already resting on the
  // screen does not skip.
  for (const engine::Touch& t : in.Touches()) tapped = tapped || t.phase == engine::Touch::Phase::Began;
  if (tapped) Skip();
}

}  // namespace game
