// Base of every behaviour attached to a GameObject, with its lifecycle hooks, scheduled calls and routines.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <type_traits>

#include "engine/core/object.h"
#include "engine/core/routine.h"

namespace engine {

class GameObject;
class Transform;
class World;
class Collider;
struct Time;
struct TypeInfo;
class ComponentIndex;
template <class T, uint32_t T::*Slot>
class StableList;
namespace detail {
struct TypeBucket;
}

// A slot of an index list (component_index.h) that holds nothing.
inline constexpr uint32_t kNoSlot = UINT32_MAX;

enum CallbackFlags : uint8_t {
  kHasUpdate = 1,
  kHasFixedUpdate = 2,
  kHasLateUpdate = 4,
};

using RoutineId = uint64_t;

class Component : public Object {
 public:
  Component() = default;
  ~Component() override;

  GameObject& gameObject() const { return *owner_; }
  Transform& transform() const;
  World& world() const;
  const Time& time() const;
  const std::string& name() const;
  const std::string& TypeName() const;
  const TypeInfo* Type() const { return type_; }
  std::string DebugName() const override;

  bool enabled() const { return enabled_; }
  void SetEnabled(bool on);
  bool isActiveAndEnabled() const;
  uint64_t CreationOrder() const { return seq_; }  // ties in execution order break on this

  template <class T> T* GetComponent() const;
  template <class T> T* GetComponentInChildren(bool includeInactive = false) const;
  template <class T> T* GetComponentInParent() const;

  // Lifecycle hooks. Overrides must be public: the engine checks at compile time which ones a type has.
  virtual void Awake() {}
  virtual void OnEnable() {}
  virtual void Start() {}
  virtual void FixedUpdate() {}
  virtual void Update() {}
  virtual void LateUpdate() {}
  virtual void OnDisable() {}
  virtual void OnDestroy() {}
  virtual void OnTriggerEnter(Collider&) {}
  virtual void OnTriggerExit(Collider&) {}
  virtual void OnApplicationPause(bool /*paused*/) {}

  // Scheduled calls in scaled time; they go on while the object is inactive, end on cancel or destroy.
  void Invoke(std::string name, std::function<void()> call, double delay);
  void Invoke(std::string methodName, double delay);  // a no-argument method declared in Describe
  void InvokeRepeating(std::string name, std::function<void()> call, double delay, double rate);
  void InvokeRepeating(std::string methodName, double delay, double rate);
  void CancelInvoke();
  void CancelInvoke(std::string_view name);
  bool IsInvoking(std::string_view name) const;
  bool IsInvoking() const;

  // Runs the routine at once up to its first wait; it then belongs to this component.
  RoutineId StartCoroutine(Routine routine);
  void StopCoroutine(RoutineId id);
  void StopAllCoroutines();

 private:
  friend class World;
  friend class GameObject;
  friend class ComponentIndex;
  friend struct detail::TypeBucket;
  GameObject* owner_ = nullptr;
  const TypeInfo* type_ = nullptr;
  uint64_t seq_ = 0;
  // Back-indexes into the world's lists (component_index.h), for O(1) removal.
  detail::TypeBucket* bucket_ = nullptr;
  uint32_t indexSlot_ = kNoSlot;
  uint32_t enabledSlot_ = kNoSlot;
  uint32_t updateSlot_ = kNoSlot;
  uint32_t fixedSlot_ = kNoSlot;
  uint32_t lateSlot_ = kNoSlot;
  // Pending scheduled calls; and bumped to stop every routine of this component at once.
  uint32_t invokeCount_ = 0;
  uint32_t routineEpoch_ = 0;
  uint8_t callbacks_ = 0;
  bool enabled_ = true;
  bool awoken_ = false;
  bool started_ = false;
  bool startQueued_ = false;
  bool enabledCalled_ = false;  // OnEnable ran and OnDisable has not yet
  bool destroyQueued_ = false;
};

template <class T>
constexpr uint8_t CallbackFlagsOf() {
  uint8_t f = 0;
  if constexpr (!std::is_same_v<decltype(&T::Update), decltype(&Component::Update)>) f |= kHasUpdate;
  if constexpr (!std::is_same_v<decltype(&T::FixedUpdate), decltype(&Component::FixedUpdate)>) f |= kHasFixedUpdate;
  if constexpr (!std::is_same_v<decltype(&T::LateUpdate), decltype(&Component::LateUpdate)>) f |= kHasLateUpdate;
  return f;
}

}  // namespace engine
