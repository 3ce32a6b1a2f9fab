// Analytics reporting as the store records it: events, user properties, level event names,
// the dependency check and text that looks like SQL.
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "engine/sdk/analytics/limits.h"
#include "game/services/analytics_reporter.h"
#include "tests/engine/sdk/analytics_rows.h"
#include "services_test_support.h"

namespace {

using engine::LogLevel;
using engine::analytics::Analytics;
using game::AnalyticsReporter;
using game::LevelEvent;
using sdk_test::Query;
using sdk_test::Rows;

// Each test runs in a world booted with the analytics store open, sends events through the
// reporter, then queries the SQLite file itself. The expectations are therefore on stored rows,
// not on what the reporter claims to have done.
class AnalyticsReporterTest : public services_test::ServicesTest {
 protected:
  void SetUp() override {
    ServicesTest::SetUp();
    db_ = dir_.path() / "analytics.db";
    // NewWorld sets analytics to false before it calls this change, so the override wins. The
    // world booted by the base SetUp had no store and is destroyed here.
    NewWorld([](game::BootOptions& boot) { boot.analytics = true; });
    // A fatal failure inside SetUp makes gtest skip the test body, so no test queries a store that
    // failed to open.
    ASSERT_TRUE(boot_ok_);
  }
  // Ordering by id compares rows in the order they were stored, so these checks cover sequence as
  // well as content.
  Rows Events() { return Query(db_, "SELECT name, parameter, value FROM events ORDER BY id"); }
  // Ordering by name makes the expected rows independent of which property was set first.
  Rows Properties() { return Query(db_, "SELECT name, value FROM user_properties ORDER BY name"); }

