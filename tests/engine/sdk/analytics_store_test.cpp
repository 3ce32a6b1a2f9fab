// The analytics SDK: what reaches analytics.db, what the limits reject, and the dependency check.
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <string>
#include <vector>

#include "engine/core/log.h"
#include "engine/core/world.h"
#include "engine/sdk/analytics/analytics.h"
#include "engine/sdk/analytics/event_store.h"
#include "analytics_rows.h"
#include "engine/sdk/analytics/report.h"
#include <sqlite3.h>
#include <sstream>
#include "sdk_test_support.h"
#include "tests/engine/platform/platform_test_support.h"

namespace {

using namespace engine::analytics;
using engine::LogLevel;
using sdk_test::Query;
using sdk_test::Rows;
using engine::testing::FinishesWithin;

// 2024-05-01T12:00:00Z, then one second later on every reading.
EventStore::Clock SteppingClock() {
  // The time sits behind a shared pointer because the lambda may be copied when it is turned into
  // a Clock. Each copy then advances the same time; with the time held by value, copies would
  // drift apart.
  auto time = std::make_shared<std::chrono::system_clock::time_point>(std::chrono::sys_days{
      std::chrono::year{2024} / 5 / 1} + std::chrono::hours{12});
  return [time] {
    // The time is copied before it is advanced, so the first reading is exactly noon and the
    // second is 12:00:01.
    auto now = *time;
    *time += std::chrono::seconds{1};
    return now;
  };
}

// Starts analytics on a new database in a scratch folder for each test. The tests act through the
// static Analytics calls and judge the result by reading the file over a second connection and by
// looking at the captured log.
class AnalyticsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    db_ = dir_.Path() / "analytics.db";
    Analytics::Start(db_, {true, SteppingClock()});
  }

  // What the game's one reporting call does.
  static void Event(const std::string& name, const std::string& identifier, const std::string& value) {
    // The order fixes the times the tests expect. Each accepted call takes one reading, so the
    // first Event gives its property 12:00:00 and its event 12:00:01, the next one :02 and :03.
    Analytics::SetUserProperty(identifier, value);
    Analytics::LogEvent(name, identifier, value);
  }
  // The store is still open while this reads, so a row shows up here only once it is committed.
  // Ordering by id gives the order of recording.
  Rows Events() { return Query(db_, "SELECT time, name, parameter, value FROM events ORDER BY id"); }
  // Ordering by name makes the result independent of when a property was first set or last
  // updated.
  Rows Properties() { return Query(db_, "SELECT name, value, updated FROM user_properties ORDER BY name"); }

  engine::LogCapture log_;
  sdk_test::TempDir dir_;
  std::filesystem::path db_;
  engine::World world_;  // the SDK's state is its; the store closes with it, before dir_ goes
};

TEST_F(AnalyticsTest, EventsAndUserPropertiesAreReadBackFromTheStore) {
  Event("main_menu_started", "main_menu_started", "started");
  Event("startlevel_23_gameplaylevel", "startlevel_23_gameplaylevel", "_startgameplaylevel");
  Event("main_menu_started", "main_menu_started", "again");

  // Three Event calls take six readings, :00 to :05, and the events hold the odd ones. This also
  // shows that Start itself takes no reading from the clock.
  EXPECT_EQ(Events(), (Rows{
                          {"2024-05-01T12:00:01.000Z", "main_menu_started", "main_menu_started", "started"},
                          {"2024-05-01T12:00:03.000Z", "startlevel_23_gameplaylevel", "startlevel_23_gameplaylevel",
                           "_startgameplaylevel"},
                          {"2024-05-01T12:00:05.000Z", "main_menu_started", "main_menu_started", "again"},
                      }));
  // One row per property, holding the latest value and when it was set.
  EXPECT_EQ(Properties(), (Rows{
                              {"main_menu_started", "again", "2024-05-01T12:00:04.000Z"},
                              {"startlevel_23_gameplaylevel", "_startgameplaylevel", "2024-05-01T12:00:02.000Z"},
                          }));
  EXPECT_TRUE(log_.Entries().empty());
}

