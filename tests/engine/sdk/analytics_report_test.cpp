// The analytics report: counts, the latest events and the user properties, as a person reads them.
#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>

#include "engine/core/log.h"
#include "engine/sdk/analytics/event_store.h"
#include "engine/sdk/analytics/report.h"
#include "sdk_test_support.h"

namespace {

using namespace engine::analytics;

// Position of `needle` in `text`, failing the test when it is missing.
std::size_t At(const std::string& text, const std::string& needle) {
  // EXPECT_NE records the failure and carries on; ASSERT_NE would not compile here, since it uses
  // a plain return and this function returns a value.
  std::size_t pos = text.find(needle);
  EXPECT_NE(pos, std::string::npos) << "missing: " << needle << "\nin:\n" << text;
  return pos;
}

// SetUp records nine events and two user properties through a store that is local to it, so that
// store is closed before Report opens the same path. The tests then look for pieces of the report
// text and compare their positions to check the order.
class AnalyticsReportTest : public ::testing::Test {
 protected:
  void SetUp() override {
    db_ = dir_.Path() / "analytics.db";
    // The counter is shared, so copies of the clock advance the same count. Each event takes one
    // reading, starting at second 0, which puts the ninth event at second 8.
    auto time = std::make_shared<int>(0);
    EventStore store(db_, [time] {
      return std::chrono::sys_days{std::chrono::year{2024} / 1 / 1} + std::chrono::seconds{(*time)++};
    });
    // Counts: alpha 3, zeta 3, beta 2, mid 1; the last two events are beta then zeta.
    for (const char* name : {"zeta", "alpha", "mid", "alpha", "zeta", "alpha", "beta", "beta", "zeta"}) {
      ASSERT_TRUE(store.LogEvent(name, name, std::string("v_") + name));
    }
    ASSERT_TRUE(store.SetUserProperty("main_menu_started", "started"));
    // Set after main_menu_started but sorted before it in the report, so the order check tells
    // sorting by name from order of insertion.
    ASSERT_TRUE(store.SetUserProperty("gameplay_3_failed", "_gameplayfailed"));
  }

  std::string Report(int lastN) {
    std::ostringstream out;
    EXPECT_TRUE(WriteReport(db_, out, lastN));
    return out.str();
  }

  sdk_test::TempDir dir_;
  std::filesystem::path db_;
  engine::LogCapture log_;
};

TEST_F(AnalyticsReportTest, CountsAreSortedByCountThenNameAndTheLastEventsComeOldestFirst) {
  const std::string text = Report(2);
  At(text, "Events: 9 in total, 4 names");
  const std::size_t counts = At(text, "Event counts:");
  // alpha and zeta tie at 3 and zeta was logged first, so alpha leading shows that ties are
  // settled by name.
  const std::size_t alpha = At(text, "3  alpha\n");
  const std::size_t zeta = At(text, "3  zeta\n");
  const std::size_t beta = At(text, "2  beta\n");
  const std::size_t mid = At(text, "1  mid\n");
  EXPECT_TRUE(counts < alpha && alpha < zeta && zeta < beta && beta < mid);

  const std::size_t last = At(text, "Last 2 events (oldest first):");
  const std::size_t lastBeta = At(text, "beta  beta = v_beta");
  const std::size_t lastZeta = At(text, "zeta  zeta = v_zeta");
  EXPECT_TRUE(last < lastBeta && lastBeta < lastZeta);
  // The search starts at the tail's heading, so it covers only what comes after the counts.
  EXPECT_EQ(text.find("alpha = v_alpha", last), std::string::npos) << "older events are left out";
  // Each line of the tail carries its time: the 8th and 9th readings of the clock.
  At(text, "2024-01-01T00:00:07.000Z  beta");
  At(text, "2024-01-01T00:00:08.000Z  zeta");

  const std::size_t properties = At(text, "User properties (2):");
  const std::size_t failed = At(text, "gameplay_3_failed = _gameplayfailed  (updated ");
  const std::size_t started = At(text, "main_menu_started = started  (updated ");
  EXPECT_TRUE(last < properties && properties < failed && failed < started);
}

TEST_F(AnalyticsReportTest, LastNCoversEverythingWhenLargeAndNothingWhenZero) {
  std::string all = Report(100);
  At(all, "Last 9 events (oldest first):");
  // zeta was the very first event logged, so with all nine listed its line must come before the
  // first alpha.
  EXPECT_LT(all.find("zeta = v_zeta"), all.find("alpha = v_alpha"));

  std::string none = Report(0);
  // Zero empties only the tail, which then shows a placeholder; the counts still cover the whole
  // store.
  At(none, "Last 0 events (oldest first):\n  (none)");
  At(none, "3  alpha");
}

TEST_F(AnalyticsReportTest, ControlCharactersInValuesAreShownEscaped) {
  {
    // This adds a tenth event to the nine from SetUp, and the block closes the store before the
    // report is read. Report(1) then lists just this event.
    EventStore store(db_);
    ASSERT_TRUE(store.LogEvent("odd", "odd", "line\nbreak\x1b[31m"));
  }
  std::string text = Report(1);
  // Each control byte becomes four visible characters: the newline turns into \x0a and the escape
  // byte into \x1b. The printable "[31m" after it is kept, and the entry stays on one line.
  At(text, "odd  odd = line\\x0abreak\\x1b[31m\n");
}

TEST(AnalyticsReportFileTest, MissingOrForeignFilesAreReportedNotCrashedOn) {
  sdk_test::TempDir dir;
  std::ostringstream missing;
  // The reason is written to the same stream as a report would be, and only the return value tells
  // the two apart.
  EXPECT_FALSE(WriteReport(dir.Path() / "analytics.db", missing));
  EXPECT_NE(missing.str().find("No analytics store at"), std::string::npos);

  // A run of 2048 'q' bytes has no SQLite header, so the file exists but cannot be read as a
  // database.
  std::ofstream(dir.Path() / "junk.db", std::ios::binary) << std::string(2048, 'q');
  std::ostringstream junk;
  EXPECT_FALSE(WriteReport(dir.Path() / "junk.db", junk));
  EXPECT_NE(junk.str().find("Cannot"), std::string::npos) << junk.str();

  // An empty store (created by a run that recorded nothing) still reports.
  { EventStore store(dir.Path() / "empty.db"); }
  std::ostringstream empty;
  EXPECT_TRUE(WriteReport(dir.Path() / "empty.db", empty));
  EXPECT_NE(empty.str().find("Events: 0 in total, 0 names"), std::string::npos) << empty.str();
  EXPECT_NE(empty.str().find("User properties (0):\n  (none)"), std::string::npos);
}

}  // namespace
