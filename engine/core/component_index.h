// The world's per-type lists of components and per-tag lists of objects, kept current as they
// attach, detach, enable and disable, so lookups and per-frame collection never walk the tree.
//
// Each list keeps the order things joined it; removal is O(1) through the back-index each
// element holds (its slot), leaving a hole that a later compaction closes. A list never
// compacts while someone walks it, so a walk may remove (holes are skipped) and add (what
// joins during a walk is first seen by the next one).
#pragma once

#include <algorithm>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <typeindex>
#include <unordered_map>
#include <vector>

#include "engine/core/check.h"
#include "engine/core/component.h"
#include "engine/core/game_object.h"

namespace engine {

class Component;
class GameObject;


// Elements of T, each knowing its place through the member `Slot`.
template <class T, uint32_t T::*Slot>
class StableList {
 public:
  // `mayCompact` (no walk in progress): a full list with holes closes them rather than grow, so
  // switching the same things off and on (a pooled car's renderers) allocates nothing.
  void Add(T& item, bool mayCompact = false) {
    ENGINE_ASSERT(item.*Slot == kNoSlot, "an element joined a list it is already in");
    if (mayCompact && items_.size() == items_.capacity() && live_ < items_.size()) Compact();
    item.*Slot = static_cast<uint32_t>(items_.size());
    items_.push_back(&item);
    ++live_;
  }
  void Remove(T& item, bool mayCompact) {
    const uint32_t slot = item.*Slot;
    if (slot == kNoSlot) return;
    ENGINE_ASSERT(slot < items_.size() && items_[slot] == &item, "an index list lost track of an element");
    items_[slot] = nullptr;
    item.*Slot = kNoSlot;
    --live_;
    if (mayCompact && items_.size() >= 32 && live_ * 2 < items_.size()) Compact();
  }
  bool Contains(const T& item) const { return item.*Slot != kNoSlot; }
  // Room for `n` entries (holes included) without growing.
  void Reserve(size_t n) {
    if (items_.capacity() < n) items_.reserve(std::max(n, 2 * items_.capacity()));
  }
  // Holes read as null.
  const std::vector<T*>& Items() const { return items_; }
  size_t Size() const { return live_; }
  bool Empty() const { return live_ == 0; }
  T* First() const {
    for (T* t : items_)
      if (t) return t;
    return nullptr;
  }
  void Compact() {
    size_t out = 0;
    for (T* t : items_)
      if (t) {
        t->*Slot = static_cast<uint32_t>(out);
        items_[out++] = t;
      }
    items_.resize(out);
  }

 private:
  std::vector<T*> items_;
  size_t live_ = 0;
};

// Components with one per-frame callback, in call order: execution order, then attach order.
template <uint32_t Component::*Slot>
class CallList {
 public:
  void Add(Component& c, int order) { lanes_[order].Add(c); }
  void Remove(Component& c, int order, bool mayCompact) {
    auto it = lanes_.find(order);
    if (it != lanes_.end()) it->second.Remove(c, mayCompact);
  }
  void Snapshot(std::vector<Component*>& out) const {
    out.clear();
    for (const auto& [order, lane] : lanes_)
      for (Component* c : lane.Items())
        if (c) out.push_back(c);
  }

 private:
  std::map<int, StableList<Component, Slot>> lanes_;
};

namespace detail {

struct TypeQuery;

// The components of one concrete (most derived) type.
struct TypeBucket {
  TypeBucket(std::type_index t, uint32_t n) : type(t), serial(n) {}
  std::type_index type;
  uint32_t serial;  // buckets are walked in the order their types first appeared
  StableList<Component, &Component::indexSlot_> all;         // attached, not yet freed
  StableList<Component, &Component::enabledSlot_> enabled;   // OnEnable heard, OnDisable not yet
  std::vector<TypeQuery*> untested;  // queries made while this bucket was empty
};

// Which buckets hold a T (a type and everything derived from it, or implementing it).
struct TypeQuery {
  bool (*isA)(const Component*) = nullptr;
  std::vector<TypeBucket*> buckets;
};

template <class T>
bool IsA(const Component* c) {
  return dynamic_cast<const T*>(c) != nullptr;
}

}  // namespace detail

class ComponentIndex {
 public:
  using ObjectList = StableList<GameObject, &GameObject::tagSlot_>;

  ComponentIndex() = default;
  ComponentIndex(const ComponentIndex&) = delete;
  ComponentIndex& operator=(const ComponentIndex&) = delete;

  void Attach(Component& c);
  void Detach(Component& c);
  void SetEnabled(Component& c, bool on);

  void TagObject(GameObject& go);    // joins the list of its current tag
  void UntagObject(GameObject& go);  // leaves it

  template <class T>
  const detail::TypeQuery& QueryFor() {
    const std::type_index key(typeid(T));
    auto it = queries_.find(key);
    if (it != queries_.end()) return *it->second;
    return MakeQuery(key, &detail::IsA<T>);
  }
  const ObjectList* Tagged(std::string_view tag) const {
    auto it = tags_.find(tag);
    return it == tags_.end() ? nullptr : &it->second;
  }

  // While positive, lists leave their holes for later: a walk is in progress.
  int walks = 0;
  // Counts attaches, detaches and enable changes: while it holds, every list is as it was.
  uint64_t Changes() const { return changes_; }

 private:
  const detail::TypeQuery& MakeQuery(std::type_index key, bool (*isA)(const Component*));
  detail::TypeBucket& BucketFor(Component& c);

  static void AddBucket(detail::TypeQuery& query, detail::TypeBucket& bucket);

  std::unordered_map<std::type_index, std::unique_ptr<detail::TypeBucket>> buckets_;
  std::unordered_map<std::type_index, std::unique_ptr<detail::TypeQuery>> queries_;
  std::map<std::string, ObjectList, std::less<>> tags_;
  uint64_t changes_ = 0;
};

}  // namespace engine
