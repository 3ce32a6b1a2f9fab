// Base of every scene object and component: a stable id in a slot table, so Refs go stale safely.
#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>

namespace engine {

struct ObjectId {
  uint32_t index = 0;
  uint32_t generation = 0;  // 0 never names a live object
  bool IsNull() const { return generation == 0; }
  friend bool operator==(ObjectId, ObjectId) = default;
};

class Object {
 public:
  Object();
  virtual ~Object();
  Object(const Object&) = delete;
  Object& operator=(const Object&) = delete;

  ObjectId Id() const { return id_; }
  // A readable name for logs: the object path, or "Type on path" for components.
  virtual std::string DebugName() const = 0;

  // Looks an id up; null when that object has been freed.
  static Object* Resolve(ObjectId id);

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