  std::filesystem::path db_;
};

// Three events use two names: the events table gets a row for each call, while the properties
// table has one row per name.
TEST_F(AnalyticsReporterTest, EventSetsTheUserPropertyAndLogsTheEvent) {
  AnalyticsReporter::Event("main_menu_started", "main_menu_started", "started");
  AnalyticsReporter::Event("level_selection_started", "level_selection_started", "started");
  AnalyticsReporter::Event("main_menu_started", "main_menu_started", "again");
  EXPECT_EQ(Events(), (Rows{{"main_menu_started", "main_menu_started", "started"},
                            {"level_selection_started", "level_selection_started", "started"},
                            {"main_menu_started", "main_menu_started", "again"}}));
  // A property keeps its latest value.
  EXPECT_EQ(Properties(), (Rows{{"level_selection_started", "started"}, {"main_menu_started", "again"}}));
}

// Level 3 of each mode, as the game names it.
TEST_F(AnalyticsReporterTest, LevelEventNamesJoinPrefixGlobalNumberAndSuffix) {
  // The expected texts for one kind of event: city3 is the full name for global level 3, and value
  // is the fixed text sent with that kind.
  struct Case {
    LevelEvent kind;
    const char* city3;
    const char* value;
  };
  const Case cases[] = {
      {LevelEvent::StartLevel, "startlevel_3_gameplaylevel", "_startgameplaylevel"},
      {LevelEvent::Replay, "gameplay_to_replay_level3_replay", "_levelreplay"},
      {LevelEvent::NextLevel, "gameplay_to_next_level3_nextlevel", "_nextlevel"},
      {LevelEvent::MainMenu, "gameplay_to_main_menu3_mainmenu", "_mainmenu"},
      {LevelEvent::Failed, "gameplay_3_failed", "_gameplayfailed"},
      {LevelEvent::Completed, "gameplay_completed3_completed", "_gameplaycompleted"},
  };
  for (const Case& c : cases) {
    // Mode 0 adds no offset, so its level 3 is also global number 3.
    EXPECT_EQ(AnalyticsReporter::LevelEventName(c.kind, game::GlobalLevelNumber(0, 3)), c.city3);
    EXPECT_STREQ(AnalyticsReporter::LevelEventValue(c.kind), c.value);
  }
  // Later modes are offset by 20 levels each: level 3 of mode 1 is 20 + 3 = 23, and level 3 of
  // mode 2 is 40 + 3 = 43.
  EXPECT_EQ(AnalyticsReporter::LevelEventName(LevelEvent::StartLevel, game::GlobalLevelNumber(1, 3)),
            "startlevel_23_gameplaylevel");
  EXPECT_EQ(AnalyticsReporter::LevelEventName(LevelEvent::Completed, game::GlobalLevelNumber(2, 3)),
            "gameplay_completed43_completed");
}

TEST_F(AnalyticsReporterTest, EveryLevelEventTheGameCanSendIsWithinTheStoreLimits) {
  // With modes spaced 20 apart, 1 to 60 spans three modes. Six kinds for each level make 360 names
  // to check.
  for (int level = 1; level <= 60; ++level) {
    for (LevelEvent kind : {LevelEvent::StartLevel, LevelEvent::Replay, LevelEvent::NextLevel, LevelEvent::MainMenu,
                            LevelEvent::Failed, LevelEvent::Completed}) {
      const std::string name = AnalyticsReporter::LevelEventName(kind, level);
      // NameProblem returns an empty string for an acceptable name, so a failure prints the
      // problem beside the name that caused it.
      EXPECT_EQ(engine::analytics::NameProblem(name), "") << name;
      EXPECT_EQ(engine::analytics::ValueProblem(AnalyticsReporter::LevelEventValue(kind)), "") << name;
    }
  }
}

// SendLevelEvent receives only the kind of event. The number in the name comes from CurrentLevel
// at the moment of the call, so the order of assignments and sends below matters.
TEST_F(AnalyticsReporterTest, LevelEventsFollowCurrentLevel) {
  // HighWay level 2 played to a loss; then City level 5 won and the next level started.
  game::GameManager& gm = game::GameManager::Instance();
  gm.GameMode = 1;
  // Level 2 of mode 1 is global number 22, the number expected in the first two rows.
  gm.CurrentLevel = game::GlobalLevelNumber(1, 2);
  AnalyticsReporter::SendLevelEvent(LevelEvent::StartLevel);
  AnalyticsReporter::SendLevelEvent(LevelEvent::Failed);
  gm.GameMode = 0;
  gm.CurrentLevel = 5;
  AnalyticsReporter::SendLevelEvent(LevelEvent::NextLevel);  // sent for the level just played
  // The level moves on only after the NextLevel event is sent. Assigning 6 earlier would put 6
  // instead of 5 in that event's name.
  gm.CurrentLevel = 6;
  AnalyticsReporter::SendLevelEvent(LevelEvent::StartLevel);
  EXPECT_EQ(Events(), (Rows{{"startlevel_22_gameplaylevel", "startlevel_22_gameplaylevel", "_startgameplaylevel"},
                            {"gameplay_22_failed", "gameplay_22_failed", "_gameplayfailed"},
                            {"gameplay_to_next_level5_nextlevel", "gameplay_to_next_level5_nextlevel", "_nextlevel"},
                            {"startlevel_6_gameplaylevel", "startlevel_6_gameplaylevel", "_startgameplaylevel"}}));
  // The four events have four different names, and each name has its own property, so none
  // overwrites another.
  EXPECT_EQ(Properties().size(), 4u);
}

TEST_F(AnalyticsReporterTest, TextThatLooksLikeSqlIsStoredLiterallyOrRejected) {
  // The quote and bracket would end a string literal if the value were pasted into a statement.
  // The row must hold this text unchanged.
  const std::string sqlValue = "'); DROP TABLE events; --";
  AnalyticsReporter::Event("main_menu_started", "main_menu_started", sqlValue);
  // Quotes and semicolons are not name characters: the call is logged and dropped.
  AnalyticsReporter::Event("x'); DROP TABLE events;--", "x'); DROP TABLE events;--", "started");
  // The first name is valid here and only the second is bad. No row is added and the property
  // still holds sqlValue, so nothing of the call is kept.
  AnalyticsReporter::Event("main_menu_started", "p\" OR 1=1 --", "started");
  EXPECT_EQ(Events(), (Rows{{"main_menu_started", "main_menu_started", sqlValue}}));
  EXPECT_EQ(Properties(), (Rows{{"main_menu_started", sqlValue}}));
  // Warnings and errors are counted together, so the test does not fix the level at which a
  // rejected name is logged.
  EXPECT_GE(log_.Count(LogLevel::Warning) + log_.Count(LogLevel::Error), 3);
  // The tables are all still there.
  EXPECT_EQ(Query(db_, "SELECT name FROM sqlite_master WHERE name IN ('events', 'user_properties') ORDER BY name"),
            (Rows{{"events"}, {"user_properties"}}));
}

TEST_F(AnalyticsReporterTest, TheComponentSwitchesCollectionOnWhenTheCheckAnswers) {
  // Collection is switched off first, so that finding it on later can only be the component's
  // doing.
  Analytics::SetAnalyticsCollectionEnabled(false);
  world().CreateGameObject("Analytics").AddComponent<AnalyticsReporter>();
  EXPECT_FALSE(Analytics::IsCollectionEnabled());
  AnalyticsReporter::Event("main_menu_started", "main_menu_started", "dropped");  // before the answer
  // The answer to the dependency check arrives while the world steps. Adding the component is not
  // enough, as the check just before this frame shows.
  world().Step(1.0 / 60);
  EXPECT_TRUE(Analytics::IsCollectionEnabled());
  AnalyticsReporter::Event("main_menu_started", "main_menu_started", "started");
  // The event sent while collection was off is lost, not queued: only the later one has a row.
  EXPECT_EQ(Events(), (Rows{{"main_menu_started", "main_menu_started", "started"}}));
  EXPECT_EQ(log_.Count(LogLevel::Error), 0);
}

TEST_F(AnalyticsReporterTest, AFailedDependencyCheckIsLoggedAndCollectionIsEnabledAnyway) {
  Analytics::Stop();  // the store is gone: the check answers UnavailableMissing
  // As in the previous test, starting from off shows that the component turns collection on, here
  // even though its check failed.
  Analytics::SetAnalyticsCollectionEnabled(false);
  world().CreateGameObject("Analytics").AddComponent<AnalyticsReporter>();
  world().Step(1.0 / 60);
  EXPECT_TRUE(log_.Contains(LogLevel::Error, "Could not resolve all analytics dependencies: UnavailableMissing"));
  EXPECT_TRUE(Analytics::IsCollectionEnabled());
  AnalyticsReporter::Event("main_menu_started", "main_menu_started", "started");  // no store: no crash
}

TEST_F(AnalyticsReporterTest, TheReportListsTheEventsSent) {
  AnalyticsReporter::Event("main_menu_started", "main_menu_started", "started");
  // Global number 41 is the first level of mode 2, and it must appear unchanged in the reported
  // name.
  game::GameManager::Instance().CurrentLevel = 41;
  AnalyticsReporter::SendLevelEvent(LevelEvent::Completed);
  std::ostringstream out;
  // The report is given only the folder and a stream. It returns 0 on success, while the world
  // that wrote the events is still running.
  EXPECT_EQ(game::RunAnalyticsReport(dir_.path(), out), 0);
  EXPECT_NE(out.str().find("main_menu_started"), std::string::npos) << out.str();
  EXPECT_NE(out.str().find("gameplay_completed41_completed"), std::string::npos) << out.str();

  std::ostringstream missing;
  engine::testing::TempDir empty;
  // A folder without a store gives 1, and the explanation goes to the same stream as a normal
  // report.
  EXPECT_EQ(game::RunAnalyticsReport(empty.path(), missing), 1);
  EXPECT_FALSE(missing.str().empty());
}

}  // namespace
