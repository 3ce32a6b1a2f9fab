// A button's or slider's listeners: persistent calls set in scene files, then listeners added by code.
#pragma once

#include <functional>
#include <string>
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
  void AddListener(std::function<void()> fn) { listeners_.push_back(std::move(fn)); }
  void AddValueListener(std::function<void(float)> fn) { valueListeners_.push_back(std::move(fn)); }
  void RemoveAllListeners() {
    listeners_.clear();
    valueListeners_.clear();
  }
  // Persistent calls first, in file order, then code listeners. Each runs guarded: one failing
  // listener is logged and the rest still run.
  void Invoke(float value = 0) const;

  std::vector<PersistentCall> persistent;
  size_t ListenerCount() const { return persistent.size() + listeners_.size() + valueListeners_.size(); }

 private:
  std::vector<std::function<void()>> listeners_;
  std::vector<std::function<void(float)>> valueListeners_;
};

template <>
struct FieldCodec<UIEvent> {
  static const char* TypeName() { return "listeners"; }
  static void Read(const Json& v, UIEvent& out, LoadContext& ctx);
  static Json Write(const UIEvent& e, const SaveContext& ctx);
};

}  // namespace engine