TEST_F(AnalyticsTest, TheStoreKeepsWhatEarlierRunsRecorded) {
  Event("main_menu_started", "main_menu_started", "started");
  Analytics::Stop();
  // This start passes no stepping clock, so the new rows carry times the test can't predict and
  // only names and row counts are compared below.
  Analytics::Start(db_);
  Event("level_selection_started", "level_selection_started", "started");
  Rows events = Events();
  ASSERT_EQ(events.size(), 2u);
  EXPECT_EQ(events[0][1], "main_menu_started");
  EXPECT_EQ(events[1][1], "level_selection_started");
  // Two different properties were set, one in each run, so two rows mean that the restart neither
  // cleared the table nor replaced the first row.
  EXPECT_EQ(Properties().size(), 2u);
}

TEST_F(AnalyticsTest, TextThatLooksLikeSqlIsStoredLiterallyOrRejectedAsAName) {
  const std::string injection = "x'); DROP TABLE events;--";
  Event("gameplay_3_failed", "gameplay_3_failed", injection);
  // A value may hold quotes, a comment mark, a format specifier and a parameter mark. It has to
  // come back byte for byte, which fails if the text is ever pasted into the SQL or used as a
  // format string.
  Analytics::SetUserProperty("quote_test", "it's \"quoted\" ; -- and %s ?1");
  EXPECT_EQ(Events(), (Rows{{"2024-05-01T12:00:01.000Z", "gameplay_3_failed", "gameplay_3_failed", injection}}));
  EXPECT_EQ(Query(db_, "SELECT value FROM user_properties WHERE name = 'quote_test'"),
            (Rows{{"it's \"quoted\" ; -- and %s ?1"}}));

  log_.Clear();
  // The same text that was fine as a value is refused as a name. This Event warns twice, once for
  // the property and once for the event; the next call has a good event name but a bad parameter,
  // which makes the third warning.
  Event(injection, injection, "v");
  Analytics::LogEvent("ok_name", injection, "v");
  EXPECT_EQ(log_.Count(LogLevel::Warning), 3);
  EXPECT_EQ(Events().size(), 1u);
  // The two rows are gameplay_3_failed and quote_test from the first half, so the rejected
  // property left nothing behind.
  EXPECT_EQ(Query(db_, "SELECT COUNT(*) FROM user_properties"), (Rows{{"2"}}));
}

// Feeds one text per case into one field and checks three things after it: both row counts and the
// number of warnings. The cases put names at 40 and 41 characters and values at 100 and 101, on
// either side of the limits.
TEST_F(AnalyticsTest, NamesAndValuesOutsideTheLimitsAreLoggedAndDropped) {
  enum What { EventName, ParameterName, PropertyName, EventValue, PropertyValue };
  struct Case {
    const char* label;
    What what;
    std::string text;
    bool accepted;
  };
  // One 'a' and 39 'b' make exactly 40 characters, the longest name accepted; adding "c" gives 41,
  // the shortest one that is too long.
  const std::string a40 = "a" + std::string(39, 'b');
  const Case cases[] = {
      {"40 characters", EventName, a40, true},
      {"41 characters", EventName, a40 + "c", false},
      {"leading digit", EventName, "3rd_level", false},
      {"leading underscore", EventName, "_started", false},
      {"empty", EventName, "", false},
      {"space", EventName, "main menu", false},
      {"hyphen", EventName, "main-menu", false},
      {"non-ASCII letter", EventName, "d\xc3\xa9part", false},
      {"upper case and digits", EventName, "Level2_Done", true},
      {"longest name the game sends", EventName, "level_selection_to_player_selection", true},
      {"parameter 40", ParameterName, a40, true},
      {"parameter 41", ParameterName, a40 + "c", false},
      {"parameter leading digit", ParameterName, "1x", false},
      {"property 40", PropertyName, a40, true},
      {"property 41", PropertyName, a40 + "c", false},
      {"property empty", PropertyName, "", false},
      {"value 100", EventValue, std::string(100, 'v'), true},
      {"value 101", EventValue, std::string(101, 'v'), false},
      {"value empty", EventValue, "", true},
      {"value leading underscore", EventValue, "_gameplaycompleted", true},
      {"value 100 two-byte characters", EventValue, [] {
         // Builds 100 characters of two bytes each, 200 bytes in all. It is accepted, so the limit
         // of 100 counts characters and not bytes.
         std::string s;
         for (int i = 0; i < 100; ++i) s += "\xc3\xa9";
         return s;
       }(), true},
      {"value invalid UTF-8", EventValue, "ab\xff", false},
      {"property value 100", PropertyValue, std::string(100, 'v'), true},
      {"property value 101", PropertyValue, std::string(101, 'v'), false},
  };
  // Running totals: the store isn't emptied between cases, so each case is checked against
  // everything accepted so far.
  int expectedEvents = 0, expectedProperties = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    log_.Clear();
    bool property = c.what == PropertyName || c.what == PropertyValue;
    // The fields not under test get short valid texts, so a rejection can come only from c.text.
    switch (c.what) {
      case EventName: Analytics::LogEvent(c.text, "p", "v"); break;
      case ParameterName: Analytics::LogEvent("e", c.text, "v"); break;
      case EventValue: Analytics::LogEvent("e", "p", c.text); break;
      case PropertyName: Analytics::SetUserProperty(c.text, "v"); break;
      // The name follows the running count so that an accepted value adds a row. Setting a
      // property that exists would update its row and leave the count as it was. After "property
      // 40" the count is 1, so the value of 100 goes to p1 and the value of 101 is tried on p2.
      case PropertyValue: Analytics::SetUserProperty("p" + std::to_string(expectedProperties), c.text); break;
    }
    // The conditional picks one of the two counters itself, not a copy, and the increment then
    // applies to that counter.
    if (c.accepted) (property ? expectedProperties : expectedEvents)++;
    EXPECT_EQ(Query(db_, "SELECT COUNT(*) FROM events")[0][0], std::to_string(expectedEvents));
    EXPECT_EQ(Query(db_, "SELECT COUNT(*) FROM user_properties")[0][0], std::to_string(expectedProperties));
    EXPECT_EQ(log_.Count(LogLevel::Warning), c.accepted ? 0 : 1);
  }
}

