// Reads scene and prefab files into objects; see scene_file.h for the format.
#include "engine/core/scene_file.h"

#include <fstream>
#include <map>
#include <algorithm>
#include <stdexcept>

#include "engine/core/log.h"
#include "engine/core/world.h"

namespace engine {
namespace {

// Turns scene text into objects with components, swapping each prefab instance for its prefab's
// text on the way. Parse only fills doc_; Build sends its entries to BuildEntry, which expands one
// instance at a time and passes it through BuildChecked to BuildObject, and BuildObject calls
// BuildEntry again for the children. Steps left in deferred_ run once the last object stands.
// Faults are reported through a LoadContext, and loading goes on with the next piece.
constexpr uintmax_t kMaxSceneBytes = 32u << 20;
// ExpandObject stops at this depth: a prefab that holds itself is read at depths 0 to 15, and the
// next instance becomes a bare named object instead of recursing without end.
constexpr int kMaxPrefabDepth = 16;
// Arrays and objects inside one file; the reader and the builder recurse, so a file from
// outside must not choose how deep. The content needs about 15.
constexpr int kMaxSceneDepth = 64;

// Lets ParseJson tell this fault from a syntax error. Its catch must stay ahead of the one for
// std::exception, or the message would start with "not valid JSON".
struct TooDeep : std::runtime_error {
  TooDeep() : std::runtime_error("nested deeper than " + std::to_string(kMaxSceneDepth) + " levels") {}
};

const char* const kObjectKeys[] = {"name", "tag", "layer", "active", "position", "rotation", "scale",
                                   "components", "children", "prefab", "overrides", "$file"};

bool KnownObjectKey(const std::string& k) {
  for (const char* key : kObjectKeys)
    if (k == key) return true;
  return false;
}

// A string member, or `fallback` when it is missing or of another type (reported where it is read).
std::string StringOr(const Json& object, const char* key, std::string fallback) {
  if (!object.is_object()) return fallback;
  auto it = object.find(key);
  return it != object.end() && it->is_string() ? it->get<std::string>() : fallback;
}

// Follows "A/B" one name at a time from below the root, whose own name is not part of the path; an
// empty path is the root itself. The first child with the name is taken for good: with two
// children called "A", only the first is searched for "B".
Json* FindObjectJson(Json& root, std::string_view path) {
  if (path.empty()) return &root;
  const size_t slash = path.find('/');
  const std::string head(path.substr(0, slash));
  // contains comes first because operator[] on a Json that can be changed would add a null
  // "children" member.
  if (!root.contains("children") || !root["children"].is_array()) return nullptr;
  for (auto& ch : root["children"])
    if (ch.is_object() && StringOr(ch, "name", "") == head)
      return slash == std::string_view::npos ? &ch : FindObjectJson(ch, path.substr(slash + 1));
  return nullptr;
}

}  // namespace

SceneBuild::SceneBuild(World& world, Scene& target, std::filesystem::path file)
    : world_(world), target_(target), file_(std::move(file)) {
  // A file below the content root is labelled by its relative path, such as "scenes/menu.json";
  // otherwise the full path is used.
  std::error_code ec;
  auto rel = std::filesystem::relative(file_, world_.ContentRoot(), ec);
  fileLabel_ = (!ec && !rel.empty() && !rel.string().starts_with("..")) ? rel.string() : file_.string();
}

namespace {

// The roots of the prefabs read as shells, by path, each with the size and time of the file it was
// read from: every load of the level scene keeps the other levels' roots only, yet reading them
// means parsing megabytes of their scenery. A root is small; a changed file is read again.
struct CachedRoot {
  uintmax_t size = 0;
  std::filesystem::file_time_type written;
  Json root;
};
constexpr size_t kMaxCachedRoots = 256;
std::map<std::string, CachedRoot>& CachedRoots() {
  static std::map<std::string, CachedRoot> roots;
  return roots;
}

bool ParseJson(const std::filesystem::path& path, uintmax_t size, Json& out, std::string& error, bool rootOnly);

// `rootOnly`: the root object's "children" are skipped while reading, never held as values.
bool ReadJson(const std::filesystem::path& path, Json& out, std::string& error, bool rootOnly) {
  std::error_code ec;
  const auto size = std::filesystem::file_size(path, ec);
  if (ec) {
    error = "cannot read the file";
    return false;
  }
  if (size > kMaxSceneBytes) {
    error = "file is too large";
    return false;
  }
  if (!rootOnly) return ParseJson(path, size, out, error, false);
  const auto written = std::filesystem::last_write_time(path, ec);
  auto& roots = CachedRoots();
  if (!ec)
    if (auto it = roots.find(path.string()); it != roots.end() && it->second.size == size && it->second.written == written) {
      // A copy, since ExpandShell goes on to change what it gets; the cached root must stay as it
      // was read.
      out = it->second.root;
      return true;
    }
  if (!ParseJson(path, size, out, error, true)) return false;
  if (!ec) {
    // A full cache is emptied as a whole: with 256 roots held, the next store clears them and
    // stands alone.
    if (roots.size() >= kMaxCachedRoots) roots.clear();
    roots[path.string()] = {size, written, out};
  }
  return true;
}

bool ParseJson(const std::filesystem::path& path, uintmax_t size, Json& out, std::string& error, bool rootOnly) {
  std::string text;
  {
    std::ifstream in(path, std::ios::binary);
    text.resize(size_t(size));
    in.read(text.data(), std::streamsize(size));
    // The size was taken before the file was opened, so the text is cut to what was really read. A
    // file that fails to open leaves an empty text, which the parser rejects.
    text.resize(size_t(in.gcount()));
  }
  try {
    out = Json::parse(text, [rootOnly](int depth, Json::parse_event_t event, Json& parsed) {
      if (depth > kMaxSceneDepth) throw TooDeep();
      // Returning false for a key drops it with its value. Keys of the root object come at depth
      // 1, so a "children" member deeper down, in a component's fields for example, is kept.
      return !(rootOnly && depth == 1 && event == Json::parse_event_t::key && parsed == "children");
    });
  } catch (const TooDeep& e) {
    error = e.what();
    return false;
  } catch (const std::exception& e) {
    error = std::string("not valid JSON: ") + e.what();
    return false;
  }
  return true;
}

// A shell keeps no objects below its root: references into them are left unset.
void DropInnerReferences(Json& v) {
  if (v.is_string()) {
    if (v.get_ref<const std::string&>().starts_with("@./")) v = nullptr;
  } else if (v.is_structured()) {
    for (auto& e : v) DropInnerReferences(e);
  }
}

}  // namespace

bool SceneBuild::ReadJsonFile(const std::filesystem::path& path, Json& out, std::string& error) {
  return ReadJson(path, out, error, false);
}

// Reads the text only; prefab instances stay as written until BuildEntry reaches them. parsed_ is
// set even when reading fails, so Build does not read again and report the fault twice.
void SceneBuild::Parse() {
  parsed_ = true;
  LoadContext ctx;
  ctx.world = &world_;
  ctx.file = fileLabel_;
  ctx.errors = &errors_;
  std::string error;
  if (!ReadJsonFile(file_, doc_, error)) {
    ctx.Error(error);
    doc_ = Json::object();
    return;
  }
  if (!doc_.is_object() || !doc_.contains("objects") || !doc_["objects"].is_array()) {
    ctx.Error("a scene file is an object with an \"objects\" array");
    doc_ = Json{{"objects", Json::array()}};
    return;
  }
}

// A value of a type the reader did not expect must not take the load (or the validator) down:
// it is one more authoring error, and the objects around it still load.
Json SceneBuild::ExpandChecked(const Json& source, const std::string& file, const std::string& parentPath) {
  Json object = source;  // an instance's own text: small; the prefab's is read fresh
  try {
    const std::string name = StringOr(object, "name", "");
    const std::string path = parentPath.empty() ? name : parentPath + "/" + name;
    // Shells are matched by scene path: parent "Levels" and name "City_02" give "Levels/City_02".
    // An instance without a name of its own, which takes the prefab's, is never a shell.
    const bool shell = !name.empty() && std::find(shells_.begin(), shells_.end(), path) != shells_.end();
    if (shell) ExpandShell(object, file);
    else ExpandObject(object, file, 0);
  } catch (const std::exception& e) {
    LoadContext ctx;
    ctx.world = &world_;
    ctx.file = file;
    ctx.objectPath = StringOr(source, "name", "");
    ctx.errors = &errors_;
    ctx.Error(std::string("unreadable object: ") + e.what());
    // Expansion may have stopped halfway, so the copy gives way to a bare named object. The name
    // comes from source, which expansion never touches.
    object = Json{{"name", ctx.objectPath.empty() ? std::string("GameObject") : ctx.objectPath}};
  }
  return object;
}

// Keeps an exception within one object. Children come through here too, by way of BuildEntry, so
// one that throws does not stop its siblings.
void SceneBuild::BuildChecked(const Json& object, GameObject* parent, LoadContext ctx, bool expanded) {
  try {
    BuildObject(object, parent, ctx, expanded);
  } catch (const std::exception& e) {
    ctx.Error(std::string("unreadable object ") + StringOr(object, "name", "") + ": " + e.what());
  }
}

// Works in place: the prefab's text is read, expanded itself, then overlaid with what the instance
// says, and the result replaces the instance. depth grows with each instance entered, not with
// plain children.
void SceneBuild::ExpandObject(Json& object, const std::string& file, int depth) {
  if (!object.is_object()) return;
  if (object.contains("prefab")) {
    LoadContext ctx;
    ctx.world = &world_;
    ctx.file = file;
    ctx.objectPath = StringOr(object, "name", "(prefab)");
    ctx.errors = &errors_;
    Json instance = std::move(object);
    const std::string prefabPath = instance["prefab"].is_string() ? instance["prefab"].get<std::string>() : "";
    Json prefab;
    std::string error;
    if (depth >= kMaxPrefabDepth) {
      ctx.Error("prefabs nested too deep (a prefab that contains itself?)");
      object = Json{{"name", ctx.objectPath}};
      return;
    }
    if (!IsContentPath(prefabPath)) {
      ctx.Error("prefab path must be relative to content/: " + prefabPath);
      object = Json{{"name", ctx.objectPath}};
      return;
    }
    if (!ReadJsonFile(world_.ContentRoot() / prefabPath, prefab, error) || !prefab.is_object()) {
      ctx.Error("prefab " + prefabPath + ": " + (error.empty() ? "a prefab file holds one object" : error));
      object = Json{{"name", ctx.objectPath}};
      return;
    }
    // The prefab's own instances are expanded before the overrides, so that a path such as
    // "Room/Door" can lead into a nested prefab.
    ExpandObject(prefab, prefabPath, depth + 1);
    // The instance's keys replace the prefab's. Overrides follow, so one with the key "" wins over
    // the same field written on the instance.
    for (const char* key : {"name", "tag", "layer", "active", "position", "rotation", "scale"})
      if (instance.contains(key)) prefab[key] = std::move(instance[key]);
    if (instance.contains("overrides")) ApplyOverrides(prefab, instance["overrides"], file);
    // Appended after the overrides, which therefore cannot reach these components and children.
    for (const char* key : {"components", "children"})
      if (instance.contains(key) && instance[key].is_array()) {
        if (!prefab.contains(key)) prefab[key] = Json::array();
        for (auto& e : instance[key]) {
          if (std::string(key) == "children") ExpandObject(e, file, depth + 1);
          prefab[key].push_back(std::move(e));
        }
      }
    // BuildObject reads this mark to report faults under the prefab's path and to set fileRoot. It
    // is written last, so when a prefab's root is itself an instance, the outer file's path
    // replaces the inner one.
    prefab["$file"] = prefabPath;
    object = std::move(prefab);
    return;
  }
  if (object.contains("children") && object["children"].is_array())
    for (auto& ch : object["children"]) ExpandObject(ch, file, depth);
}

// Needs an object with a "prefab" key, which BuildEntry has checked. Merges in the same order as
// ExpandObject, but children added by the instance are left out along with the prefab's own.
void SceneBuild::ExpandShell(Json& object, const std::string& file) {
  LoadContext ctx;
  ctx.world = &world_;
  ctx.file = file;
  ctx.objectPath = StringOr(object, "name", "(prefab)");
  ctx.errors = &errors_;
  const std::string prefabPath = object["prefab"].is_string() ? object["prefab"].get<std::string>() : "";
  Json prefab;
  std::string error;
  if (!IsContentPath(prefabPath) || !ReadJson(world_.ContentRoot() / prefabPath, prefab, error, true) ||
      !prefab.is_object() || prefab.contains("prefab")) {
    ExpandObject(object, file, 0);  // reported, or a prefab of a prefab: built whole
    return;
  }
  for (const char* key : {"name", "tag", "layer", "active", "position", "rotation", "scale"})
    if (object.contains(key)) prefab[key] = std::move(object[key]);
  if (object.contains("overrides") && object["overrides"].is_object()) {
    Json own = Json::object();  // the root's own; the objects below it are not built
    // The keys "" and ":Button" aim at the root and are kept. "Door:Button" is dropped, or
    // ApplyOverrides would report it, the children having been skipped while reading.
    for (auto it = object["overrides"].begin(); it != object["overrides"].end(); ++it)
      if (it.key().empty() || it.key()[0] == ':') own[it.key()] = std::move(it.value());
    ApplyOverrides(prefab, own, file);
  } else if (object.contains("overrides")) {
    ApplyOverrides(prefab, object["overrides"], file);
  }
  if (object.contains("components") && object["components"].is_array()) {
    if (!prefab.contains("components")) prefab["components"] = Json::array();
    for (auto& c : object["components"]) prefab["components"].push_back(std::move(c));
  }
  // Comes last, so that references brought in by overrides and by the instance's own components
  // are cleared too.
  if (prefab.contains("components")) DropInnerReferences(prefab["components"]);
  prefab["$file"] = prefabPath;
  object = std::move(prefab);
}

// The part after a key's last colon is a component type: "Canvas/Start:Button" means the Button at
// "Canvas/Start", ":Button" one on the root, and "Canvas/Start" alone sets fields of the object.
// Fields are replaced whole, so an overriding array takes the place of the entire old one.
void SceneBuild::ApplyOverrides(Json& root, const Json& overrides, const std::string& file) {
  LoadContext ctx;
  ctx.world = &world_;
  ctx.file = file;
  ctx.objectPath = StringOr(root, "name", "");
  ctx.errors = &errors_;
  if (!overrides.is_object()) {
    ctx.Error("\"overrides\" is an object of \"Path:Type\" keys");
    return;
  }
  for (auto it = overrides.begin(); it != overrides.end(); ++it) {
    std::string key = it.key();
    std::string type;
    const size_t colon = key.rfind(':');
    if (colon != std::string::npos) {
      type = key.substr(colon + 1);
      key = key.substr(0, colon);
    }
    Json* target = FindObjectJson(root, key);
    if (!target) {
      ctx.Error("override names no object of the prefab: " + it.key());
      continue;
    }
    if (!it.value().is_object()) {
      ctx.Error("override " + it.key() + " must be an object");
      continue;
    }
    if (type.empty()) {
      for (auto f = it.value().begin(); f != it.value().end(); ++f) (*target)[f.key()] = f.value();
      continue;
    }
    // The first component of the type is taken; a second one on the same object cannot be reached.
    Json* comp = nullptr;
    if (target->contains("components") && (*target)["components"].is_array())
      for (auto& c : (*target)["components"])
        if (c.is_object() && StringOr(c, "type", "") == type) {
          comp = &c;
          break;
        }
    if (!comp) {
      ctx.Error("override names no component " + type + " at " + key);
      continue;
    }
    for (auto f = it.value().begin(); f != it.value().end(); ++f) (*comp)[f.key()] = f.value();
  }
}

void SceneBuild::Build() {
  if (!parsed_) Parse();
  LoadContext ctx;
  ctx.world = &world_;
  ctx.file = fileLabel_;
  ctx.scene = &target_;
  ctx.deferred = &deferred_;
  ctx.errors = &errors_;
  ctx.loadTemplate = [this](const std::string& p) { return world_.LoadTemplate(p); };
  for (const auto& o : doc_["objects"]) BuildEntry(o, nullptr, ctx, false);
  // References last: they may point at anything in the scene.
  auto fixups = std::move(deferred_);
  // The steps run from the local list, so one that adds to deferred_ cannot disturb the loop.
  deferred_.clear();
  for (auto& f : fixups) f();
}

// Below an expanded instance, expanded stays true and prefabs are not looked for again. In the
// scene's own text it stays false, so each instance is expanded only when its turn comes.
void SceneBuild::BuildEntry(const Json& object, GameObject* parent, const LoadContext& ctx, bool expanded) {
  if (!expanded && object.is_object() && object.contains("prefab")) {
    // Expanded here and dropped once built: one prefab's text at a time.
    const Json whole = ExpandChecked(object, ctx.file, parent ? parent->Path() : "");
    BuildChecked(whole, parent, ctx, true);
    return;
  }
  BuildChecked(object, parent, ctx, expanded);
}

// ctx comes by value: the file, fileRoot and objectPath set here reach the object's children but
// not its siblings.
void SceneBuild::BuildObject(const Json& j, GameObject* parent, LoadContext ctx, bool expanded) {
  if (!j.is_object()) {
    ctx.Error("an object entry must be a JSON object");
    return;
  }
  const std::string name = StringOr(j, "name", "GameObject");
  GameObject& go = world_.CreateIn(target_, name, parent);
  ctx.objectPath = go.Path();
  ctx.field.clear();
  if (j.contains("name") && !j["name"].is_string()) ctx.Error("name must be a string");
  if (j.contains("$file")) {
    if (j["$file"].is_string()) {
      ctx.file = j["$file"].get<std::string>();
      ctx.fileRoot = &go;
    } else {
      ctx.Error("\"$file\" must be a string");
    }
  }
  for (auto it = j.begin(); it != j.end(); ++it)
    if (!KnownObjectKey(it.key())) ctx.Error("unknown object key \"" + it.key() + "\"");
  if (j.contains("tag")) {
    if (j["tag"].is_string()) go.SetTag(j["tag"].get<std::string>());
    else ctx.Error("tag must be a string");
  }
  if (j.contains("layer")) FieldCodec<int>::Read(j["layer"], go.layer_, ctx);
  if (j.contains("active")) {
    bool active = true;
    FieldCodec<bool>::Read(j["active"], active, ctx);
    go.activeSelf_ = active;
  }
  if (j.contains("position")) {
    glm::vec3 p = go.transform().LocalPosition();
    ctx.field = "position";
    FieldCodec<glm::vec3>::Read(j["position"], p, ctx);
    go.transform().SetLocalPosition(p);
  }
  if (j.contains("rotation")) {
    glm::quat q = go.transform().LocalRotation();
    ctx.field = "rotation";
    FieldCodec<glm::quat>::Read(j["rotation"], q, ctx);
    go.transform().SetLocalRotation(q);
  }
  if (j.contains("scale")) {
    glm::vec3 s = go.transform().LocalScale();
    ctx.field = "scale";
    FieldCodec<glm::vec3>::Read(j["scale"], s, ctx);
    go.transform().SetLocalScale(s);
  }
  ctx.field.clear();
  if (j.contains("components")) {
    if (!j["components"].is_array()) ctx.Error("\"components\" must be an array");
    else
      for (const auto& cj : j["components"]) {
        if (!cj.is_object() || !cj.contains("type") || !cj["type"].is_string()) {
          ctx.Error("a component needs a \"type\"");
          continue;
        }
        const std::string type = cj["type"].get<std::string>();
        const TypeInfo* info = TypeRegistry::Get().Find(type);
        if (!info || !info->add) {
          ctx.Error("unknown component type " + type);
          continue;
        }
        Component& c = info->add(go);
        // A copy without "type" and "enabled", which are handled here, so ReadComponentFields gets
        // only the remaining keys.
        Json fields = cj;
        fields.erase("type");
        if (fields.contains("enabled")) {
          if (fields["enabled"].is_boolean()) c.SetEnabled(fields["enabled"].get<bool>());
          else ctx.Error("enabled must be true or false");
          fields.erase("enabled");
        }
        ReadComponentFields(*info, info->toOwner(&c), fields, ctx);
      }
  }
  if (j.contains("children")) {
    if (!j["children"].is_array()) ctx.Error("\"children\" must be an array");
    else
      for (const auto& ch : j["children"]) BuildEntry(ch, &go, ctx, expanded);
  }
}

// Wraps the path in a document holding one prefab instance and builds that into templates_, so
// nested prefabs and overrides go the same way as in a scene.
GameObject* World::LoadTemplate(const std::string& contentPath) {
  auto it = templateCache_.find(contentPath);
  if (it != templateCache_.end()) {
    if (Object::Resolve(it->second->Id()) == it->second) return it->second;
    templateCache_.erase(it);
  }
  if (!IsContentPath(contentPath)) {
    ReportAuthoringError("Scene authoring error: prefab path must be relative to content/: " + contentPath);
    return nullptr;
  }
  // A prefab file is one object; build it as a one-object scene into the template store.
  Json prefab;
  std::string error;
  // The text is not used below, as Build reads the file again. Without this check ExpandObject
  // would put a bare named object in place of an unreadable prefab, and that would be cached as
  // the template.
  if (!SceneBuild::ReadJsonFile(contentRoot_ / contentPath, prefab, error)) {
    ReportAuthoringError("Scene authoring error in " + contentPath + ": " + error);
    return nullptr;
  }
  const std::filesystem::path tmp = contentRoot_ / contentPath;
  SceneBuild build(*this, templates_, tmp);
  Json doc = Json{{"objects", Json::array({Json{{"prefab", contentPath}}})}};
  build.SetDocument(std::move(doc));
  const size_t before = templates_.roots_.size();
  build.Build();
  if (templates_.roots_.size() == before) return nullptr;
  GameObject* root = templates_.roots_.back().get();
  templateCache_[contentPath] = root;
  return root;
}

// parsed_ must be set here, or Build would call Parse and replace this document with the text of
// file_.
void SceneBuild::SetDocument(Json doc) {
  doc_ = std::move(doc);
  parsed_ = true;
}

int ValidateSceneFile(World& world, const std::filesystem::path& file, const std::function<void(const Scene&)>& inspect) {
  Scene scratch("validate", Scene::Kind::Templates);
  // The world's count runs on over earlier loads, so the result is a difference: 3 before and 5
  // after gives 2.
  const int before = world.AuthoringErrors();
  {
    SceneBuild build(world, scratch, file);
    build.Parse();
    build.Build();
  }
  if (inspect) inspect(scratch);
  world.DiscardScene(scratch);
  return world.AuthoringErrors() - before;
}

}  // namespace engine
