// A button's or slider's listeners: persistent calls set in scene files, then listeners added by code.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <type_traits>
#include <vector>

#include "engine/core/reflection.h"

namespace engine {

struct PersistentCall {
  ObjectId target;      // a GameObject (SetActive only) or a component
  std::string method;
  Json arg;             // null: no argument, or the event's own value for float methods
  ObjectId argObject{};  // the object an object-taking method receives ("arg": "@Canvas/NoCoins")
};

class UIEvent {
 public:
  void AddListener(std::function<void()> fn) { listeners_ = With(listeners_, std::move(fn)); }
  // A small callable (a lambda holding a pointer or two) as an event's first listener is kept in
  // place: a panel binding its button when it first shows, in play, allocates nothing.
  template <class F, std::enable_if_t<!std::is_same_v<std::decay_t<F>, std::function<void()>>, int> = 0>
  void AddListener(F&& fn) {
    using D = std::decay_t<F>;
    if constexpr (sizeof(D) <= 2 * sizeof(void*) && std::is_trivially_copyable_v<D>) {
      if (!first_ && !listeners_) {
        first_ = std::forward<F>(fn);
        return;
      }
    }
    AddListener(std::function<void()>(std::forward<F>(fn)));
  }
  void AddValueListener(std::function<void(float)> fn) { valueListeners_ = With(valueListeners_, std::move(fn)); }
  void RemoveAllListeners() {
    first_ = nullptr;
    listeners_.reset();
    valueListeners_.reset();
  }
  // Persistent calls first, in file order, then code listeners. Each runs guarded: one failing
  // listener is logged and the rest still run.
  void Invoke(float value = 0) const;

  std::vector<PersistentCall> persistent;
  size_t ListenerCount() const {
    return persistent.size() + (first_ ? 1 : 0) + (listeners_ ? listeners_->size() : 0) +
           (valueListeners_ ? valueListeners_->size() : 0);
  }

 private:
  // Lists never changed in place: a change makes a new one, so a click holds the list it started
  // with (a listener may rebind the event) by sharing it, not copying every listener.
  template <class F>
  using List = std::shared_ptr<const std::vector<F>>;
  template <class F>
  static List<F> With(const List<F>& list, F fn) {
    auto next = list ? std::make_shared<std::vector<F>>(*list) : std::make_shared<std::vector<F>>();
    next->push_back(std::move(fn));
    return next;
  }
  std::function<void()> first_;  // the first code listener when small enough to sit here
  List<std::function<void()>> listeners_;
  List<std::function<void(float)>> valueListeners_;
};

template <>
struct FieldCodec<UIEvent> {
  static const char* TypeName() { return "listeners"; }
  static void Read(const Json& v, UIEvent& out, LoadContext& ctx);
  static Json Write(const UIEvent& e, const SaveContext& ctx);
};

}  // namespace engine
