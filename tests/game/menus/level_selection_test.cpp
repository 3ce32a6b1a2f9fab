// The level selection through its real scene: grids from saved progress, modes, the load.
#include "game/core/helper.h"
#include "game/menus/menu_common.h"
#include "game/menus/zrk_level_selection.h"
#include "tests/game/menus/menus_test_support.h"

namespace menus_test {
namespace {

// The trailing slash lets a button's name be appended directly, as in kCity + "1".
constexpr const char* kCity = "Canvas/CityMode_Levels/City_LevelsPanel/";
constexpr const char* kHighWay = "Canvas/HighWayMode_Levels/HighWay_LevelsPanel/";
constexpr const char* kOffRoad = "Canvas/OffRoadMode_Levels/OffRoad_LevelsPanel/";

// A level button as the scene has them: "Number" and "Status" texts.
Json LevelButton(const std::string& name, int slot) {
  // Slots are 100 apart and the buttons 80 wide, so neighbours do not overlap: slot 0 is at x =
  // -300, slot 3 at x = 0.
  Json b = {{"name", name},
            {"components", Json::array({{{"type", "RectTransform"}, {"anchoredPosition", {-300 + 100 * slot, 0}},
                                         {"sizeDelta", {80, 80}}},
                                        {{"type", "Image"}},
                                        {{"type", "Button"}}})}};
  for (const char* child : {"Number", "Status"})
    b["children"].push_back({{"name", child}, {"components", Json::array({{{"type", "Text"}}})}});
  return b;
}

// Helpers shared by the level selection tests, including the parameterised suites that derive from
// it.
class LevelSelectionTest : public MenusTest {
 protected:
  // Looked up on each call instead of being kept, since a scene load replaces the controller.
  game::ZRK_LevelSelection& ls() { return Controller<game::ZRK_LevelSelection>("LevelSelection"); }
  // Opening takes two clicks: the mode button only selects, and Select_Btn then shows the grid.
  // The mode is 0 for city, 1 for highway and 2 for off-road, and it indexes the array unchecked.
  void Open(int mode) {
    const char* press[] = {"Canvas/ModeSelection_Panel/CityMode_Button", "Canvas/ModeSelection_Panel/HighWayMode_Button",
                           "Canvas/ModeSelection_Panel/OffRoadMode_Button"};
    Click(press[mode]);
    Click("Canvas/ModeSelection_Panel/Select_Btn");
  }
  // The scene with `panel`'s buttons replaced by ones named `names`, in that order.
  void LoadWithButtons(const std::string& panel, const std::vector<std::string>& names,
                       const std::function<void(Json&)>& more = {}) {
    // The JSON is changed before the scene is built from it, so the controller prepares its grid
    // from the substituted buttons as if they had been authored.
    LoadPatched("LevelSelection", [&](Json& doc) {
      Json* p = FindInDoc(doc, panel);
      // A failed ASSERT leaves only this lambda, not the calling test, but the failure is still
      // recorded.
      ASSERT_NE(p, nullptr);
      (*p)["children"] = Json::array();
      // The current child count is passed as the slot, so the buttons are laid out in the order of
      // the names, starting at slot 0.
      for (const auto& n : names) (*p)["children"].push_back(LevelButton(n, int((*p)["children"].size())));
      // Runs last, so further edits see the replaced buttons. The default is an empty function,
      // which tests false and is skipped.
      if (more) more(doc);
    });
    Frames(1);
  }
  std::string Status(const std::string& button) { return TextAt(button + "/Status"); }
  bool Interactable(const std::string& button) { return At(button)->GetComponent<engine::Button>()->interactable; }
  std::string Sprite(const std::string& button) { return At(button)->GetComponent<engine::Image>()->sprite.path; }
};

TEST(LoadPercent, RoundsHalvesToEvenAndClamps) {
  struct Case {
    double progress;
    const char* text;
  } cases[] = {{0.45, "50%"}, {0.5, "56%"}, {0.9, "100%"}, {1.0, "100%"}, {0, "0%"},
               {-0.2, "0%"},  {NAN, "0%"},  {0.3, "33%"},  {0.6, "67%"}};
  for (const Case& c : cases) EXPECT_EQ(game::LoadPercentText(c.progress), c.text) << c.progress;
  // A half goes to the even neighbour, so 12.5 goes down to 12 while 13.5 goes up to 14; rounding
  // halves up would give 13 for the first.
  EXPECT_EQ(game::RoundHalfToEven(12.5), 12);
  EXPECT_EQ(game::RoundHalfToEven(13.5), 14);
  EXPECT_EQ(game::RoundHalfToEven(13.4), 13);
}

// Saved city progress, with the expected look of the grid as one letter per button.
struct GridCase {
  int cityLevel, cleared;
  const char* states;  // per button: A available, L locked, C cleared and playable, c cleared but locked
};

class GridFromProgress : public LevelSelectionTest, public ::testing::WithParamInterface<GridCase> {};

TEST_P(GridFromProgress, ThreePassesGiveTheStatesOfTheSavedProgress) {
  SetProgress([](game::SaveData& s) {
    s.CityLevel = GetParam().cityLevel;
    s.Cleared_CityLevel = GetParam().cleared;
  });
  Load("LevelSelection");
  Frames(1);
  Open(0);
  const std::string states = GetParam().states;
  // The string length doubles as the expected number of buttons and keeps the loop from asking for
  // buttons that do not exist.
  ASSERT_EQ(ls().LevelButtons(0).size(), states.size());
  for (size_t i = 0; i < states.size(); ++i) {
    const std::string b = kCity + std::to_string(i + 1);
    const char s = states[i];
    SCOPED_TRACE(b);
    EXPECT_EQ(TextAt(b + "/Number"), std::to_string(i + 1));
    EXPECT_EQ(Status(b), s == 'A' ? "AVAILABLE" : s == 'L' ? "LOCKED" : "CLEARED");
    // 'C' and 'c' have the same text and sprite; only whether the button can be pressed tells them
    // apart.
    EXPECT_EQ(Interactable(b), s == 'A' || s == 'C');
    EXPECT_EQ(Sprite(b) == "sprites/ui/level_cleared.png", s == 'C' || s == 'c');
  }
}

// With CityLevel 3 and 2 cleared, levels 1 and 2 are cleared, 3 is available and the rest are
// locked. With CityLevel 2 and 4 cleared, levels 3 and 4 show as cleared but cannot be pressed,
// because they lie above the unlocked level. A CityLevel of 20 runs past the six buttons and
// simply opens them.
INSTANTIATE_TEST_SUITE_P(CityProgress, GridFromProgress,
                         ::testing::Values(GridCase{1, 0, "ALLLLL"}, GridCase{3, 2, "CCALLL"},
                                           GridCase{6, 6, "CCCCCC"}, GridCase{2, 4, "CCccLL"},
                                           GridCase{20, 0, "AAAAAA"}));

// With Locked off, PlayableLevels alone decides: levels 1 to 3 are available and 4 is locked. The
// three cleared levels in the save must not show.
TEST_F(LevelSelectionTest, UnlockedContentShowsPlayableLevelsAvailableAndNothingCleared) {
  SetProgress([](game::SaveData& s) { s.Cleared_CityLevel = 3; });
  LoadWithButtons("Canvas/CityMode_Levels/City_LevelsPanel", {"1", "2", "3", "4"}, [](Json& doc) {
    auto& c = ComponentIn(*FindInDoc(doc, "LevelSelection"), "ZRK_LevelSelection");
    c["Locked"] = false;
    c["PlayableLevels"] = 3;
  });
  Open(0);
  EXPECT_EQ(Status(std::string(kCity) + "3"), "AVAILABLE");
  EXPECT_TRUE(Interactable(std::string(kCity) + "3"));
  EXPECT_EQ(Status(std::string(kCity) + "4"), "LOCKED");
  EXPECT_FALSE(Interactable(std::string(kCity) + "4"));
  // LevelButton gives its image no sprite, so an empty path means the cleared sprite was never set
  // on level 1, although the save counts it as cleared.
  EXPECT_TRUE(Sprite(std::string(kCity) + "1").empty());
}

// The scene order is 10, 2, Start, 1. Sorting as text would put "10" before "2", so the expected
// 1, 2, 10 proves a numeric order.
TEST_F(LevelSelectionTest, ButtonsAreOrderedByTheirNumberAndBadNamesAreLeftOutWithAnError) {
  // Three levels must be open, or the click on the third button at the end would do nothing.
  SetProgress([](game::SaveData& s) { s.CityLevel = 3; });
  LoadWithButtons("Canvas/CityMode_Levels/City_LevelsPanel", {"10", "2", "Start", "1"});
  Open(0);
  const auto& list = ls().LevelButtons(0);
  ASSERT_EQ(list.size(), 3u);
  EXPECT_EQ(list[0]->gameObject().name(), "1");
  EXPECT_EQ(list[1]->gameObject().name(), "2");
  EXPECT_EQ(list[2]->gameObject().name(), "10");
  EXPECT_TRUE(log_.Contains(engine::LogLevel::Error, "City_LevelsPanel/Start is not named by its level number"));
  // Ranks, not names, are the level numbers: "10" is the third level.
  EXPECT_EQ(TextAt(std::string(kCity) + "10/Number"), "3");
  // The click must carry the rank as well, not just the label: CurrentLevel becomes 3, not 10.
  Click(std::string(kCity) + "10");
  EXPECT_EQ(gm().CurrentLevel, 3);
}

// A game mode and the global number expected for its fourth level.
struct GlobalCase {
  int mode;
  int want;
};
class GlobalLevelNumbers : public LevelSelectionTest, public ::testing::WithParamInterface<GlobalCase> {};

// Each mode owns a block of 20 global numbers, so level n of a mode is mode * 20 + n: highway
// level 4 is 1 * 20 + 4 = 24, and off-road level 4 is 44.
TEST_P(GlobalLevelNumbers, LevelFourOfAModeIsItsBlockPlusFour) {
  const char* panels[] = {"Canvas/CityMode_Levels/City_LevelsPanel", "Canvas/HighWayMode_Levels/HighWay_LevelsPanel",
                          "Canvas/OffRoadMode_Levels/OffRoad_LevelsPanel"};
  // Progress is set in all three modes so that button 4 can be pressed whichever mode the case
  // opens.
  SetProgress([](game::SaveData& s) { s.CityLevel = s.HighWayLevel = s.OffRoadLevel = 6; });
  LoadWithButtons(panels[GetParam().mode], {"1", "2", "3", "4"});
  Open(GetParam().mode);
  EXPECT_EQ(gm().GameMode, GetParam().mode);
  Click(std::string(panels[GetParam().mode]) + "/4");
  EXPECT_EQ(gm().CurrentLevel, GetParam().want);
}

INSTANTIATE_TEST_SUITE_P(Modes, GlobalLevelNumbers,
                         ::testing::Values(GlobalCase{0, 4}, GlobalCase{1, 24}, GlobalCase{2, 44}));

// The selected button grows from 0.8 to 1 while the previous one shrinks from 1 to 0.8. Halfway,
// at 0.25 s, both are at 0.9, and the button not involved stays at 0.8.
TEST_F(LevelSelectionTest, ModeButtonsScaleLinearlyOverHalfASecond) {
  Load("LevelSelection");
  Frames(1);
  auto scale = [&](const char* b) { return At(std::string("Canvas/ModeSelection_Panel/") + b)->transform().LocalScale(); };
  EXPECT_FLOAT_EQ(scale("CityMode_Button").x, 1);
  EXPECT_FLOAT_EQ(scale("HighWayMode_Button").x, 0.8f);
  EXPECT_EQ(scale("CityMode_Button").z, 0);
  Click("Canvas/ModeSelection_Panel/HighWayMode_Button");
  EXPECT_EQ(gm().GameMode, 1);
  RunFor(0.25);
  EXPECT_NEAR(scale("CityMode_Button").x, 0.9f, 0.01f);
  EXPECT_NEAR(scale("HighWayMode_Button").y, 0.9f, 0.01f);
  EXPECT_NEAR(scale("OffRoadMode_Button").x, 0.8f, 1e-6f);
  RunFor(0.25);
  EXPECT_FLOAT_EQ(scale("CityMode_Button").x, 0.8f);
  EXPECT_FLOAT_EQ(scale("HighWayMode_Button").x, 1);
  EXPECT_FALSE(Active("Canvas/HighWayMode_Levels"));  // pressing a mode does not open it
}

// Preparing a grid adds click listeners, so doing it again on reopening would make one press act
// several times. An unchanged listener count shows that it is done once.
TEST_F(LevelSelectionTest, ReopeningAModeKeepsItsPreparedButtons) {
  Load("LevelSelection");
  Frames(1);
  Open(0);
  engine::Button* first = ls().LevelButtons(0)[0].Get();
  const size_t listeners = first->onClick.ListenerCount();
  Click("Canvas/CityMode_Levels/Modes_Btn");
  EXPECT_TRUE(Active("Canvas/ModeSelection_Panel"));
  Open(0);
  EXPECT_EQ(first->onClick.ListenerCount(), listeners);
}

// The first click starts the load, and the controller is then called directly as well as through
// the back key, so the guard is tested even where the loading screen would cover the buttons.
TEST_F(LevelSelectionTest, PlayWaitsTwoSecondsShowsThePercentageAndIgnoresFurtherPresses) {
  Load("LevelSelection");
  Frames(1);
  Open(0);
  Click(std::string(kCity) + "1");
  EXPECT_TRUE(Active("Canvas/LoadingScreen"));
  EXPECT_EQ(EventCount("level_selection_completed"), 1);
  // Once loading, the level, the back button and the back key do nothing more.
  ls().PlayLevel(2);
  ls().BackBtn();
  BackKey();
  // Still the level first pressed; the later PlayLevel(2) must not replace it.
  EXPECT_EQ(gm().CurrentLevel, 1);
  // At 1.9 s the wait is not over and the text still reads "0%"; the next 0.3 s carries the clock
  // past two seconds and through the load.
  RunFor(1.9);
  EXPECT_EQ(world().ActiveSceneName(), "LevelSelection");
  EXPECT_EQ(TextAt("Canvas/LoadingScreen/LoadingPercent_Text"), "0%");
  RunFor(0.3);
  EXPECT_EQ(world().ActiveSceneName(), "GamePlay");
  // BackBtn reports this event when it works, so a count of 0 shows that the press during loading
  // was dropped before reporting.
  EXPECT_EQ(EventCount("level_selection_to_player_selection"), 0);
}

// The on-screen button stores SHOW_GARAGE and sends an event, and the back key does neither; the
// next test checks that other path.
TEST_F(LevelSelectionTest, BackButtonRemembersTheGarageAndReportsIt) {
  Load("LevelSelection");
  Frames(1);
  Click("Canvas/Back_Btn");
  EXPECT_EQ(engine::PlayerPrefs::GetInt("SHOW_GARAGE"), 1);
  EXPECT_TRUE(Active("Canvas/LoadingScreen"));
  Frames(8);
  EXPECT_EQ(world().ActiveSceneName(), "PlayerSelection");
  EXPECT_EQ(EventCount("level_selection_to_player_selection"), 1);
}

TEST_F(LevelSelectionTest, BackKeyHeldLoadsTheGarageOnceWithoutEventOrPreference) {
  int loads = 0;
  // The garage is replaced by a builder that counts its runs, so a second load would show even
  // though the scene name stays the same.
  world().RegisterScene("PlayerSelection", [&loads](engine::World& w) {
    ++loads;
    w.CreateGameObject("Garage");
  });
  Load("LevelSelection");
  Frames(1);
  world().input().QueueKey("Escape", true);
  Frames(1);
  // The release and the new press are queued together, so both arrive in the next frame.
  world().input().QueueKey("Escape", false);  // a second, held press in the same visit
  world().input().QueueKey("Escape", true);
  Frames(3);
  EXPECT_EQ(loads, 1);
  EXPECT_EQ(world().ActiveSceneName(), "PlayerSelection");
  EXPECT_EQ(EventCount("level_selection_to_player_selection"), 0);
  EXPECT_FALSE(engine::PlayerPrefs::HasKey("SHOW_GARAGE"));
}

// The PlayableLevels value written in the scene and the value that must be used instead.
struct PlayableCase {
  int authored, used;
};
class PlayableLevelsClamp : public LevelSelectionTest, public ::testing::WithParamInterface<PlayableCase> {};

// Values below 1 become 1 and values above 20 become 20, the size of a mode's block of level
// numbers. The log must name the authored value, not the clamped one.
TEST_P(PlayableLevelsClamp, OutsideOneToTwentyIsClampedAndLogged) {
  LoadPatched("LevelSelection", [](Json& doc) {
    ComponentIn(*FindInDoc(doc, "LevelSelection"), "ZRK_LevelSelection")["PlayableLevels"] = GetParam().authored;
  });
  Frames(1);
  EXPECT_EQ(game::GameManager::totalLevelsCount, GetParam().used);
  EXPECT_TRUE(log_.Contains(engine::LogLevel::Error, "PlayableLevels " + std::to_string(GetParam().authored)));
  Open(0);
  // The lower limit of 1 keeps the first level playable even when the scene says 0 or -3.
  EXPECT_TRUE(Interactable(std::string(kCity) + "1"));
}

INSTANTIATE_TEST_SUITE_P(Authored, PlayableLevelsClamp, ::testing::Values(PlayableCase{0, 1}, PlayableCase{-3, 1},
                                                                          PlayableCase{25, 20}));

// The highway grid is prepared and left before the unlock is pressed from the city grid. Its
// buttons must change too, although its panel is not the one open.
TEST_F(LevelSelectionTest, UnlockAllLevelsReevaluatesEveryPreparedGrid) {
  LoadWithButtons("Canvas/HighWayMode_Levels/HighWay_LevelsPanel", {"1", "2", "3"});
  Open(1);
  EXPECT_EQ(Status(std::string(kHighWay) + "2"), "LOCKED");
  Click("Canvas/HighWayMode_Levels/Modes_Btn");
  Open(0);
  Click("Canvas/UnlockAll_Btn");
  EXPECT_EQ(Status(std::string(kCity) + "6"), "AVAILABLE");
  EXPECT_EQ(Status(std::string(kHighWay) + "2"), "AVAILABLE");
  EXPECT_EQ(SaveFile()["OffRoadLevel"], 6);  // totalLevelsCount is the scene's PlayableLevels
  EXPECT_TRUE(Active("Canvas/UnlockAll_Btn"));  // until the next visit
  Load("LevelSelection");
  Frames(1);
  EXPECT_FALSE(Active("Canvas/UnlockAll_Btn"));
}

TEST_F(LevelSelectionTest, UnlockEverythingHidesTheUnlockButtonAndTheBannerIsHidden) {
  // Set before the load, because the unlock button is already expected to be hidden after the
  // first frame.
  engine::PlayerPrefs::SetInt(game::Helper::UnlockAllEverything_str, 1);
  Load("LevelSelection");
  Frames(1);
  EXPECT_FALSE(Active("Canvas/UnlockAll_Btn"));
  EXPECT_EQ(gm().GameMode, 0);
  EXPECT_EQ(EventCount("level_selection_started"), 1);
}

// The grids are compared with the gameplay scene's own data, so adding a level to one scene and
// not to the other fails here.
TEST_F(LevelSelectionTest, ModesHoldAsManyButtonsAsTheGameplaySceneDefinesLevels) {
  Load("LevelSelection");
  Frames(1);
  const Json gameplay = ReadJson(std::filesystem::path(BUSWAY_CONTENT_DIR) / "scenes/GamePlay.json");
  int defined[3] = {0, 0, 0};
  for (const auto& o : gameplay["objects"])
    if (o["name"] == "GameController") {
      // Levels is read from the first component, so the level list must stay on the GameController
      // object's first component.
      const Json& levels = o["components"][0]["Levels"];
      for (size_t i = 0; i < levels.size(); ++i)
        if (!levels[i].is_null()) ++defined[i / 20];
    }
  for (int mode = 0; mode < 3; ++mode) {
    Open(mode);
    EXPECT_EQ(int(ls().LevelButtons(mode).size()), defined[mode]) << "mode " << mode;
    // Goes back to the mode panel, where the next Open expects to find its buttons.
    Click(std::string(mode == 0 ? "Canvas/CityMode_Levels" : mode == 1 ? "Canvas/HighWayMode_Levels"
                                                                      : "Canvas/OffRoadMode_Levels") + "/Modes_Btn");
  }
  (void)kOffRoad;
}

}  // namespace
}  // namespace menus_test
