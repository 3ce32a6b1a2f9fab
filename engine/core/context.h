// Engine state that belongs to a run of the game rather than to the code: the application
// facade's settings, the preference store, the data folder, the ad network, analytics, the audio
// pause, the quality level... (EnTT's registry context, Box2D's world-owned state).
//
// Each World owns a store, so a fresh World is a fresh game. State set while no world lives
// (the app's start-up, a test's set-up) goes to the process's store, and the next World made
// takes it over; engine::ResetProcessState() empties it, with the little that truly is
// process-wide. Facades reach the store of World::Current() through engine::Context<T>().
#pragma once

#include <memory>
#include <typeindex>
#include <utility>
#include <vector>

namespace engine {

class ContextStore {
 public:
  ContextStore() = default;
  ~ContextStore() { Clear(); }
  ContextStore(const ContextStore&) = delete;
  ContextStore& operator=(const ContextStore&) = delete;

  // The store's T, made (value-initialised) on first use.
  template <class T>
  T& Get() {
    if (T* t = Find<T>()) return *t;
    auto* made = new T();
    entries_.push_back({std::type_index(typeid(T)), made, [](void* p) { delete static_cast<T*>(p); }});
    return *made;
  }
  template <class T>
  T* Find() const {
    const std::type_index key(typeid(T));
    // This runs many times a frame (every walker asks for the walker space): where T was found
    // last is looked at first, then the same type's name is mostly the very same string, so
    // pointers before letters.
    static thread_local size_t hint = 0;
    if (hint < entries_.size() && entries_[hint].type.name() == key.name()) return static_cast<T*>(entries_[hint].value);
    for (size_t i = 0; i < entries_.size(); ++i)
      if (entries_[i].type.name() == key.name()) return hint = i, static_cast<T*>(entries_[i].value);
    for (size_t i = 0; i < entries_.size(); ++i)
      if (entries_[i].type == key) return hint = i, static_cast<T*>(entries_[i].value);
    return nullptr;
  }
  // Destroys everything, newest first.
  void Clear();
  // Moves in what `other` holds, leaving it empty (entries this store has already win).
  void TakeFrom(ContextStore& other);
  bool Empty() const { return entries_.empty(); }

 private:
  struct Entry {
    std::type_index type;
    void* value;
    void (*destroy)(void*);
  };
  std::vector<Entry> entries_;
};

// The store of World::Current(), or the process's while no world lives.
ContextStore& CurrentContext();
ContextStore& ProcessContext();

template <class T>
T& Context() {
  return CurrentContext().Get<T>();
}

// The one reset point of what outlives worlds: empties the process's store and switches the
// log back on (live advertising mode switches it off). Tests call it in their set-up and
// tear-down instead of resetting statics one by one.
void ResetProcessState();

}  // namespace engine
