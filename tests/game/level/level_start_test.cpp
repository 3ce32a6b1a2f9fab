// Building a level from the real gameplay scene: the content, the level start and the bus spawn,
// and a level number that has no definition.
#include "engine/vehicle/vehicle_camera.h"
#include "engine/vehicle/vehicle_scene_manager.h"
#include "game/level/level_build_plan.h"
#include "level_test_support.h"

namespace {

using namespace level_test;
using engine::LogLevel;

TEST_F(LevelTest, TheGameplaySceneLoadsWithoutAuthoringErrors) {
  EXPECT_EQ(engine::ValidateSceneFile(world(), world().SceneFile("GamePlay")), 0);
  EXPECT_EQ(log_.Count(LogLevel::Error), 0);
}

// Every level the content defines can be played: a spawn point, two to five objectives with
// instructions and finish points inside the level's own scenery.
TEST_F(LevelTest, EveryDefinedLevelHasARouteOfFinishPoints) {
  auto& c = PlayWhole(1);
  const std::vector<int> defined = {1, 2, 3, 4, 5, 6, 21, 22, 23, 24, 25, 26, 41, 42, 43, 44, 45, 46};
  for (int n = 1; n <= 60; ++n) {
    const bool want = std::find(defined.begin(), defined.end(), n) != defined.end();
    EXPECT_EQ(c.HasLevel(n), want) << "level " << n;
    if (!want) continue;
    const game::Level_Data& l = c.Levels[size_t(n - 1)];
    ASSERT_TRUE(l.LevelObject) << n;
    EXPECT_TRUE(l.playerSpawnPoint && l.playerSpawnPoint->IsChildOf(*l.LevelObject)) << n;
    EXPECT_GE(l.Objectives.size(), 2u) << n;
    EXPECT_LE(l.Objectives.size(), 5u) << n;
    for (const auto& o : l.Objectives) {
      EXPECT_FALSE(o.Instruction.empty()) << n;
      EXPECT_TRUE(o.FinishPoint && o.FinishPoint->IsChildOf(*l.LevelObject)) << n;
    }
    EXPECT_TRUE(!l.GiveReward || !l.RewardLevels.empty()) << n;
  }
}

// A level entry names the definition in its level's prefab; the copy must carry the resolved
// references whether the controller stands before or after the levels in the file.
TEST_F(LevelTest, LevelEntriesGetTheirDefinitionsWhateverTheObjectOrder) {
  auto& c = PlayPatched(2, [](Json& doc) {
    Json& objects = doc["objects"];
    for (size_t i = 0; i < objects.size(); ++i)
      if (objects[i]["name"] == "GameController") {
        Json controllerObject = objects[i];
        objects.erase(i);
        objects.insert(objects.begin(), controllerObject);
        break;
      }
  });
  EXPECT_EQ(log_.Count(LogLevel::Error), 0);
  const game::Level_Data& l = c.Levels[1];
  EXPECT_EQ(l.LevelObject.Get(), At("Levels/City_02"));
  EXPECT_EQ(l.playerSpawnPoint.Get(), At("Levels/City_02/SpawnPoint"));
  ASSERT_EQ(l.Objectives.size(), 3u);
  EXPECT_EQ(l.Objectives[2].FinishPoint.Get(), At("Levels/City_02/Route/Stops/Stop_3"));
  EXPECT_EQ(c.LevelTime, 240);
}

TEST_F(LevelTest, ALevelEntryThatNamesNoDefinitionIsAnAuthoringError) {
  const int before = world().AuthoringErrors();
  auto& c = PlayPatched(1, [](Json& doc) {
    ControllerJson(doc)["Levels"][1] = "@Levels/City_02/SpawnPoint";
    ControllerJson(doc)["Levels"][2] = "@Levels/Nowhere:LevelDefinition";
    ControllerJson(doc)["Levels"][3] = 4;
  });
  EXPECT_EQ(world().AuthoringErrors() - before, 3);
  EXPECT_TRUE(log_.Contains(LogLevel::Error, "no LevelDefinition at @Levels/City_02/SpawnPoint"));
  EXPECT_TRUE(log_.Contains(LogLevel::Error, "broken reference @Levels/Nowhere:LevelDefinition"));
  EXPECT_FALSE(c.HasLevel(2));
  EXPECT_TRUE(c.HasLevel(1));
}

TEST_F(LevelTest, AFourMinuteLevelStartsAt240SecondsWithItsFirstObjectiveArmed) {
  auto& c = Play(2);
  // The creation step is done before any frame: level built, first stop armed, clock set.
  EXPECT_EQ(c.LevelTime, 240);
  EXPECT_EQ(gm().Objectives, 3);
  EXPECT_FALSE(gm().GameStatus.has_value());
  EXPECT_EQ(c.finishCount(), 1);
  EXPECT_TRUE(Active("Levels/City_02/Route/Stops/Stop_1"));
  EXPECT_FALSE(Active("Levels/City_02/Route/Stops/Stop_2"));
  EXPECT_FALSE(Active("Levels/City_02/Route/Stops/Stop_3"));
  EXPECT_EQ(TextAt("Canvas/InstructionPanel/InstructionText"), "Pick up the shoppers at the Station Road stop.");
  EXPECT_EQ(TextAt("Canvas/LevelBadge/CurrentLevel_Text"), "Level 2");
  EXPECT_TRUE(Active("Canvas/Timer"));
  EXPECT_TRUE(Active("Canvas/FadeImage"));
  for (const char* panel : {"LevelComplete", "FinalComplete", "LevelFailed", "GameExit", "LoadingScreen", "PauseMenu",
                            "HelpScreen"})
    EXPECT_FALSE(Active(std::string("Canvas/") + panel)) << panel;
  // The effects player sits under "SFXController".
  engine::GameObject* fx = c.fxAudioSource();
  ASSERT_NE(fx, nullptr);
  EXPECT_EQ(fx->Path(), "SFXController/FX_AudioSource");
  ASSERT_NE(fx->GetComponent<engine::AudioSource>(), nullptr);
  EXPECT_EQ(fx->GetComponent<engine::AudioSource>()->priority, 128);
  // Items stand at their spawn points.
  EXPECT_EQ(At("Levels/City_02/Props/Cone_1")->transform().Position(),
            At("Levels/City_02/ItemPoints/Cone_1")->transform().Position());
  EXPECT_TRUE(HasEvent("startlevel_2_gameplaylevel"));

  Frames(1);
  EXPECT_EQ(c.LevelTime, 239);  // the first tick comes at once
  EXPECT_EQ(TextAt("Canvas/Timer/Timer_txt"), "03:59");
}

TEST_F(LevelTest, TheChosenBusIsSpawnedAtTheSpawnPointAndHandedOn) {
  struct Case {
    int player;
    const char* bus;
  };
  for (const Case& k : {Case{0, "CityBus"}, Case{1, "CoachBus"}, Case{2, "DoubleDecker"}, Case{3, "OffroadBus"}}) {
    Play(5, k.player);
    Frames(1);
    auto* gpm = game::GamePlayManager::gameplaymanager.Get();
    ASSERT_NE(gpm, nullptr);
    engine::VehicleController* bus = gpm->CurrentPlayerBus.Get();
    ASSERT_NE(bus, nullptr) << k.bus;
    EXPECT_EQ(bus->gameObject().name(), k.bus);
    EXPECT_EQ(engine::VehicleSceneManager::Of(world()).activePlayerVehicle(), bus) << "the package knows it too";
    const engine::Transform& spawn = At("Levels/City_05/SpawnPoint")->transform();
    EXPECT_EQ(bus->transform().Position(), spawn.Position());
    auto* map = At("Canvas/MiniMapFrame/Map")->GetComponent<engine::MiniMap>();
    EXPECT_EQ(map->target.Get(), &bus->gameObject());
    // The driving camera takes this bus's own cockpit and wheel views: the driver's eye inside
    // the body, behind the windscreen, above the dashboard.
    auto* camera = world().FindObjectOfType<engine::VehicleCamera>();
    ASSERT_NE(camera, nullptr);
    EXPECT_EQ(camera->target.Get(), &bus->gameObject());
    const engine::GameObject* body = bus->gameObject().FindChild("Body");
    const engine::GameObject* eye = bus->gameObject().FindChild("Views")->FindChild("CockpitCam_Pos");
    const engine::GameObject* wheel = bus->gameObject().FindChild("Views")->FindChild("WheelCam_Pos");
    ASSERT_TRUE(body && eye && wheel) << k.bus;
    // Taken through the spawned bus's world pose: equal to a float's rounding.
    EXPECT_LT(glm::distance(camera->firstPersonOffset, eye->transform().LocalPosition()), 1e-4f) << k.bus;
    EXPECT_LT(glm::distance(camera->wheelOffset, wheel->transform().LocalPosition()), 1e-4f) << k.bus;
    const glm::vec3 centre = body->transform().LocalPosition(), half = body->transform().LocalScale() * 0.5f;
    const glm::vec3 e = camera->firstPersonOffset;
    EXPECT_LT(std::abs(e.x - centre.x), half.x) << k.bus;
    EXPECT_GT(e.y, centre.y - half.y + 1.2f) << k.bus << ": a seated driver's eye";
    EXPECT_LT(e.y, centre.y + half.y) << k.bus;
    EXPECT_GT(e.z, centre.z + half.z - 2.5f) << k.bus << ": at the front";
    EXPECT_LT(e.z, centre.z + half.z) << k.bus << ": behind the windscreen";
    EXPECT_GT(camera->wheelOffset.x, centre.x + half.x) << k.bus << ": the wheel view is outside the body";
  }
}

// Only the chosen level's scenery is kept; every other level's root is gone after the frame.
TEST_F(LevelTest, OnlyTheChosenLevelsSceneryIsKept) {
  const std::vector<std::string> roots = {"City_01", "City_02", "City_03", "City_04", "City_05", "City_06",
                                          "HighWay_01", "OffRoad_01"};
  const std::vector<std::pair<int, std::string>> cases = {{3, "City_03"}, {21, "HighWay_01"}, {41, "OffRoad_01"}};
  for (const auto& [level, kept] : cases) {
    Play(level);
    Frames(1);
    for (const auto& r : roots) EXPECT_EQ(Active("Levels/" + r), r == kept) << level << " " << r;
    EXPECT_EQ(At("Levels")->childCount(), 1u) << level;
  }
}

TEST_F(LevelTest, AnUntimedLevelHidesTheClockAndNeverCountsDown) {
  auto& c = Play(1);
  EXPECT_FALSE(c.timerEnabled());
  EXPECT_FALSE(Active("Canvas/Timer"));
  EXPECT_FALSE(c.IsInvoking("GameTimer"));
  RunFor(5);
  EXPECT_EQ(c.LevelTime, 300);  // its limit, for the reward bands
}

TEST_F(LevelTest, ObjectivesArmOneFinishPointAtATime) {
  auto& c = Play(4);
  const std::string stops = "Levels/City_04/Route/Stops/Stop_";
  const std::vector<std::string> instructions = {
      "Pick up the pupils at the School stop.", "Stop at the Park for the picnic.",
      "Fill up at the fuel stop on Harbour Lane.", "Drop the pupils at the Museum."};
  Frames(1);
  for (int done = 0; done < 4; ++done) {
    for (int s = 1; s <= 4; ++s) EXPECT_EQ(Active(stops + std::to_string(s)), s == done + 1) << done << " " << s;
    EXPECT_EQ(c.finishCount(), done + 1);
    EXPECT_EQ(TextAt("Canvas/InstructionPanel/InstructionText"), instructions[size_t(done)]);
    gm().TaskComplete();
  }
  for (int s = 1; s <= 4; ++s) EXPECT_FALSE(Active(stops + std::to_string(s))) << s;
  EXPECT_EQ(gm().Objectives, 0);
}

// A number with nothing built for it must neither crash nor leave the player in a broken level.
TEST_F(LevelTest, ALevelWithoutDefinitionReturnsToTheMainMenu) {
  for (int level : {0, 7, 27, 47, 99}) {
    log_.Clear();
    Play(level);
    EXPECT_TRUE(log_.Contains(LogLevel::Error, "Level " + std::to_string(level) +
                                                   " has no definition in the inspector, returning to the main menu !"))
        << level;
    EXPECT_FALSE(HasEvent("startlevel_" + std::to_string(level) + "_gameplaylevel")) << level;
    // Reports and buttons reaching it before the menu loads find nothing to act on.
    gm().TaskComplete();
    gm().GameLoose(0);
    controller().ShowInstruction();
    controller().NextLevel();
    Frames(1);
    EXPECT_EQ(world().ActiveSceneName(), "MainMenu") << level;
    EXPECT_EQ(gm().Objectives, 0);
  }
}

TEST_F(LevelTest, AuthoringFaultsAreLoggedAndTheLevelStillStarts) {
  Json record = LevelRecord("city_02");
  record["Objectives"][2]["Instruction"] = "";
  record["GiveReward"] = true;
  record["RewardLevels"] = Json::array();
  PlayPatched(2, [&](Json& doc) { OverrideLevel(doc, "City_02", record); });
  EXPECT_TRUE(log_.Contains(LogLevel::Warning,
                            "Please write insctruction for Level->2 Objective->3 in the inspector !"));
  EXPECT_TRUE(log_.Contains(LogLevel::Error, "No Rewards have been defined in the inspector !"));
  EXPECT_TRUE(Active("Levels/City_02/Route/Stops/Stop_1"));
  CompleteObjectives();
  EXPECT_TRUE(log_.Contains(LogLevel::Error, "No rewards have been defined in the inspector !"));
  RunFor(2.1);
  EXPECT_TRUE(Active("Canvas/LevelComplete"));
}

TEST_F(LevelTest, ALevelWithoutObjectivesSaysSo) {
  Json record = LevelRecord("city_04");
  record["Objectives"] = Json::array();
  auto& c = PlayPatched(4, [&](Json& doc) { OverrideLevel(doc, "City_04", record); });
  EXPECT_TRUE(log_.Contains(LogLevel::Error, "No Objectives have been defined in the inspector !"));
  EXPECT_EQ(c.finishCount(), 0);
  EXPECT_EQ(TextAt("Canvas/InstructionPanel/InstructionText"), "");
  log_.Clear();
  gm().TaskComplete();  // a stop of the scenery reports anyway: with nothing open, that is the win
  EXPECT_TRUE(log_.Contains(LogLevel::Warning, "No Objectives have been defined in the inspector !"));
}

// A load builds the played level whole and every other level as its root and definition alone:
// the controller still knows every level (the next-level button needs that) and destroys the
// other roots, but none of their scenery is ever made.
TEST_F(LevelTest, OnlyThePlayedLevelIsBuiltTheOthersKeepTheirDefinitions) {
  auto& c = Play(2);
  EXPECT_EQ(log_.Count(LogLevel::Error), 0);
  ASSERT_NE(At("Levels/City_02/Route/Stops/Stop_3"), nullptr);
  EXPECT_EQ(c.Levels[1].Objectives[2].FinishPoint.Get(), At("Levels/City_02/Route/Stops/Stop_3"));
  for (int other : {1, 3, 21, 46}) {
    SCOPED_TRACE(other);
    const game::Level_Data& l = c.Levels[size_t(other - 1)];
    ASSERT_TRUE(l.LevelObject);
    EXPECT_TRUE(l.LevelObject->children().empty()) << "no scenery, route or walkers";
    EXPECT_FALSE(l.LevelObject->activeSelf());
    EXPECT_TRUE(c.HasLevel(other));
    ASSERT_GE(l.Objectives.size(), 2u);
    EXPECT_FALSE(l.Objectives[0].Instruction.empty());
    EXPECT_FALSE(l.Objectives[0].FinishPoint) << "it stood in the scenery that was not built";
  }
  Frames(1);
  EXPECT_EQ(At("Levels/City_03"), nullptr) << "destroyed with the level start";

  // A level that something else in the scene reaches into is built whole.
  Json doc = ReadJson(world().SceneFile("GamePlay"));
  auto shells = game::LevelsNotPlayed(doc, 2);
  EXPECT_EQ(shells.size(), 17u);
  EXPECT_EQ(std::count(shells.begin(), shells.end(), "Levels/City_02"), 0);
  EXPECT_EQ(std::count(shells.begin(), shells.end(), "Levels/City_03"), 1);
  ControllerJson(doc)["MiniMap"] = "@Levels/City_03/SpawnPoint";
  shells = game::LevelsNotPlayed(doc, 2);
  EXPECT_EQ(shells.size(), 16u);
  EXPECT_EQ(std::count(shells.begin(), shells.end(), "Levels/City_03"), 0);
}

}  // namespace
