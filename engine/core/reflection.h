// Declared fields and bindable methods of components and records: read by the scene loader,
// Instantiate, the validator and the inspector. Each type declares them once in Describe.
//
//   static void Describe(engine::TypeBuilder<Foo>& t) {
//     t.Field("Speed", &Foo::Speed).Field("Target", &Foo::Target).Method("Open", &Foo::Open);
//   }
//   engine::RegisterComponent<Foo>("Foo");   // in the module's Register...Types()
#pragma once

#include <algorithm>
#include <cstdint>
#include <functional>
#include <limits>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <type_traits>
#include <typeindex>
#include <vector>

#include <glm/glm.hpp>
#include <glm/gtc/quaternion.hpp>
#include <nlohmann/json.hpp>

#include "engine/core/color.h"
#include "engine/core/component.h"
#include "engine/core/game_object.h"
#include "engine/core/object.h"
#include "engine/core/transform.h"

namespace engine {

using Json = nlohmann::ordered_json;
class World;
class Scene;

// Where a value is read from, so an authoring error can name file, object and field.
struct LoadContext {
  enum class Mode { SceneFile, Copy };
  Mode mode = Mode::SceneFile;
  World* world = nullptr;
  std::string file;
  std::string objectPath;
  std::string field;
  GameObject* fileRoot = nullptr;  // "@./X" is relative to this (the prefab instance root)
  Scene* scene = nullptr;          // absolute "@X" paths are looked up here
  std::vector<std::function<void()>>* deferred = nullptr;  // reference fixups after the build
  const std::map<uint64_t, Object*>* remap = nullptr;       // copy mode: original id -> copy
  std::function<GameObject*(const std::string&)> loadTemplate;
  int* errors = nullptr;

  void Error(const std::string& message) const;
  std::string Where() const;
};

struct SaveContext {
  enum class Mode { Ids, Paths };
  Mode mode = Mode::Ids;
};

inline uint64_t RemapKey(ObjectId id) { return (uint64_t(id.index) << 32) | id.generation; }

struct FieldInfo {
  std::string name;
  std::string typeName;
  std::function<void(void* owner, const Json& value, LoadContext& ctx)> read;
  std::function<Json(const void* owner, const SaveContext& ctx)> write;
};

// Object: the listener's "arg" is an object path ("@Canvas/NoCoins"), resolved when the scene loads;
// the handler receives the object.
enum class ArgKind { None, Bool, Int, Float, String, Object };
const char* ArgKindName(ArgKind kind);
// The argument a method bound to an object receives: {"$id": [index, generation, world]}.
Json ObjectArg(ObjectId id);
GameObject* ObjectFromArg(const Json& arg);

struct MethodInfo {
  std::string name;
  ArgKind arg = ArgKind::None;
  std::function<void(Component&, const Json& arg)> call;
};

struct TypeInfo {
  std::string name;
  std::type_index type = typeid(void);
  std::function<Component&(GameObject&)> add;
  std::function<void*(Component*)> toOwner;
  std::vector<FieldInfo> fields;
  // Fields an instance makes at run time (an animator's parameters), listed after the declared
  // ones: scene files set them, Instantiate copies them, scripts and the inspector read them.
  std::function<std::vector<FieldInfo>(const void* owner)> dynamicFields;
  std::vector<MethodInfo> methods;
  int executionOrder = 0;
  uint8_t callbacks = 0;

  const FieldInfo* FindField(std::string_view n) const;
  const MethodInfo* FindMethod(std::string_view n) const;
  // The declared fields, then the owner's dynamic ones.
  std::vector<FieldInfo> AllFields(const void* owner) const;
};

class TypeRegistry {
 public:
  static TypeRegistry& Get();
  const TypeInfo* Find(std::string_view name) const;
  const TypeInfo* Find(std::type_index type) const;
  TypeInfo& Add(std::unique_ptr<TypeInfo> info);
  std::vector<const TypeInfo*> All() const;

