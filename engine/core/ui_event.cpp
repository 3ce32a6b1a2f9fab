// Persistent listener binding: resolved and checked against the target's declared methods at load.
#include "engine/core/ui_event.h"

#include "engine/core/check.h"
#include "engine/core/log.h"
#include "engine/core/world.h"

namespace engine {
namespace {

// Decides at load whether a scene file's argument fits the kind the method declares. The integer 3
// passes for Int and for Float, because is_number also accepts integers; 3.5 passes for Float
// alone.
bool ArgMatches(ArgKind kind, const Json& arg) {
  switch (kind) {
    case ArgKind::None: return arg.is_null();
    case ArgKind::Bool: return arg.is_boolean();
    case ArgKind::Int: return arg.is_number_integer();
    // Null is accepted here because CallOne then passes the event's own value, such as a slider's
    // position.
    case ArgKind::Float: return arg.is_number() || arg.is_null();
    case ArgKind::String: return arg.is_string();
    // Tests just the "@" prefix; whether the path leads to an object is settled later by
    // ResolveObjectPath.
    case ArgKind::Object: return arg.is_string() && arg.get<std::string>().starts_with("@");
  }
  return false;
}

// Runs one persistent call. The target is looked up by id on each invocation, since it may have
// been destroyed after the scene bound it.
void CallOne(const PersistentCall& call, float value) {
  Object* o = Object::Resolve(call.target);
  World* world = World::Current();
  ENGINE_CHECK(o, "UI listener target of " + call.method + " is gone");
  auto run = [&] {
    // The dynamic_cast separates the two kinds of target. An object answers to SetActive with a
    // boolean and ignores other calls; what is left must be a component, which is what makes the
    // static_cast below valid.
    if (auto* go = dynamic_cast<GameObject*>(o)) {
      if (call.method == "SetActive" && call.arg.is_boolean()) go->SetActive(call.arg.get<bool>());
      return;
    }
    auto* c = static_cast<Component*>(o);
    const MethodInfo* m = c->Type() ? c->Type()->FindMethod(call.method) : nullptr;
    ENGINE_CHECK(m, "UI listener: " + c->DebugName() + " has no method " + call.method);
    if (m->arg == ArgKind::Object) {
      // A handler is never handed an object that has gone since the scene loaded.
      ENGINE_CHECK(dynamic_cast<GameObject*>(Object::Resolve(call.argObject)),
                   "UI listener " + c->DebugName() + "." + call.method + ": its argument " +
                       (call.arg.is_string() ? call.arg.get<std::string>() : std::string("object")) + " is gone");
      m->call(*c, ObjectArg(call.argObject));
    } else if (m->arg == ArgKind::Float && call.arg.is_null()) {
      m->call(*c, Json(value));
    } else {
      m->call(*c, call.arg);
    }
  };
  // With no world there is no guard, so an exception from the method goes on to whoever invoked
  // the event.
  if (world) world->SafeCall(o, call.method, run);
  else run();
}

}  // namespace

void UIEvent::Invoke(float value) const {
  // Held for the call: a listener may change this event (a panel rebinding its own buttons).
  const auto persistent_copy = persistent;
  const std::function<void()> first = first_;  // small: copied in place
  // Copies the shared pointer, not the listeners. With() builds a new list on each change, so this
  // one stays as it was even if a listener calls AddListener or RemoveAllListeners.
  const auto listeners = listeners_;
  const auto valueListeners = valueListeners_;
  for (const auto& call : persistent_copy) CallOne(call, value);
  World* world = World::Current();
  if (first) {
    if (world) world->SafeCall(nullptr, "UI listener", first);
    else first();
  }
  if (listeners) {
    for (const auto& fn : *listeners) {
      if (world) world->SafeCall(nullptr, "UI listener", fn);
      else fn();
    }
  }
  if (valueListeners) {
    for (const auto& fn : *valueListeners) {
      auto bound = [&] { fn(value); };
      if (world) world->SafeCall(nullptr, "UI value listener", bound);
      else bound();
    }
  }
}

// Takes two forms of the same array. In Copy mode references are ids and are mapped at once;
// otherwise they are "@" paths, bound and checked in a deferred callback.
void FieldCodec<UIEvent>::Read(const Json& v, UIEvent& out, LoadContext& ctx) {
  if (!v.is_array()) {
    ctx.Error("expected an array of listeners");
    return;
  }
  out.persistent.clear();
  // Sized once, before any slot pointer is taken: the deferred callbacks keep pointers into this
  // vector, and growing it later would leave them dangling.
  out.persistent.resize(v.size());
  for (size_t i = 0; i < v.size(); ++i) {
    const Json& e = v[i];
    PersistentCall* slot = &out.persistent[i];
    if (ctx.mode == LoadContext::Mode::Copy) {
      slot->target = ReadCopiedId(e.value("target", Json()), ctx);
      slot->method = e.value("method", "");
      slot->arg = e.value("arg", Json());
      // An object argument arrives as an object holding "$id". It moves to argObject, and arg goes
      // back to null.
      if (slot->arg.is_object() && slot->arg.contains("$id")) {
        slot->argObject = ReadCopiedId(slot->arg, ctx);
        slot->arg = Json();
      }
      continue;
    }
    if (!e.is_object() || !e.contains("target") || !e["target"].is_string() || !e.contains("method") ||
        !e["method"].is_string()) {
      ctx.Error("a listener needs \"target\" and \"method\"");
      continue;
    }
    slot->method = e["method"].get<std::string>();
    slot->arg = e.contains("arg") ? e["arg"] : Json();
    DeferReference(ctx, e["target"].get<std::string>(), [slot](GameObject& go, const std::string& type,
                                                               const LoadContext& where) {
      // An empty type means the path named the GameObject itself, not one of its components.
      if (type.empty()) {
        if (slot->method != "SetActive" || !slot->arg.is_boolean())
          where.Error("an object target only takes SetActive with true or false: @" + go.Path());
        slot->target = go.Id();
        return;
      }
      Component* c = go.GetComponentByTypeName(type);
      if (!c) {
        where.Error("no component " + type + " at @" + go.Path());
        return;
      }
      const MethodInfo* m = c->Type() ? c->Type()->FindMethod(slot->method) : nullptr;
      if (!m) {
        where.Error(type + " has no bindable method " + slot->method);
        return;
      }
      if (!ArgMatches(m->arg, slot->arg)) {
        where.Error(type + "." + slot->method + " takes " + ArgKindName(m->arg) + ", not " + slot->arg.dump());
        return;
      }
      if (m->arg == ArgKind::Object) {
        std::string argType, error;
        GameObject* arg = ResolveObjectPath(where, slot->arg.get<std::string>(), &argType, &error);
        if (!arg) {
          where.Error("the argument of " + type + "." + slot->method + ": " + error);
          return;
        }
        if (!argType.empty()) {
          where.Error("the argument of " + type + "." + slot->method + " is an object, not a component: " +
                      slot->arg.get<std::string>());
          return;
        }
        slot->argObject = arg->Id();
      }
      // Set last, so a component listener that failed one of the checks above keeps its default
      // target.
      slot->target = c->Id();
    });
  }
}

Json FieldCodec<UIEvent>::Write(const UIEvent& e, const SaveContext& ctx) {
  Json a = Json::array();
  for (const auto& c : e.persistent) {
    Json o = Json::object();
    o["target"] = WriteRef(c.target, ctx);
    o["method"] = c.method;
    // argObject wins over arg: after a load from file, arg still holds the path text while
    // argObject holds the object actually bound. A null arg is left out, and Read turns the
    // missing key back into null.
    if (!c.argObject.IsNull()) o["arg"] = WriteRef(c.argObject, ctx);
    else if (!c.arg.is_null()) o["arg"] = c.arg;
    a.push_back(o);
  }
  return a;
}

}  // namespace engine