TEST_F(AnalyticsTest, DisabledCollectionDropsEverythingSilently) {
  Analytics::SetAnalyticsCollectionEnabled(false);
  EXPECT_FALSE(Analytics::IsCollectionEnabled());
  Event("main_menu_started", "main_menu_started", "started");
  // These names would be warned about while collection is on. The empty log below shows that
  // nothing is reported about them while it is off.
  Event("bad name", "bad name", "v");
  EXPECT_TRUE(Events().empty());
  EXPECT_TRUE(Properties().empty());
  EXPECT_TRUE(log_.Entries().empty());

  // Collection goes on in the same store without another Start, and what was dropped in the
  // meantime doesn't turn up later: one event and one property, not two.
  Analytics::SetAnalyticsCollectionEnabled(true);
  Event("main_menu_started", "main_menu_started", "started");
  EXPECT_EQ(Events().size(), 1u);
  EXPECT_EQ(Properties().size(), 1u);
}

TEST_F(AnalyticsTest, DependencyCheckReportsOnceFromTheNextTick) {
  std::vector<DependencyStatus> results;
  // The callback captures results by reference, and so does the one it registers, so results has
  // to outlive the ticks below.
  Analytics::CheckAndFixDependenciesAsync([&](DependencyStatus s) {
    results.push_back(s);
    // Asked again from inside the callback: answered on a later tick, not this one.
    if (results.size() == 1) Analytics::CheckAndFixDependenciesAsync([&](DependencyStatus t) { results.push_back(t); });
  });
  EXPECT_TRUE(results.empty()) << "never from inside the call";
  Analytics::Tick();
  // One answer after the first tick, although the callback has already asked again. Answering
  // requests added during the tick would give two here.
  EXPECT_EQ(results, (std::vector{DependencyStatus::Available}));
  Analytics::Tick();
  // The second tick answers the nested request. This third one has nothing left to answer, so the
  // total stays at two.
  Analytics::Tick();
  EXPECT_EQ(results, (std::vector{DependencyStatus::Available, DependencyStatus::Available}));
}

