// Tweens: a local transform (move, rotate, scale) or a sprite's or image's alpha driven to a
// target over a time with an easing. The world's TweenSystem runs them in the Update phase.
//
//   engine::Tween::ScaleLocal(button, {1, 1, 0}, 0.5f, engine::Ease::Linear);
//   engine::Tween::MoveLocal(cam, pos, 2, engine::Ease::OutQuad).OnComplete(*this, [this] { Arrived(); });
//
// A new tween on the same target and property replaces the running one (no completion for the
// replaced one). A tween whose target is destroyed is dropped quietly. A duration of zero (or
// less) applies the end value within the call. Tweens run in scaled time unless SetRealTime, and
// go on while their object is inactive.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <string_view>
#include <unordered_map>
#include <vector>

#include <glm/glm.hpp>
#include <glm/gtc/quaternion.hpp>

#include "engine/core/object.h"
#include "engine/core/system.h"
#include "engine/tween/ease.h"

namespace engine {

class GameObject;
class Image;
class SpriteRenderer;
class TweenSystem;

using TweenId = uint64_t;  // 0 names no tween

enum class TweenProperty : uint8_t { LocalPosition, LocalRotation, LocalScale, SpriteAlpha, ImageAlpha };
inline constexpr int kTweenPropertyCount = 5;

// Returned by every tween call, to refine the tween at once; keep id() to kill it later. Don't
// keep the handle itself beyond the world it came from.
class TweenHandle {
 public:
  TweenHandle() = default;
  TweenId id() const { return id_; }
  // Runs on real time: a time scale of 0 doesn't hold it.
  TweenHandle& SetRealTime(bool on = true);
  // Runs once the tween reaches its end, unless `owner` is gone by then; never for a tween that
  // was killed or replaced. On a tween that already ended (zero duration) it runs at once.
  TweenHandle& OnComplete(const Object& owner, std::function<void()> fn);
  TweenHandle& OnComplete(std::function<void()> fn);

 private:
  friend class TweenSystem;
  TweenHandle(TweenSystem* system, TweenId id, bool ended) : system_(system), id_(id), ended_(ended) {}
  TweenSystem* system_ = nullptr;
  TweenId id_ = 0;
  bool ended_ = false;
};

class TweenSystem final : public System {
 public:
  std::string_view Name() const override { return "Tween"; }
  void OnCreated() override;
  void Run(Phase phase, double dt) override;

  TweenHandle MoveLocal(GameObject& go, const glm::vec3& to, float seconds, Ease ease = Ease::Linear);
  // To Euler angles in degrees, the shortest way round.
  TweenHandle RotateLocal(GameObject& go, const glm::vec3& eulerDegrees, float seconds, Ease ease = Ease::Linear);
  TweenHandle ScaleLocal(GameObject& go, const glm::vec3& to, float seconds, Ease ease = Ease::Linear);
  // The colour's alpha to `alpha` (clamped to 0..1); the other channels stay.
  TweenHandle Fade(SpriteRenderer& sprite, float alpha, float seconds, Ease ease = Ease::Linear);
  TweenHandle Fade(Image& image, float alpha, float seconds, Ease ease = Ease::Linear);

  // Stops a tween where it stands, without its completion. False when it was not running.
  bool Kill(TweenId id);
  // Every tween on the object or one of its components; returns how many were stopped.
  int Kill(const GameObject& go);
  bool IsRunning(TweenId id) const;
  bool IsTweening(const GameObject& go) const;
  size_t RunningCount() const { return tweens_.size() - deadCount_; }

 private:
  friend class TweenHandle;
  struct Entry {
    TweenId id;
    ObjectId target;  // the GameObject, SpriteRenderer or Image written
    ObjectId object;  // the GameObject it sits on, for Kill(go)
    TweenProperty property;
    Ease ease;
    bool realTime = false;
    bool dead = false;
    bool owned = false;  // the completion has an owner that must still be alive
    float duration;
    float elapsed = 0;
    glm::vec4 from, to;  // xyz for vectors, xyzw for a rotation, x for an alpha
    float angle = 0;     // a rotation's arc between from and to, worked out once at the start
    float invSinAngle = 0;
    ObjectId owner;
    std::function<void()> onComplete;
  };

  TweenHandle Start(Object& target, const GameObject& go, TweenProperty property, glm::vec4 from, glm::vec4 to,
                    float seconds, Ease ease);
  Entry* Find(TweenId id);
  const Entry* Find(TweenId id) const;
  void MarkDead(Entry& e);
  void Compact();
  static void Apply(const Entry& e, Object& target, float eased);

  std::vector<Entry> tweens_;  // start order, so by rising id; room made up front
  size_t deadCount_ = 0;
  TweenId nextId_ = 1;
};

// The facade game code calls: each call reaches the TweenSystem of the target's world and
// creates it the first time.
class Tween {
 public:
  static TweenHandle MoveLocal(GameObject& go, const glm::vec3& to, float seconds, Ease ease = Ease::Linear);
  static TweenHandle RotateLocal(GameObject& go, const glm::vec3& eulerDegrees, float seconds,
                                 Ease ease = Ease::Linear);
  static TweenHandle ScaleLocal(GameObject& go, const glm::vec3& to, float seconds, Ease ease = Ease::Linear);
  static TweenHandle Fade(SpriteRenderer& sprite, float alpha, float seconds, Ease ease = Ease::Linear);
  static TweenHandle Fade(Image& image, float alpha, float seconds, Ease ease = Ease::Linear);
  // In the current world (World::Current).
  static bool Kill(TweenId id);
  static int Kill(const GameObject& go);
  static bool IsTweening(const GameObject& go);
};

}  // namespace engine
