// Content that the scene build reports as broken still plays: each reference the level
// controller follows, removed or pointed at an object without what it needs, is logged as an
// authoring error and that part of the level is off; the level starts, runs and ends.
#include "game/level/level_build_plan.h"
#include "level_test_support.h"

namespace {

using namespace level_test;
using engine::LogLevel;

// The object at `path` ("Canvas/MiniMapFrame/Map") in a scene document.
Json& ObjectAt(Json& doc, const std::string& path) {
  Json* list = &doc["objects"];
  Json* found = nullptr;
  size_t start = 0;
  while (start <= path.size()) {
    size_t slash = path.find('/', start);
    if (slash == std::string::npos) slash = path.size();
    const std::string name = path.substr(start, slash - start);
    found = nullptr;
    for (auto& o : *list)
      if (o["name"] == name) found = &o;
    if (!found) throw std::runtime_error("no " + path + " in the scene document");
    start = slash + 1;
    if (start <= path.size()) list = &(*found)["children"];
  }
  return *found;
}

std::string Errors(const engine::LogCapture& log) {
  std::string all;
  for (const auto& e : log.Entries())
    if (e.level == LogLevel::Error) all += e.message + "\n";
  return all;
}

struct Fault {
  const char* name;
  std::function<void(Json&)> patch;
};

// Each one a reference the level start, the clock or the outcome follows.
const Fault kFaults[] = {
    {"the minimap without its components", [](Json& d) { ObjectAt(d, "Canvas/MiniMapFrame/Map").erase("components"); }},
    {"no minimap", [](Json& d) { ControllerJson(d).erase("MiniMap"); }},
    {"no fade image", [](Json& d) { ControllerJson(d)["FadeImage"] = nullptr; }},
    {"no completion panel", [](Json& d) { ControllerJson(d)["Game_Elements"].erase("LevelComplete"); }},
    {"no panels or labels at all", [](Json& d) { ControllerJson(d)["Game_Elements"] = Json::object(); }},
    {"no sounds", [](Json& d) { ControllerJson(d)["SFX_Elements"] = Json::object(); }},
    {"no SFXController", [](Json& d) {
       auto& objects = d["objects"];
       for (size_t i = 0; i < objects.size(); ++i)
         if (objects[i]["name"] == "SFXController") objects.erase(i);
       ControllerJson(d)["SFX_Elements"] = Json::object();
     }},
    {"a clock of 99,999,999 minutes", [](Json& d) {
       Json record = LevelRecord("city_02");
       record["isTimeBased"] = true;
       record["Minutes"] = 99999999;
       OverrideLevel(d, "City_02", record);
     }},
    {"a bus template without its vehicle", [](Json& d) {
       ControllerJson(d)["allPlayers"][1] = "@Canvas/FadeImage";
     }},
};

TEST_F(LevelTest, ABrokenReferenceOfTheLevelIsReportedAndTheLevelStillPlaysToItsEnd) {
  for (const auto& fault : kFaults) {
    SCOPED_TRACE(fault.name);
    log_.Clear();
    const int before = world().AuthoringErrors();
    PlayPatched(2, fault.patch);
    RunFor(3);
    const int coins = save().Coins;
    EXPECT_GT(world().AuthoringErrors(), before) << "reported as an authoring error";
    EXPECT_EQ(controller().finishCount(), 1) << "the first objective is armed";
    CompleteObjectives();
    RunFor(3);
    EXPECT_EQ(save().Coins, coins + 600) << "the win is paid";
    for (const char* thrown : {"reference not set", "NullReferenceError", "threw"})
      EXPECT_FALSE(log_.Contains(LogLevel::Error, thrown)) << Errors(log_);
  }
}

// A "type" that is not a string is the scene build's authoring error; the build planner skips it.
TEST_F(LevelTest, AComponentTypeThatIsNotAStringIsAnAuthoringErrorNotAJsonError) {
  Json doc = ReadJson(world().SceneFile("GamePlay"));
  ObjectAt(doc, "Canvas/FadeImage")["components"].push_back(Json{{"type", 5}});
  doc["objects"].insert(doc["objects"].begin(), Json{{"name", "Odd"}, {"components", {{{"type", {1, 2}}}}}});
  EXPECT_NO_THROW(EXPECT_EQ(game::LevelsNotPlayed(doc, 2).size(), 17u));
  const int before = world().AuthoringErrors();
  PlayPatched(2, [](Json& d) {
    ObjectAt(d, "Canvas/FadeImage")["components"].push_back(Json{{"type", 5}});
    d["objects"].insert(d["objects"].begin(), Json{{"name", "Odd"}, {"components", {{{"type", {1, 2}}}}}});
  });
  EXPECT_EQ(world().AuthoringErrors() - before, 2) << Errors(log_);
  EXPECT_TRUE(log_.Contains(LogLevel::Error, "a component needs a \"type\"")) << Errors(log_);
  EXPECT_FALSE(log_.Contains(LogLevel::Error, "type_error")) << Errors(log_);
  EXPECT_FALSE(log_.Contains(LogLevel::Error, "build planner")) << Errors(log_);
}

}  // namespace