TEST(AnalyticsUnavailableTest, AStoreThatCannotOpenIsReportedAndCallsDoNothing) {
  engine::World world;
  engine::LogCapture log;
  sdk_test::TempDir dir;
  struct Case {
    const char* label;
    std::filesystem::path path;
    std::string contents;  // written first when not empty
  };
  const Case cases[] = {
      {"a folder", dir.Path(), ""},
      {"under a file", dir.Path() / "plain.txt" / "analytics.db", ""},
      {"not a database", dir.Path() / "damaged.db", std::string(4096, 'z')},
  };
  // A plain file stands where the second case needs a folder, so its path can't be created. The
  // temporary stream closes at the end of the statement, so the file is complete before the loop.
  std::ofstream(dir.Path() / "plain.txt") << "x";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    log.Clear();
    // The temporary stream is closed by the end of this statement, so Start finds all 4096 bytes
    // on disk.
    if (!c.contents.empty()) std::ofstream(c.path, std::ios::binary) << c.contents;
    Analytics::Start(c.path);
    EXPECT_TRUE(log.Contains(LogLevel::Error, "cannot open the event store"));
    EXPECT_FALSE(Analytics::IsRecording());
    // Starts empty so that a callback that never ran can't pass: an empty optional compares
    // unequal to every status.
    std::optional<DependencyStatus> status;
    Analytics::CheckAndFixDependenciesAsync([&](DependencyStatus s) { status = s; });
    Analytics::Tick();
    EXPECT_EQ(status, DependencyStatus::UnavailableOther);
    // Nothing is asserted about these calls; they have to return normally with no store open, even
    // after collection is switched on.
    Analytics::SetAnalyticsCollectionEnabled(true);
    Analytics::SetUserProperty("main_menu_started", "started");
    Analytics::LogEvent("main_menu_started", "main_menu_started", "started");
    Analytics::Stop();
    if (!c.contents.empty()) {
      // Read in binary and compared whole, so a repair, a truncation or a new header written over
      // the file would show.
      std::ifstream in(c.path, std::ios::binary);
      std::string after((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
      EXPECT_EQ(after, c.contents) << "a damaged file is left as it was";
    }
  }
}

TEST(AnalyticsNotStartedTest, CallsBeforeStartWarnOnceAndTheCheckSaysMissing) {
  engine::World world;  // a fresh world: nothing started
  engine::LogCapture log;
  Analytics::LogEvent("main_menu_started", "main_menu_started", "started");
  Analytics::SetUserProperty("main_menu_started", "started");
  // Two calls of different kinds share one warning, so the log isn't filled by a game that reports
  // without having started analytics.
  EXPECT_EQ(log.Count(LogLevel::Warning), 1);
  std::optional<DependencyStatus> status;
  Analytics::CheckAndFixDependenciesAsync([&](DependencyStatus s) { status = s; });
  Analytics::Tick();
  EXPECT_EQ(status, DependencyStatus::UnavailableMissing);
  EXPECT_STREQ(DependencyStatusName(*status), "UnavailableMissing");
}

// Writes a store as a crafted file could hold it: our tables, plus `extra` of its own.
void Craft(const std::filesystem::path& path, const std::string& extra) {
  // The statements run in order, so the 'old' row goes in before `extra` exists. With the order
  // reversed, the endless trigger would already fire here and hang the setup.
  sqlite3* db = nullptr;
  ASSERT_EQ(sqlite3_open(path.c_str(), &db), SQLITE_OK);
  // Our tables exactly as the game makes them, so that only `extra` is foreign.
  const std::string sql =
      "CREATE TABLE events( id INTEGER PRIMARY KEY AUTOINCREMENT, time TEXT NOT NULL, name TEXT NOT NULL,"
      " parameter TEXT NOT NULL, value TEXT NOT NULL);"
      "CREATE TABLE user_properties( name TEXT PRIMARY KEY, value TEXT NOT NULL, updated TEXT NOT NULL);"
      "INSERT INTO events(time, name, parameter, value) VALUES('t', 'old', 'old', 'old');" + extra;
  char* error = nullptr;
  EXPECT_EQ(sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &error), SQLITE_OK) << (error ? error : "");
  // The message is allocated by SQLite and must be released with its own function; on success it
  // is null, which sqlite3_free accepts.
  sqlite3_free(error);
  sqlite3_close(db);
}

// Counts 1, 2, 3 and so on with no WHERE or LIMIT to stop the recursion, so count(*) never gets to
// return a result.
constexpr const char* kEndless = "WITH RECURSIVE c(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM c) SELECT count(*) FROM c";

