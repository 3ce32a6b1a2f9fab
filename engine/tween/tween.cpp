// The tween system: a flat list of running tweens, advanced in the Update phase.
#include "engine/tween/tween.h"

#include <algorithm>
#include <cmath>

#include "engine/core/world.h"
#include "engine/ui/widgets.h"

namespace engine {
namespace {


// The vec4 keeps x, y, z, w in that order, while glm::quat's constructor takes w first. The two
// conversions must stay mirror images, since a rotation goes through both on its way from Start to
// Apply.
glm::vec4 FromQuat(const glm::quat& q) { return {q.x, q.y, q.z, q.w}; }
glm::quat ToQuat(const glm::vec4& v) { return glm::quat(v.w, v.x, v.y, v.z); }

float Clamp01(float v) { return std::clamp(v, 0.0f, 1.0f); }

}  // namespace

// ---- handle ----

TweenHandle& TweenHandle::SetRealTime(bool on) {
  // Find gives null once the tween has ended or been killed, so a late call changes nothing. The
  // time already elapsed is kept; only later steps use the other clock.
  if (system_)
    if (auto* e = system_->Find(id_)) e->realTime = on;
  return *this;
}

// On a handle that came back already ended, `fn` runs here, before the call returns. Otherwise it
// is stored for Run and replaces any earlier one. If the tween has been killed meanwhile, Find
// gives null and `fn` is dropped.
TweenHandle& TweenHandle::OnComplete(const Object& owner, std::function<void()> fn) {
  if (!system_ || !fn) return *this;
  if (ended_) {
    system_->world().SafeCall(&owner, "tween completion", fn);
  } else if (auto* e = system_->Find(id_)) {
    e->onComplete = std::move(fn);
    e->owner = owner.Id();
    // Tells "the owner is gone", which cancels the call in Run, from "there never was an owner",
    // which doesn't.
    e->owned = true;
  }
  return *this;
}

TweenHandle& TweenHandle::OnComplete(std::function<void()> fn) {
  if (!system_ || !fn) return *this;
  if (ended_) {
    system_->world().SafeCall(nullptr, "tween completion", fn);
  } else if (auto* e = system_->Find(id_)) {
    e->onComplete = std::move(fn);
    e->owner = {};
    e->owned = false;
  }
  return *this;
}

// ---- system ----

void TweenSystem::OnCreated() {
  world().RunIn(*this, Phase::Update);
  tweens_.reserve(64);  // a stop's camera and doors start theirs allocating nothing
}

TweenHandle TweenSystem::MoveLocal(GameObject& go, const glm::vec3& to, float seconds, Ease ease) {
  return Start(go, go, TweenProperty::LocalPosition, glm::vec4(go.transform().LocalPosition(), 0), glm::vec4(to, 0),
               seconds, ease);
}

TweenHandle TweenSystem::RotateLocal(GameObject& go, const glm::vec3& eulerDegrees, float seconds, Ease ease) {
  const glm::quat from = go.transform().LocalRotation();
  glm::quat to = QuatFromEuler(eulerDegrees);
  // With q and -q the same rotation, a negative dot means the long arc. From no rotation, a turn
  // to 270 degrees about one axis so becomes 90 degrees the other way; one tween never turns more
  // than 180.
  if (glm::dot(from, to) < 0) to = -to;  // the same rotation, reached the short way
  return Start(go, go, TweenProperty::LocalRotation, FromQuat(from), FromQuat(to), seconds, ease);
}

TweenHandle TweenSystem::ScaleLocal(GameObject& go, const glm::vec3& to, float seconds, Ease ease) {
  return Start(go, go, TweenProperty::LocalScale, glm::vec4(go.transform().LocalScale(), 0), glm::vec4(to, 0),
               seconds, ease);
}

TweenHandle TweenSystem::Fade(SpriteRenderer& sprite, float alpha, float seconds, Ease ease) {
  // The alpha fills all four components, and Apply reads back only x.
  return Start(sprite, sprite.gameObject(), TweenProperty::SpriteAlpha, glm::vec4(sprite.color.a),
               glm::vec4(Clamp01(alpha)), seconds, ease);
}

TweenHandle TweenSystem::Fade(Image& image, float alpha, float seconds, Ease ease) {
  return Start(image, image.gameObject(), TweenProperty::ImageAlpha, glm::vec4(image.color.a),
               glm::vec4(Clamp01(alpha)), seconds, ease);
}

// The starters read `from` off the object as they call this, so a tween that replaces another
// carries on from the value reached so far. The replaced one's completion never runs.
TweenHandle TweenSystem::Start(Object& target, const GameObject& go, TweenProperty property, glm::vec4 from,
                               glm::vec4 to, float seconds, Ease ease) {
  // At most one runs per target and property: the list is short, so it is looked through.
  for (Entry& old : tweens_)
    if (!old.dead && old.target == target.Id() && old.property == property) {
      MarkDead(old);
      break;
    }
  Entry e;
  // Ids must keep rising as entries are appended, because Find searches the list by halves. An
  // instant tween uses up an id too, which leaves a harmless gap.
  e.id = nextId_++;
  e.target = target.Id();
  // Kept beside the target because a fade's target is the component, while Kill and IsTweening by
  // GameObject compare this id.
  e.object = go.Id();
  e.property = property;
  e.ease = ease;
  e.duration = seconds;
  e.from = from;
  e.to = to;
  if (property == TweenProperty::LocalRotation) {
    // The dot of two unit quaternions is the cosine of half the turn: 90 degrees gives an angle of
    // about 0.785. The clamp keeps rounding just past 1 from making acos return NaN. For a tiny
    // angle the inverse sine would blow up, so Apply blends linearly instead.
    e.angle = std::acos(std::clamp(glm::dot(ToQuat(from), ToQuat(to)), -1.0f, 1.0f));
    e.invSinAngle = e.angle > 1e-4f ? 1 / std::sin(e.angle) : 0;
  }
  if (!(seconds > 0)) {  // zero, negative or NaN: the end value now
    Apply(e, target, 1);
    // The entry never joins the list, so its id finds nothing; the handle is told it has ended,
    // and OnComplete then calls straight away.
    return TweenHandle(this, e.id, true);
  }
  tweens_.push_back(std::move(e));
  return TweenHandle(this, tweens_.back().id, false);
}

// The casts are unchecked: they rely on each starter pairing its property with the right kind of
// target.
void TweenSystem::Apply(const Entry& e, Object& target, float v) {
  switch (e.property) {
    case TweenProperty::LocalPosition:
      static_cast<GameObject&>(target).transform().SetLocalPosition(glm::vec3(e.from + (e.to - e.from) * v));
      break;
    case TweenProperty::LocalScale:
      static_cast<GameObject&>(target).transform().SetLocalScale(glm::vec3(e.from + (e.to - e.from) * v));
      break;
    case TweenProperty::LocalRotation: {
      // Spherical blend along the arc found at the start; v may leave 0..1 (back and elastic
      // eases overshoot) and the turn carries on past the ends.
      const glm::quat a = ToQuat(e.from), b = ToQuat(e.to);
      // Halfway through a 90 degree turn both weights are sin(0.393) * 1.414, about 0.541, which
      // keeps the result at unit length.
      const glm::quat q = e.angle > 1e-4f
                              ? (a * std::sin((1 - v) * e.angle) + b * std::sin(v * e.angle)) * e.invSinAngle
                              : a + (b - a) * v;
      static_cast<GameObject&>(target).transform().SetLocalRotation(q);
      break;
    }
    case TweenProperty::SpriteAlpha:
      // The clamp holds an overshooting ease within 0..1, so a fade to 1 with OutBack stays at 1
      // during the overshoot.
      static_cast<SpriteRenderer&>(target).color.a = Clamp01(e.from.x + (e.to.x - e.from.x) * v);
      break;
    case TweenProperty::ImageAlpha:
      static_cast<Image&>(target).color.a = Clamp01(e.from.x + (e.to.x - e.from.x) * v);
      break;
  }
}

void TweenSystem::Run(Phase, double dt) {
  const float scaled = float(dt);
  const float real = float(world().time().unscaledDeltaTime);
  // Tweens started by a completion during this pass first run on the next one.
  const size_t n = tweens_.size();
  for (size_t i = 0; i < n; ++i) {
    Entry& e = tweens_[i];
    if (e.dead) continue;
    Object* target = Object::Resolve(e.target);
    if (!target) {  // destroyed: dropped without a word or a completion
      MarkDead(e);
      continue;
    }
    e.elapsed += e.realTime ? real : scaled;
    const bool ended = e.elapsed >= e.duration;
    // The last step applies exactly 1, however far the frame ran past the end: at duration 0.5,
    // going from 0.49 to 0.51 still lands on `to`. The division is sound because Start lists only
    // durations above zero.
    Apply(e, *target, ended ? 1.0f : Evaluate(e.ease, e.elapsed / e.duration));
    if (!ended) continue;
    // Dead before its completion runs, so that the callback sees this tween as finished and can
    // start another on the same property.
    MarkDead(e);
    if (!e.onComplete) continue;
    // The call may start or kill tweens (growing the list), so nothing of `e` is used after it.
    std::function<void()> fn = std::move(e.onComplete);
    const Object* owner = nullptr;
    if (e.owned && !(owner = Object::Resolve(e.owner))) continue;  // its owner is gone
    world().SafeCall(owner, "tween completion", fn);
  }
  // Left until after the loop, since removing entries earlier would shift the indices it walks by.
  if (deadCount_ > 0) Compact();
}

// Dead entries stay in place until Compact, so the order holds, but they count as absent. The
// pointer is good only until the list next grows or is compacted.
TweenSystem::Entry* TweenSystem::Find(TweenId id) {
  // Ids rise in start order, and the list keeps that order.
  auto it = std::lower_bound(tweens_.begin(), tweens_.end(), id, [](const Entry& e, TweenId v) { return e.id < v; });
  if (it == tweens_.end() || it->id != id) return nullptr;
  return it->dead ? nullptr : &*it;
}

const TweenSystem::Entry* TweenSystem::Find(TweenId id) const {
  return const_cast<TweenSystem*>(this)->Find(id);
}

// The early return keeps deadCount_ from counting an entry twice.
void TweenSystem::MarkDead(Entry& e) {
  if (e.dead) return;
  e.dead = true;
  ++deadCount_;
}

// Slides the live entries down without reordering them, as Find needs: ids 1 (dead), 2, 3 (dead),
// 4 become 2, 4. An entry already in its place is not moved onto itself.
void TweenSystem::Compact() {
  size_t out = 0;
  for (size_t i = 0; i < tweens_.size(); ++i) {
    Entry& e = tweens_[i];
    if (e.dead) continue;
    if (out != i) tweens_[out] = std::move(e);
    ++out;
  }
  tweens_.resize(out);
  deadCount_ = 0;
}

// Leaves the property at the value it had reached and runs no completion. False means the tween
// had already ended or been killed.
bool TweenSystem::Kill(TweenId id) {
  Entry* e = Find(id);
  if (!e) return false;
  MarkDead(*e);
  return true;
}

int TweenSystem::Kill(const GameObject& go) {
  int n = 0;
  for (Entry& e : tweens_)
    if (!e.dead && e.object == go.Id()) {
      MarkDead(e);
      ++n;
    }
  return n;
}

bool TweenSystem::IsRunning(TweenId id) const { return Find(id) != nullptr; }

bool TweenSystem::IsTweening(const GameObject& go) const {
  return std::any_of(tweens_.begin(), tweens_.end(), [&](const Entry& e) { return !e.dead && e.object == go.Id(); });
}

// ---- facade ----

namespace {
// Starting a tween goes through AddSystem, while Kill and IsTweening below only look the system up
// and answer 0 or false when there is none.
TweenSystem& SystemOf(const GameObject& go) { return go.world().AddSystem<TweenSystem>(); }
}  // namespace

TweenHandle Tween::MoveLocal(GameObject& go, const glm::vec3& to, float seconds, Ease ease) {
  return SystemOf(go).MoveLocal(go, to, seconds, ease);
}
TweenHandle Tween::RotateLocal(GameObject& go, const glm::vec3& eulerDegrees, float seconds, Ease ease) {
  return SystemOf(go).RotateLocal(go, eulerDegrees, seconds, ease);
}
TweenHandle Tween::ScaleLocal(GameObject& go, const glm::vec3& to, float seconds, Ease ease) {
  return SystemOf(go).ScaleLocal(go, to, seconds, ease);
}
TweenHandle Tween::Fade(SpriteRenderer& sprite, float alpha, float seconds, Ease ease) {
  return SystemOf(sprite.gameObject()).Fade(sprite, alpha, seconds, ease);
}
TweenHandle Tween::Fade(Image& image, float alpha, float seconds, Ease ease) {
  return SystemOf(image.gameObject()).Fade(image, alpha, seconds, ease);
}

// An id doesn't say which world it belongs to, so the current world is asked.
bool Tween::Kill(TweenId id) {
  World* w = World::Current();
  TweenSystem* s = w ? w->GetSystem<TweenSystem>() : nullptr;
  return s && s->Kill(id);
}

int Tween::Kill(const GameObject& go) {
  TweenSystem* s = go.world().GetSystem<TweenSystem>();
  return s ? s->Kill(go) : 0;
}

bool Tween::IsTweening(const GameObject& go) {
  TweenSystem* s = go.world().GetSystem<TweenSystem>();
  return s && s->IsTweening(go);
}

}  // namespace engine
