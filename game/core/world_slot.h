// A named handle that reads and writes one entry of the current world's context
// (engine::CurrentContext: the world running a frame or loading a scene, else the newest), so a
// static name such as GamePlayManager::gameplaymanager means "this world's", never the process's.
// Finding never makes the entry; only a write does.
#pragma once

#include <utility>

#include "engine/core/context.h"
#include "engine/core/object.h"
#include "engine/core/world.h"

namespace game {

// The one live T of the world (a component that registers itself), as a Ref.
template <class T>
class WorldRef {
 public:
  engine::Ref<T> ref() const {
    const Entry* e = engine::CurrentContext().Find<Entry>();
    return e ? e->ref : engine::Ref<T>();
  }
  T* Get() const { return ref().Get(); }
  // The one of `world`, whichever world is current.
  engine::Ref<T> RefOf(engine::World& world) const {
    const Entry* e = world.context().template Find<Entry>();
    return e ? e->ref : engine::Ref<T>();
  }
  T* Of(engine::World& world) const { return RefOf(world).Get(); }
  engine::ObjectId Id() const { return ref().Id(); }
  // Through the Ref, so a null one is reported as any null Ref is, not dereferenced.
  T* operator->() const { return ref().operator->(); }
  T& operator*() const { return *ref(); }
  explicit operator bool() const { return Get() != nullptr; }
  operator engine::Ref<T>() const { return ref(); }
  WorldRef& operator=(T* t) {
    engine::Context<Entry>().ref = t;
    return *this;
  }
  void Reset() {
    if (Entry* e = engine::CurrentContext().Find<Entry>()) e->ref.Reset();
  }

 private:
  struct Entry {
    engine::Ref<T> ref;
  };
};

// A value of the world's, default-constructed where none was written.
template <class T>
class WorldValue {
 public:
  T& Get() const { return engine::Context<Entry>().value; }
  explicit operator bool() const {
    const Entry* e = engine::CurrentContext().Find<Entry>();
    return e && bool(e->value);
  }
  template <class U>
  WorldValue& operator=(U&& value) {
    Get() = std::forward<U>(value);
    return *this;
  }

 private:
  struct Entry {
    T value{};
  };
};

}  // namespace game
