// Scene and prefab files: JSON under content/, read into objects and components as data.
//
// A scene file:   {"objects": [ <object>, ... ]}
// An object:      {"name": "Canvas", "tag": "Untagged", "layer": 0, "active": true,
//                  "position": [x, y, z], "rotation": [x, y, z] (degrees), "scale": [x, y, z],
//                  "components": [{"type": "Button", "enabled": true, <declared fields>}],
//                  "children": [ <object>, ... ]}
// A prefab instance, wherever an object may stand:
//                 {"prefab": "prefabs/level_1.json", "name": ..., "active": ..., "position": ...,
//                  "overrides": {"Child/Path:Type": {<fields>}, "Child/Path": {"active": false}},
//                  "components": [...], "children": [...]}     (added to the prefab's root)
//   A prefab file holds one object. Overrides are merged into the prefab's text before it is built.
//   Each instance is expanded when the build reaches it and its text dropped once it is built, so
//   a scene of many large prefabs never holds more than one of them as text.
// References: "@A/B" (an object by scene path, inactive ones too), "@A/B:Type" (a component),
//   "@./A" (from the root of the prefab the field stands in), {"prefab": "prefabs/x.json"} (a
//   template to copy). Listeners: [{"target": "@Menu:ZRK_MainMenu", "method": "GiveCoins", "arg": 500}];
//   a method that takes an object gets it by path: "arg": "@Canvas/NoCoins".
// A type's run-time fields (an animator's parameters) are set like declared ones, after them.
// Every fault (unknown type or field, wrong value, broken reference) is logged with the file and
// the object path, and the rest still loads.
#pragma once

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "engine/core/reflection.h"

namespace engine {

class SceneBuild {
 public:
  SceneBuild(World& world, Scene& target, std::filesystem::path file);
  void Parse();  // read and expand prefabs
  void Build();  // make the objects (asleep) and resolve references
  void SetDocument(Json doc);  // instead of Parse: a document made in code
  int Errors() const { return errors_; }

  // The scene's own text as read (its prefab instances not expanded); empty before Parse.
  const Json& Document() const { return doc_; }
  // The prefab instance at scene path `objectPath` ("Levels/City_02") is built as its root alone:
  // the root's name, transform and components, none of the prefab's objects below it. References
  // from the root into the prefab ("@./X") read as unset. For content that the scene only needs
  // to know of (another level's definition), not to play. Call before Build.
  void BuildAsShell(std::string objectPath) { shells_.push_back(std::move(objectPath)); }

  // Used for prefab templates too: reads one file relative to the content root.
  static bool ReadJsonFile(const std::filesystem::path& path, Json& out, std::string& error);

 private:
  // An object of the scene's own text: its prefab instances expanded (into a fresh value) at
  // `path`, the scene path of its parent ("" at the top).
  Json ExpandChecked(const Json& object, const std::string& file, const std::string& parentPath);
  void ExpandObject(Json& object, const std::string& file, int depth);
  void ExpandShell(Json& object, const std::string& file);
  // Builds one object of the scene's own text (`expanded` false) or of an expanded prefab.
  void BuildEntry(const Json& object, GameObject* parent, const LoadContext& ctx, bool expanded);
  void BuildChecked(const Json& object, GameObject* parent, LoadContext ctx, bool expanded);
  void BuildObject(const Json& object, GameObject* parent, LoadContext ctx, bool expanded);
  void ApplyOverrides(Json& prefabRoot, const Json& overrides, const std::string& file);

  World& world_;
  Scene& target_;
  std::filesystem::path file_;
  std::string fileLabel_;
  Json doc_;
  bool parsed_ = false;
  int errors_ = 0;
  std::vector<std::function<void()>> deferred_;
  std::vector<std::string> shells_;
};

// Builds a scene file without waking anything; returns the number of authoring errors. `inspect`,
// if given, sees the built scene before it is discarded (for checks of content that loads but
// plays badly, which warn instead of failing).
int ValidateSceneFile(World& world, const std::filesystem::path& file,
                      const std::function<void(const Scene&)>& inspect = {});

}  // namespace engine
