// The other levels' scenery is destroyed as the level starts (ActivateLevel): never building it
// keeps the load's memory and time to one level's. Their definitions stay, so `Levels` reads the
// same, and their roots are there to be switched off and destroyed.
#include "game/level/level_build_plan.h"

#include <algorithm>

#include "engine/core/scene_file.h"
#include "game/core/session.h"

namespace game {
namespace {

// The ZRK_GameController component of the scene's own objects (not inside prefabs), or null.
const engine::Json* FindController(const engine::Json& object) {
  if (!object.is_object()) return nullptr;
  if (auto it = object.find("components"); it != object.end() && it->is_array())
    for (const auto& c : *it)
      // A "type" that is not a string is the scene build's authoring error to report, not ours.
      if (c.is_object())
        if (auto type = c.find("type"); type != c.end() && type->is_string() && *type == "ZRK_GameController")
          return &c;
  if (auto it = object.find("children"); it != object.end() && it->is_array())
    for (const auto& ch : *it)
      if (const engine::Json* found = FindController(ch)) return found;
  return nullptr;
}

// "@Levels/City_02:LevelDefinition" -> "Levels/City_02"; "" for anything else.
std::string LevelPath(const engine::Json& entry) {
  if (!entry.is_string()) return "";
  const std::string& s = entry.get_ref<const std::string&>();
  if (s.size() < 2 || s[0] != '@' || s.starts_with("@./")) return "";
  const size_t colon = s.find(':');
  if (colon != std::string::npos && s.compare(colon + 1, std::string::npos, "LevelDefinition") != 0) return "";
  return s.substr(1, colon == std::string::npos ? std::string::npos : colon - 1);
}

void CollectReferences(const engine::Json& v, std::vector<std::string>& out) {
  if (v.is_string()) {
    const std::string& s = v.get_ref<const std::string&>();
    if (s.size() > 1 && s[0] == '@' && !s.starts_with("@./")) out.push_back(s.substr(1));
  } else if (v.is_structured()) {
    for (const auto& e : v) CollectReferences(e, out);
  }
}

}  // namespace

std::vector<std::string> LevelsNotPlayed(const engine::Json& scene, int currentLevel) {
  std::vector<std::string> shells;
  if (!scene.is_object() || !scene.contains("objects") || !scene["objects"].is_array()) return shells;
  const engine::Json* controller = nullptr;
  for (const auto& o : scene["objects"])
    if ((controller = FindController(o))) break;
  if (!controller || !controller->contains("Levels") || !(*controller)["Levels"].is_array()) return shells;
  const engine::Json& levels = (*controller)["Levels"];
  std::string played;
  if (currentLevel >= 1 && size_t(currentLevel) <= levels.size()) played = LevelPath(levels[size_t(currentLevel - 1)]);
  std::vector<std::string> references;
  CollectReferences(scene, references);
  for (const auto& entry : levels) {
    const std::string path = LevelPath(entry);
    if (path.empty() || path == played || std::find(shells.begin(), shells.end(), path) != shells.end()) continue;
    // Something else in the scene needs an object inside this level: build it whole.
    const bool reachedInto = std::any_of(references.begin(), references.end(), [&](const std::string& r) {
      return r.size() > path.size() && r.starts_with(path) && (r[path.size()] == '/');
    });
    if (!reachedInto) shells.push_back(path);
  }
  return shells;
}

void PlanLevelBuild(std::string_view, engine::SceneBuild& build) {
  for (auto& path : LevelsNotPlayed(build.Document(), CurrentSession().level))
    build.BuildAsShell(std::move(path));
}

}  // namespace game
