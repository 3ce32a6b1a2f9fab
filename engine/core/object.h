// Base of every scene object and component: a stable id in its world's slot table, so Refs go stale safely.
#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

namespace engine {

// An id carries its world: a slot of that world's table and the slot's generation. It dies
// with the object, and with the world (a world's serial is never reused).
struct ObjectId {
  uint32_t index = 0;
  uint32_t generation = 0;  // 0 never names a live object
  uint32_t world = 0;       // the serial of the world whose table holds it
  bool IsNull() const { return generation == 0; }
  friend bool operator==(ObjectId, ObjectId) = default;
};

class Object;

// One world's slots: index plus generation, so handles go stale safely when objects are freed.
class SlotTable {
 public:
  SlotTable();   // takes the next world serial and becomes findable by it
  ~SlotTable();  // every id of this table stops resolving
  SlotTable(const SlotTable&) = delete;
  SlotTable& operator=(const SlotTable&) = delete;

  uint32_t Serial() const { return serial_; }
  ObjectId Take(Object* object);
  void Free(ObjectId id);
  Object* Get(ObjectId id) const {
    if (id.index >= slots_.size()) return nullptr;
    const Slot& s = slots_[id.index];
    return s.generation == id.generation ? s.object : nullptr;
  }
  static SlotTable* Find(uint32_t serial);

 private:
  struct Slot {
    Object* object = nullptr;
    uint32_t generation = 0;
  };
  uint32_t serial_;
  std::vector<Slot> slots_{1};  // slot 0 stays empty so {0,0} is null
  std::vector<uint32_t> free_;
};

class Object {
 public:
  // No id until a world takes the object in (a GameObject when made, a component when attached).
  Object() = default;
  virtual ~Object();
  Object(const Object&) = delete;
  Object& operator=(const Object&) = delete;

  ObjectId Id() const { return id_; }
  // A readable name for logs: the object path, or "Type on path" for components.
  virtual std::string DebugName() const = 0;

  // Looks an id up; null when that object has been freed or its world is gone.
  static Object* Resolve(ObjectId id) {
    if (id.generation == 0) return nullptr;
    SlotTable* table = SlotTable::Find(id.world);
    return table ? table->Get(id) : nullptr;
  }

 protected:
  // Gives this object its id in `table`; once.
  void Bind(SlotTable& table);

 private:
  ObjectId id_;
};

// Thrown by a Ref used while null; every engine dispatcher catches it, logs and goes on.
class NullReferenceError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// A weak handle to an object or component. Reads as null once the target is freed.
template <class T>
class Ref {
 public:
  Ref() = default;
  Ref(std::nullptr_t) {}
  Ref(T* target) : id_(target ? static_cast<const Object*>(target)->Id() : ObjectId{}) {}
  Ref(T& target) : Ref(&target) {}
  template <class U, class = std::enable_if_t<std::is_convertible_v<U*, T*>>>
  Ref(const Ref<U>& other) : Ref(other.Get()) {}

  T* Get() const {
    if (id_.IsNull()) return nullptr;
    return static_cast<T*>(Object::Resolve(id_));
  }
  T* operator->() const { return &Deref(); }
  T& operator*() const { return Deref(); }
  explicit operator bool() const { return Get() != nullptr; }
  bool IsNull() const { return Get() == nullptr; }
  ObjectId Id() const { return id_; }
  void Reset() { id_ = {}; }

  friend bool operator==(const Ref& a, const Ref& b) { return a.Get() == b.Get(); }
  friend bool operator==(const Ref& a, std::nullptr_t) { return a.Get() == nullptr; }

 private:
  T& Deref() const {
    T* p = Get();
    if (!p) throw NullReferenceError(id_.IsNull() ? "reference not set" : "referenced object was destroyed");
    return *p;
  }
  ObjectId id_;
};

}  // namespace engine