 private:
  std::map<std::string, std::unique_ptr<TypeInfo>, std::less<>> byName_;
  std::map<std::type_index, TypeInfo*> byType_;
};

// ---------------------------------------------------------------------------------------------
// Field codecs: how one C++ type reads from and writes to a JSON value.

template <class F, class = void>
struct FieldCodec;

template <class Owner>
class FieldsBuilder {
 public:
  explicit FieldsBuilder(std::vector<FieldInfo>& out) : out_(out) {}
  template <class F>
  FieldsBuilder& Field(const char* name, F Owner::*member) {
    FieldInfo f;
    f.name = name;
    f.typeName = FieldCodec<F>::TypeName();
    f.read = [member](void* owner, const Json& v, LoadContext& ctx) {
      FieldCodec<F>::Read(v, static_cast<Owner*>(owner)->*member, ctx);
    };
    f.write = [member](const void* owner, const SaveContext& ctx) {
      return FieldCodec<F>::Write(static_cast<const Owner*>(owner)->*member, ctx);
    };
    out_.push_back(std::move(f));
    return *this;
  }

 protected:
  std::vector<FieldInfo>& out_;
};

template <class R>
class RecordBuilder : public FieldsBuilder<R> {
 public:
  using FieldsBuilder<R>::FieldsBuilder;
};

template <class T>
class TypeBuilder : public FieldsBuilder<T> {
 public:
  explicit TypeBuilder(TypeInfo& info) : FieldsBuilder<T>(info.fields), info_(info) {}

  template <class F>
  TypeBuilder& Field(const char* name, F T::*member) {
    FieldsBuilder<T>::Field(name, member);
    return *this;
  }
  TypeBuilder& ExecutionOrder(int order) {
    info_.executionOrder = order;
    return *this;
  }
  TypeBuilder& Method(const char* name, void (T::*fn)()) {
    info_.methods.push_back({name, ArgKind::None, [fn](Component& c, const Json&) { (static_cast<T&>(c).*fn)(); }});
    return *this;
  }
  // Buttons pass the listener's "arg"; the argument type says which kind it must be.
  template <class A>
  TypeBuilder& Method(const char* name, void (T::*fn)(A)) {
    using V = std::remove_cvref_t<A>;
    if constexpr (std::is_same_v<V, GameObject*> || std::is_same_v<V, Ref<GameObject>>) {
      info_.methods.push_back(
          {name, ArgKind::Object, [fn](Component& c, const Json& a) { (static_cast<T&>(c).*fn)(ObjectFromArg(a)); }});
    } else {
      constexpr ArgKind kind = std::is_same_v<V, bool>          ? ArgKind::Bool
                               : std::is_same_v<V, int>         ? ArgKind::Int
                               : std::is_same_v<V, float>       ? ArgKind::Float
                               : std::is_same_v<V, std::string> ? ArgKind::String
                                                                : ArgKind::None;
      static_assert(kind != ArgKind::None,
                    "bindable methods take bool, int, float, a string, or an object (GameObject* or Ref<GameObject>)");
      info_.methods.push_back({name, kind, [fn](Component& c, const Json& a) { (static_cast<T&>(c).*fn)(a.get<V>()); }});
    }
    return *this;
  }
  // `list(const T&)` returns the instance's run-time fields (see TypeInfo::dynamicFields); MakeField
  // builds one from a getter and a setter.
  template <class L>
  TypeBuilder& DynamicFields(L list) {
    info_.dynamicFields = [list](const void* owner) -> std::vector<FieldInfo> {
      return list(*static_cast<const T*>(owner));
    };
    return *this;
  }
  // Takes the fields and methods a base class declared.
  template <class B>
  TypeBuilder& Base() {
    static_assert(std::is_base_of_v<B, T>);
    std::vector<FieldInfo> base;
    TypeInfo tmp;
    TypeBuilder<B> bb(tmp);
    B::Describe(bb);
    for (FieldInfo f : tmp.fields) {
      auto r = f.read;
      auto w = f.write;
      f.read = [r](void* o, const Json& v, LoadContext& c) { r(static_cast<B*>(static_cast<T*>(o)), v, c); };
      f.write = [w](const void* o, const SaveContext& c) { return w(static_cast<const B*>(static_cast<const T*>(o)), c); };
      info_.fields.push_back(std::move(f));
    }
    for (auto& m : tmp.methods) info_.methods.push_back(m);
    if (tmp.dynamicFields && !info_.dynamicFields) {
      auto list = tmp.dynamicFields;
      info_.dynamicFields = [list](const void* o) {
        std::vector<FieldInfo> fields = list(static_cast<const B*>(static_cast<const T*>(o)));
        for (FieldInfo& f : fields) {
          auto r = f.read;
          auto w = f.write;
          f.read = [r](void* o2, const Json& v, LoadContext& c) { r(static_cast<B*>(static_cast<T*>(o2)), v, c); };
          f.write = [w](const void* o2, const SaveContext& c) {
            return w(static_cast<const B*>(static_cast<const T*>(o2)), c);
          };
        }
        return fields;
      };
    }
    return *this;
  }

