// The type registry and the codecs that are not templates.
#include "engine/core/reflection.h"

#include "engine/core/log.h"
#include "engine/core/world.h"

namespace engine {

// Turns JSON values into the fields of components and records and back, and keeps the table of
// registered types. Loading goes from ReadComponentFields through ReadFields into each field's
// codec, all sharing one LoadContext whose field name is extended on the way down and restored on
// the way out. Bad input is counted and reported through that context, and reading goes on with
// the next member. References in scene files are queued as closures and resolved later, while
// copied ones are mapped from old id to new at once.
std::string LoadContext::Where() const {
  std::string w = file.empty() ? std::string("<code>") : file;
  if (!objectPath.empty()) w += ": " + objectPath;
  if (!field.empty()) w += " ." + field;
  return w;
}

void LoadContext::Error(const std::string& message) const {
  if (errors) ++*errors;
  // File "a.json", object "Door" and field "Speed" give "Scene authoring error in a.json: Door
  // .Speed: " and then the message.
  const std::string line = "Scene authoring error in " + Where() + ": " + message;
  if (world) world->ReportAuthoringError(line);
  else Log::Error(line);
}

// The ".." test matches anywhere, so "a..b.png" is refused as well as "../b.png". Empty is refused
// too, so a caller that allows it has to test for it first.
bool IsContentPath(std::string_view p) {
  return !p.empty() && p[0] != '/' && p.find("..") == std::string_view::npos;
}

void FieldCodec<AssetPath>::Read(const Json& v, AssetPath& out, LoadContext& ctx) {
  if (v.is_null()) {
    out.path.clear();
  } else if (!v.is_string()) {
    // A value of the wrong type leaves the old path in place, unlike a refused path, which clears
    // it.
    ctx.Error("expected an asset path string");
  } else if (const std::string& p = v.get_ref<const std::string&>(); p.empty() || IsContentPath(p)) {
    // Stored before the existence check, so a missing asset is reported but its path is kept.
    out.path = p;
    // With an error_code, is_regular_file returns false instead of throwing, so a file system
    // failure counts as a missing asset.
    std::error_code ec;
    if (!p.empty() && ctx.mode == LoadContext::Mode::SceneFile && ctx.world && ctx.world->ChecksAssets() &&
        !std::filesystem::is_regular_file(ctx.world->ContentRoot() / p, ec))
      ctx.Error("no asset " + p + " under content/");
  } else {
    out.path.clear();  // refused: a scene file does not reach outside content/
    ctx.Error("asset path must be relative to content/: " + p);
  }
}

const char* ArgKindName(ArgKind kind) {
  switch (kind) {
    case ArgKind::None: return "no argument";
    case ArgKind::Bool: return "a bool";
    case ArgKind::Int: return "an int";
    case ArgKind::Float: return "a float";
    case ArgKind::String: return "a string";
    case ArgKind::Object: return "an object \"@Path\"";
  }
  return "?";
}

Json ObjectArg(ObjectId id) { return Json{{"$id", Json::array({id.index, id.generation, id.world})}}; }

// Null for a wrong shape, for an id that no longer resolves, and for the id of a component, which
// the dynamic_cast rejects.
GameObject* ObjectFromArg(const Json& arg) {
  if (!arg.is_object() || !arg.contains("$id") || !arg["$id"].is_array() || arg["$id"].size() != 3) return nullptr;
  const ObjectId id{arg["$id"][0].get<uint32_t>(), arg["$id"][1].get<uint32_t>(), arg["$id"][2].get<uint32_t>()};
  return dynamic_cast<GameObject*>(Object::Resolve(id));
}

// The pointer goes into the fields vector, so adding a field may invalidate it.
const FieldInfo* TypeInfo::FindField(std::string_view n) const {
  for (const auto& f : fields)
    if (f.name == n) return &f;
  return nullptr;
}

const MethodInfo* TypeInfo::FindMethod(std::string_view n) const {
  for (const auto& m : methods)
    if (m.name == n) return &m;
  return nullptr;
}

// The owner must be the object as the registered type itself, since dynamicFields casts the void
// pointer straight to that type.
std::vector<FieldInfo> TypeInfo::AllFields(const void* owner) const {
  std::vector<FieldInfo> all = fields;
  if (dynamicFields)
    for (FieldInfo& f : dynamicFields(owner)) all.push_back(std::move(f));
  return all;
}

// Built on the first call, so registration does not depend on the order in which static objects
// are initialised.
TypeRegistry& TypeRegistry::Get() {
  static TypeRegistry registry;
  return registry;
}

const TypeInfo* TypeRegistry::Find(std::string_view name) const {
  auto it = byName_.find(name);
  return it == byName_.end() ? nullptr : it->second.get();
}

const TypeInfo* TypeRegistry::Find(std::type_index type) const {
  auto it = byType_.find(type);
  return it == byType_.end() ? nullptr : it->second;
}

TypeInfo& TypeRegistry::Add(std::unique_ptr<TypeInfo> info) {
  // Registering twice (two test fixtures, say) keeps the first declaration.
  auto it = byName_.find(info->name);
  // The new info is destroyed here, so callers must go on with the returned reference.
  if (it != byName_.end()) return *it->second;
  // Taken before the move below empties the pointer. The TypeInfo stays at the same heap address,
  // which keeps this reference and the pointer in byType_ valid.
  TypeInfo& ref = *info;
  byType_[info->type] = info.get();
  byName_.emplace(info->name, std::move(info));
  return ref;
}

std::vector<const TypeInfo*> TypeRegistry::All() const {
  std::vector<const TypeInfo*> out;
  for (const auto& [n, t] : byName_) out.push_back(t.get());
  return out;
}

void ReadFields(const std::vector<FieldInfo>& fields, void* owner, const Json& object, LoadContext& ctx,
                std::string_view ownerName) {
  const std::string outer = ctx.field;
  for (auto it = object.begin(); it != object.end(); ++it) {
    const FieldInfo* f = nullptr;
    // There is no break, so the last of several fields with the same name is the one read.
    for (const auto& fi : fields)
      if (fi.name == it.key()) f = &fi;
    // Inside "Items[2]" the key "Count" becomes "Items[2].Count".
    ctx.field = outer.empty() ? it.key() : outer + "." + it.key();
    if (!f) {
      ctx.Error("unknown field of " + std::string(ownerName));
      continue;
    }
    f->read(owner, it.value(), ctx);
  }
  ctx.field = outer;
}

Json WriteFields(const std::vector<FieldInfo>& fields, const void* owner, const SaveContext& ctx) {
  Json o = Json::object();
  for (const auto& f : fields) o[f.name] = f.write(owner, ctx);
  return o;
}

void ReadComponentFields(const TypeInfo& type, void* owner, const Json& object, LoadContext& ctx) {
  if (!type.dynamicFields || !object.is_object()) {
    ReadFields(type.fields, owner, object, ctx, type.name);
    return;
  }
  Json declared = Json::object(), rest = Json::object();
  // A name that is neither declared nor dynamic lands in rest and is reported by the second
  // ReadFields.
  for (auto it = object.begin(); it != object.end(); ++it)
    (type.FindField(it.key()) ? declared : rest)[it.key()] = it.value();
  ReadFields(type.fields, owner, declared, ctx, type.name);
  if (!rest.empty()) ReadFields(type.dynamicFields(owner), owner, rest, ctx, type.name);
}

Json WriteComponentFields(const TypeInfo& type, const void* owner, const SaveContext& ctx) {
  Json o = WriteFields(type.fields, owner, ctx);
  if (type.dynamicFields)
    for (const FieldInfo& f : type.dynamicFields(owner)) o[f.name] = f.write(owner, ctx);
  return o;
}

// Needs room for maxCount floats in out. Elements before a bad one are already written when it
// fails, so callers read into a local array and copy it only on success.
bool ReadFloats(const Json& v, float* out, int minCount, int maxCount, LoadContext& ctx) {
  if (!v.is_array() || int(v.size()) < minCount || int(v.size()) > maxCount) {
    ctx.Error("expected an array of " + std::to_string(minCount) + " numbers");
    return false;
  }
  for (size_t i = 0; i < v.size(); ++i) {
    if (!v[i].is_number()) {
      ctx.Error("expected numbers");
      return false;
    }
    out[i] = v[i].get<float>();
  }
  return true;
}

void FieldCodec<Color>::Read(const Json& v, Color& out, LoadContext& ctx) {
  if (v.is_string()) {
    const std::string s = v.get<std::string>();
    if ((s.size() == 7 || s.size() == 9) && s[0] == '#') {
      // stoul throws when no hex digit follows the #, and the empty catch lets control fall to the
      // error below.
      try {
        const unsigned long n = std::stoul(s.substr(1), nullptr, 16);
        // "#FF8000" gives red 255/255 = 1, green 128/255, about 0.502, blue 0 and alpha 1.
        if (s.size() == 7) out = {((n >> 16) & 255) / 255.f, ((n >> 8) & 255) / 255.f, (n & 255) / 255.f, 1};
        else out = {((n >> 24) & 255) / 255.f, ((n >> 16) & 255) / 255.f, ((n >> 8) & 255) / 255.f, (n & 255) / 255.f};
        return;
      } catch (...) {
      }
    }
    ctx.Error("expected a colour \"#RRGGBB\" or [r, g, b, a]");
    return;
  }
  // Three numbers leave alpha at the 1 set here. Array values are taken as they are, not divided
  // by 255.
  float f[4] = {1, 1, 1, 1};
  if (ReadFloats(v, f, 3, 4, ctx)) out = {f[0], f[1], f[2], f[3]};
}

// On failure returns null and fills error, which must not be null; typeName may be.
GameObject* ResolveObjectPath(const LoadContext& ctx, std::string_view spec, std::string* typeName,
                              std::string* error) {
  if (spec.empty() || spec[0] != '@') {
    *error = "a reference starts with @: " + std::string(spec);
    return nullptr;
  }
  std::string_view path = spec.substr(1);
  // "@Door:Lever" splits at the last colon into path "Door" and type "Lever".
  const size_t colon = path.rfind(':');
  if (colon != std::string_view::npos) {
    if (typeName) *typeName = std::string(path.substr(colon + 1));
    path = path.substr(0, colon);
  }
  GameObject* found = nullptr;
  if (path == "." || path.starts_with("./")) {
    if (!ctx.fileRoot) {
      *error = "relative reference outside a prefab: " + std::string(spec);
      return nullptr;
    }
    found = path == "." ? ctx.fileRoot : ctx.fileRoot->FindChild(path.substr(2));
  } else if (ctx.scene) {
    // The loading scene wins over the persistent one when both have the path.
    found = ctx.scene->FindPath(path);
    if (!found && ctx.world) found = ctx.world->PersistentScene().FindPath(path);
  }
  if (!found) *error = "broken reference " + std::string(spec);
  return found;
}

void DeferReference(LoadContext& ctx, std::string spec,
                    std::function<void(GameObject&, const std::string&, const LoadContext&)> bind) {
  if (!ctx.deferred) return;
  // A copy, because ctx.field has moved on by the time the closure runs. The pointers inside it,
  // and whatever bind captured, must still be valid then.
  LoadContext where = ctx;
  ctx.deferred->push_back([where, spec = std::move(spec), bind = std::move(bind)] {
    std::string type, error;
    GameObject* go = ResolveObjectPath(where, spec, &type, &error);
    if (!go) {
      where.Error(error);
      return;
    }
    bind(*go, type, where);
  });
}

// Ids mode writes the id without checking that it is alive; Paths mode writes null for a dead
// target.
Json WriteRef(ObjectId id, const SaveContext& ctx) {
  if (ctx.mode == SaveContext::Mode::Ids) return Json{{"$id", Json::array({id.index, id.generation, id.world})}};
  Object* o = Object::Resolve(id);
  if (!o) return nullptr;
  // Appended piecewise: "@" + string trips a false -Wrestrict in g++ 12 release builds.
  std::string ref = "@";
  if (auto* go = dynamic_cast<GameObject*>(o)) return ref.append(go->Path());
  // Relies on each object that is not a GameObject being a Component.
  auto* c = static_cast<Component*>(o);
  return ref.append(c->gameObject().Path()).append(":").append(c->TypeName());
}

ObjectId ReadCopiedId(const Json& v, const LoadContext& ctx) {
  if (!v.is_object() || !v.contains("$id")) return {};
  const Json& a = v["$id"];
  if (!a.is_array() || a.size() != 3) return {};
  ObjectId id{a[0].get<uint32_t>(), a[1].get<uint32_t>(), a[2].get<uint32_t>()};
  // A target copied along is in the map, so the reference moves to its copy; one outside the
  // copied set keeps pointing at the original.
  if (ctx.remap) {
    auto it = ctx.remap->find(RemapKey(id));
    if (it != ctx.remap->end()) return it->second->Id();
  }
  return id;
}

}  // namespace engine