// A store from an unpacked shared folder may carry code of its own: a trigger that never ends
// would hang the first event. Anything but our own schema is moved aside and a fresh store made.
TEST(AnalyticsCraftedStoreTest, AForeignSchemaIsMovedAsideAndAFreshStoreRecords) {
  struct Case {
    const char* label;
    std::string extra;
  };
  const Case cases[] = {
      {"a recursive trigger", std::string("CREATE TRIGGER t AFTER INSERT ON events BEGIN ") + kEndless + "; END;"},
      {"a trigger on the properties",
       "CREATE TRIGGER p BEFORE INSERT ON user_properties BEGIN DELETE FROM events; END;"},
      {"a view", std::string("CREATE VIEW v AS ") + kEndless + ";"},
      {"a table of its own", "CREATE TABLE extra(x);"},
      {"an index of its own", "CREATE INDEX i ON events(name);"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    sdk_test::TempDir dir;
    const auto db = dir.Path() / "analytics.db";
    Craft(db, c.extra);
    // The first pass checks only that the calls come back in time. The world is created inside the
    // guarded call, so closing the store counts towards the 30 seconds as well.
    EXPECT_TRUE(FinishesWithin(30, [&] {
      engine::World world;
      engine::LogCapture quiet;
      Analytics::Start(db);
      Analytics::LogEvent("main_menu_started", "main_menu_started", "started");
      Analytics::SetUserProperty("main_menu_started", "started");
    })) << "the store hung the game";
    // Gives the second pass the same start as the first: no store and no moved-aside file left
    // over, so the .corrupt-1 found below comes from the second pass.
    std::filesystem::remove_all(dir.Path());
    std::filesystem::create_directories(dir.Path());
    Craft(db, c.extra);
    engine::World world;
    engine::LogCapture log;
    Analytics::Start(db);
    ASSERT_TRUE(Analytics::IsRecording());
    Analytics::LogEvent("main_menu_started", "main_menu_started", "started");
    Analytics::Stop();
    EXPECT_TRUE(log.Contains(LogLevel::Error, "holds a schema of its own; moved it aside"));
    EXPECT_TRUE(std::filesystem::exists(dir.Path() / "analytics.db.corrupt-1"));
    // One row is the event just logged. The crafted 'old' row went away with the moved file; had
    // the old table been kept there would be two.
    EXPECT_EQ(Query(db, "SELECT name FROM events").size(), 1u);
    EXPECT_EQ(Query(db, "SELECT name FROM sqlite_schema WHERE type IN ('trigger', 'view')").size(), 0u);
  }
  // The store's own file, made by the game, opens as it is across runs.
  sdk_test::TempDir dir;
  const auto db = dir.Path() / "analytics.db";
  // The first run creates the store and the second reopens it. SQLite adds objects of its own for
  // AUTOINCREMENT and the text primary key, and these must not be taken for a foreign schema.
  for (int run = 0; run < 2; ++run) {
    engine::World world;
    engine::LogCapture log;
    Analytics::Start(db);
    Analytics::LogEvent("main_menu_started", "main_menu_started", "started");
    Analytics::Stop();
    EXPECT_EQ(log.Count(LogLevel::Error) + log.Count(LogLevel::Warning), 0);
  }
  EXPECT_EQ(Query(db, "SELECT name FROM events").size(), 2u);
}

// The report reads whatever file it is given; a crafted one ends in a bounded time.
TEST(AnalyticsCraftedStoreTest, TheReportOfACraftedStoreEnds) {
  sdk_test::TempDir dir;
  const auto db = dir.Path() / "analytics.db";
  sqlite3* handle = nullptr;
  ASSERT_EQ(sqlite3_open(db.c_str(), &handle), SQLITE_OK);
  // The view takes the place of the events table and yields rows without end. Creating it doesn't
  // run its query, so the setup finishes; the cost falls on whoever reads from it.
  ASSERT_EQ(sqlite3_exec(handle,
                         (std::string("CREATE VIEW events AS SELECT x AS id, 't' AS time, 'n' AS name, 'p' AS parameter,"
                                      " 'v' AS value FROM (WITH RECURSIVE c(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM c)"
                                      " SELECT x FROM c);") +
                          "CREATE TABLE user_properties(name, value, updated);")
                             .c_str(),
                         nullptr, nullptr, nullptr),
            SQLITE_OK);
  sqlite3_close(handle);
  // The text of the report isn't checked, only that WriteReport returns within 60 seconds although
  // its source of events never runs dry.
  EXPECT_TRUE(FinishesWithin(60, [&] {
    std::ostringstream out;
    WriteReport(db, out, 5);
  }));
}

}  // namespace