 private:
  TypeInfo& info_;
};

template <class T>
concept HasDescribe = requires(TypeBuilder<T>& b) { T::Describe(b); };

template <class T>
TypeInfo& RegisterComponent(std::string name) {
  static_assert(std::is_base_of_v<Component, T>);
  auto info = std::make_unique<TypeInfo>();
  info->name = std::move(name);
  info->type = typeid(T);
  info->callbacks = CallbackFlagsOf<T>();
  info->toOwner = [](Component* c) -> void* { return static_cast<T*>(c); };
  if constexpr (HasDescribe<T>) {
    TypeBuilder<T> b(*info);
    T::Describe(b);
  }
  TypeInfo& stored = TypeRegistry::Get().Add(std::move(info));
  stored.add = [](GameObject& go) -> Component& { return go.AddComponent<T>(); };
  return stored;
}

// Reads every member of a JSON object into the declared fields of an owner; unknown names are errors.
void ReadFields(const std::vector<FieldInfo>& fields, void* owner, const Json& object, LoadContext& ctx,
                std::string_view ownerName);
Json WriteFields(const std::vector<FieldInfo>& fields, const void* owner, const SaveContext& ctx);
// A component's fields, dynamic ones included: the declared fields are read first, so the ones
// they make (an animator's parameter list) exist when the file's remaining names are read.
void ReadComponentFields(const TypeInfo& type, void* owner, const Json& object, LoadContext& ctx);
Json WriteComponentFields(const TypeInfo& type, const void* owner, const SaveContext& ctx);

// ---- scalar codecs ----

template <>
struct FieldCodec<bool> {
  static const char* TypeName() { return "bool"; }
  static void Read(const Json& v, bool& out, LoadContext& ctx) {
    if (v.is_boolean()) out = v.get<bool>();
    else ctx.Error("expected true or false");
  }
  static Json Write(const bool& v, const SaveContext&) { return v; }
};

template <>
struct FieldCodec<int> {
  static const char* TypeName() { return "int"; }
  static void Read(const Json& v, int& out, LoadContext& ctx) {
    // Range first: a value past int would wrap (integers) or be undefined (floats).
    constexpr std::int64_t lo = std::numeric_limits<int>::min(), hi = std::numeric_limits<int>::max();
    bool fits = false;
    if (v.is_number_unsigned()) fits = v.get<std::uint64_t>() <= std::uint64_t(hi);
    else if (v.is_number_integer()) fits = v.get<std::int64_t>() >= lo && v.get<std::int64_t>() <= hi;
    else if (v.is_number_float())
      fits = v.get<double>() >= double(lo) && v.get<double>() <= double(hi) &&
             v.get<double>() == double(std::int64_t(v.get<double>()));
    if (fits) out = v.is_number_float() ? int(v.get<double>()) : int(v.get<std::int64_t>());
    else ctx.Error("expected a whole number");
  }
  static Json Write(const int& v, const SaveContext&) { return v; }
};

template <class F>
struct FieldCodec<F, std::enable_if_t<std::is_floating_point_v<F>>> {
  static const char* TypeName() { return "float"; }
  static void Read(const Json& v, F& out, LoadContext& ctx) {
    if (v.is_number()) out = v.get<F>();
    else ctx.Error("expected a number");
  }
  static Json Write(const F& v, const SaveContext&) { return v; }
};

template <>
struct FieldCodec<std::string> {
  static const char* TypeName() { return "string"; }
  static void Read(const Json& v, std::string& out, LoadContext& ctx) {
    if (v.is_string()) out = v.get<std::string>();
    else if (v.is_null()) out.clear();
    else ctx.Error("expected a string");
  }
  static Json Write(const std::string& v, const SaveContext&) { return v; }
};

// A path that stays inside content/: relative, without "..". Prefabs, clips and textures alike.
bool IsContentPath(std::string_view path);

template <>
struct FieldCodec<AssetPath> {
  static const char* TypeName() { return "asset"; }
  // Also names an asset that is not there, where the world checks them (World::SetCheckAssets).
  static void Read(const Json& v, AssetPath& out, LoadContext& ctx);
  static Json Write(const AssetPath& v, const SaveContext&) { return v.path; }
};

bool ReadFloats(const Json& v, float* out, int minCount, int maxCount, LoadContext& ctx);

template <int N>
struct FieldCodec<glm::vec<N, float, glm::defaultp>> {
  using V = glm::vec<N, float, glm::defaultp>;
  static const char* TypeName() { return N == 2 ? "vec2" : N == 3 ? "vec3" : "vec4"; }
  static void Read(const Json& v, V& out, LoadContext& ctx) {
    float f[4];
    if (ReadFloats(v, f, N, N, ctx))
      for (int i = 0; i < N; ++i) out[i] = f[i];
  }
  static Json Write(const V& v, const SaveContext&) {
    Json a = Json::array();
    for (int i = 0; i < N; ++i) a.push_back(v[i]);
    return a;
  }
};

template <>
struct FieldCodec<glm::quat> {
  static const char* TypeName() { return "rotation"; }
  static void Read(const Json& v, glm::quat& out, LoadContext& ctx) {
    float f[3];
    if (ReadFloats(v, f, 3, 3, ctx)) out = QuatFromEuler({f[0], f[1], f[2]});
  }
  static Json Write(const glm::quat& q, const SaveContext&) {
    glm::vec3 e = EulerFromQuat(q);
    return Json::array({e.x, e.y, e.z});
  }
};

template <>
struct FieldCodec<Color> {
  static const char* TypeName() { return "color"; }
  static void Read(const Json& v, Color& out, LoadContext& ctx);
  static Json Write(const Color& c, const SaveContext&) { return Json::array({c.r, c.g, c.b, c.a}); }
};

// ---- enums by member name: declare `constexpr auto EnumEntries(MyEnum)` returning pairs ----

template <class E>
concept NamedEnum = std::is_enum_v<E> && requires { EnumEntries(E{}); };

template <NamedEnum E>
const char* EnumName(E value) {
  for (const auto& [v, n] : EnumEntries(E{}))
    if (v == value) return n;
  return "";
}

template <NamedEnum E>
struct FieldCodec<E> {
  static const char* TypeName() { return "enum"; }
  static void Read(const Json& v, E& out, LoadContext& ctx) {
    if (v.is_string()) {
      for (const auto& [val, n] : EnumEntries(E{}))
        if (v.get<std::string>() == n) {
          out = val;
          return;
        }
    }
    std::string names;
    for (const auto& [val, n] : EnumEntries(E{})) names += std::string(names.empty() ? "" : ", ") + n;
    ctx.Error("expected one of: " + names);
  }
  static Json Write(const E& v, const SaveContext&) { return EnumName(v); }
};

// ---- arrays ----

template <class T>
struct FieldCodec<std::vector<T>> {
  static const char* TypeName() {
    static const std::string n = std::string("array of ") + FieldCodec<T>::TypeName();
    return n.c_str();
  }
  static void Read(const Json& v, std::vector<T>& out, LoadContext& ctx) {
    if (!v.is_array()) {
      ctx.Error("expected an array");
      return;
    }
    // Sized first: deferred reference fixups keep pointers into the elements.
    out.clear();
    out.resize(v.size());
    const std::string field = ctx.field;
    for (size_t i = 0; i < v.size(); ++i) {
      ctx.field = field + "[" + std::to_string(i) + "]";
      FieldCodec<T>::Read(v[i], out[i], ctx);
    }
    ctx.field = field;
  }
  static Json Write(const std::vector<T>& v, const SaveContext& ctx) {
    Json a = Json::array();
    for (const auto& e : v) a.push_back(FieldCodec<T>::Write(e, ctx));
    return a;
  }
};

// ---- nested records: plain structs with `static void Describe(engine::RecordBuilder<R>&)` ----

template <class R>
concept DescribedRecord = requires(RecordBuilder<R>& b) { R::Describe(b); };

template <DescribedRecord R>
const std::vector<FieldInfo>& RecordFields() {
  static const std::vector<FieldInfo> fields = [] {
    std::vector<FieldInfo> f;
    RecordBuilder<R> b(f);
    R::Describe(b);
    return f;
  }();
  return fields;
}

template <DescribedRecord R>
struct FieldCodec<R> {
  static const char* TypeName() { return "record"; }
  static void Read(const Json& v, R& out, LoadContext& ctx) {
    if (!v.is_object()) {
      ctx.Error("expected an object");
      return;
    }
    ReadFields(RecordFields<R>(), &out, v, ctx, "record");
  }
  static Json Write(const R& v, const SaveContext& ctx) { return WriteFields(RecordFields<R>(), &v, ctx); }
};

// ---- references ----

// Resolves "@Path", "@Path:Type", "@./Rel" (from the file's root). Null and "" mean no reference.
GameObject* ResolveObjectPath(const LoadContext& ctx, std::string_view spec, std::string* typeName,
                              std::string* error);
Json WriteRef(ObjectId id, const SaveContext& ctx);
// Resolves `spec` once the whole scene is built and hands the object (and ":Type", if any) to
// `bind`; a broken path is logged as an authoring error instead.
void DeferReference(LoadContext& ctx, std::string spec,
                    std::function<void(GameObject& go, const std::string& type, const LoadContext& where)> bind);
// Copy mode: {"$id": [index, generation, world]} mapped through the copy's remap table.
ObjectId ReadCopiedId(const Json& v, const LoadContext& ctx);

template <class T>
struct FieldCodec<Ref<T>> {
  static const char* TypeName() {
    if constexpr (std::is_same_v<T, GameObject>) return "object reference";
    else return "component reference";
  }
  static void Read(const Json& v, Ref<T>& out, LoadContext& ctx) {
    if (ctx.mode == LoadContext::Mode::Copy) {
      Object* o = Object::Resolve(ReadCopiedId(v, ctx));
      out = dynamic_cast<T*>(o);
      return;
    }
    out.Reset();
    if (v.is_null() || (v.is_string() && v.get<std::string>().empty())) return;
    if constexpr (std::is_same_v<T, GameObject>) {
      if (v.is_object() && v.contains("prefab") && v["prefab"].is_string()) {
        GameObject* t = ctx.loadTemplate ? ctx.loadTemplate(v["prefab"].get<std::string>()) : nullptr;
        if (t) out = t;
        else ctx.Error("prefab not loaded: " + v["prefab"].get<std::string>());
        return;
      }
    }
    if (!v.is_string() || v.get<std::string>()[0] != '@') {
      ctx.Error("expected a reference \"@Path\"");
      return;
    }
    Ref<T>* slot = &out;
    DeferReference(ctx, v.get<std::string>(), [slot](GameObject& go, const std::string& type, const LoadContext& where) {
      if constexpr (std::is_same_v<T, GameObject>) {
        *slot = &go;
      } else {
        T* target = type.empty() ? go.GetComponent<T>() : dynamic_cast<T*>(go.GetComponentByTypeName(type));
        if (!target) where.Error("no matching component at " + go.Path() + (type.empty() ? "" : ":" + type));
        *slot = target;
      }
    });
  }
  static Json Write(const Ref<T>& r, const SaveContext& ctx) { return WriteRef(r.Id(), ctx); }
};

// ---- fields made in code: a getter and a setter through the codec of F ----

template <class F>
struct IsRefField : std::false_type {};
template <class T>
struct IsRefField<Ref<T>> : std::true_type {};

// For dynamic fields and the pseudo-types of field access. A field without a setter is read-only:
// setting it is an error. F is a value, not a reference (a reference is fixed up after the build).
template <class Owner, class F>
FieldInfo MakeField(std::string name, std::function<F(const Owner&)> get, std::function<void(Owner&, const F&)> set = {}) {
  static_assert(!IsRefField<F>::value, "a reference field needs a member to fix up: declare it with Field");
  FieldInfo f;
  f.name = std::move(name);
  f.typeName = FieldCodec<F>::TypeName();
  f.read = [get, set](void* owner, const Json& v, LoadContext& ctx) {
    if (!set) {
      ctx.Error("read-only field");
      return;
    }
    F value = get(*static_cast<const Owner*>(owner));
    FieldCodec<F>::Read(v, value, ctx);
    set(*static_cast<Owner*>(owner), value);
  };
  f.write = [get](const void* owner, const SaveContext& ctx) {
    return FieldCodec<F>::Write(get(*static_cast<const Owner*>(owner)), ctx);
  };
  return f;
}

}  // namespace engine
