// The daily reward: the ladder over a week of set clocks, missed days, a clock set back, the file.
#include "engine/daily/daily_reward.h"

#include <gtest/gtest.h>

#include <fstream>

#include <nlohmann/json.hpp>

#include "engine/core/log.h"
#include "engine/core/world.h"
#include "tests/engine/platform/platform_test_support.h"

namespace {

using engine::daily::DailyReward;
using engine::daily::ParseIsoTime;
using engine::daily::TimePoint;

// Seven prizes, one for each rung. The expected values in the tests below are written out from
// this list, so a changed prize or length has to be changed there too.
const std::vector<int> kLadder = {100, 150, 200, 300, 400, 600, 1000};

// EXPECT_TRUE reports a bad string but lets the test go on, so value_or gives the epoch rather
// than reading an empty optional.
TimePoint At(const char* iso) {
  auto t = ParseIsoTime(iso);
  EXPECT_TRUE(t) << iso;
  return t.value_or(TimePoint{});
}

class DailyRewardTest : public ::testing::Test {
 protected:
  std::filesystem::path File() const { return dir_.path() / "daily_reward.json"; }
  // Stands for a program start: a new object on the same path. What one Fresh() knows of an
  // earlier one can have come only through the file.
  DailyReward Fresh() {
    DailyReward r(File(), kLadder);
    r.Load();
    return r;
  }
  engine::LogCapture log_;
  engine::testing::TempDir dir_;
};

TEST_F(DailyRewardTest, AWeekOfDailyClaimsClimbsTheLadderThenStartsAgain) {
  // The gaps are uneven on purpose. From 09:00 on the 1st to 23:59 on the 2nd is nearly 39 hours,
  // and from there to 00:01 on the 3rd is two minutes, yet both count as one day on. A rule of 24
  // elapsed hours would fail here.
  const char* days[] = {"2024-03-01T09:00", "2024-03-02T23:59", "2024-03-03T00:01", "2024-03-04T12:00",
                        "2024-03-05T08:00", "2024-03-06T20:00", "2024-03-07T07:30", "2024-03-08T09:00"};
  const int want[] = {100, 150, 200, 300, 400, 600, 1000, 100};
  for (int i = 0; i < 8; ++i) {
    DailyReward r = Fresh();  // each start reads the file again
    EXPECT_EQ(r.Claim(At(days[i])), want[i]) << days[i];
  }
}

TEST_F(DailyRewardTest, OneClaimPerDateHoweverOftenItIsAsked) {
  DailyReward r = Fresh();
  EXPECT_EQ(r.Claim(At("2024-03-01T09:00")), 100);
  EXPECT_EQ(r.Claim(At("2024-03-01T09:00")), std::nullopt);
  EXPECT_EQ(r.Claim(At("2024-03-01T23:59:59")), std::nullopt);
  // A new object refuses as well, so the date of the claim was saved and not just held in memory.
  EXPECT_EQ(Fresh().Claim(At("2024-03-01T23:00")), std::nullopt);
  EXPECT_FALSE(Fresh().Check(At("2024-03-01T23:00")).due);
}

TEST_F(DailyRewardTest, AMissedDayRestartsTheLadder) {
  DailyReward r = Fresh();
  r.Claim(At("2024-03-01T09:00"));
  r.Claim(At("2024-03-02T09:00"));
  // The claims on the 1st and 2nd reach rung 1. With none on the 3rd, the 4th offers rung 0 and
  // pays 100, where an unbroken run would pay 200. Check and Claim have to agree on this.
  EXPECT_EQ(r.Check(At("2024-03-04T09:00")).rung, 0);
  EXPECT_EQ(r.Claim(At("2024-03-04T09:00")), 100);
}

TEST_F(DailyRewardTest, AClockSetBackTheSameDayAllowsNoClaimUntilTheNextDate) {
  DailyReward r = Fresh();
  r.Claim(At("2024-03-10T12:00"));
  EXPECT_FALSE(r.Check(At("2024-03-10T11:00")).due);  // earlier the same day
  EXPECT_FALSE(r.Check(At("2024-03-10T13:00")).due);  // past it, but the same date
  const auto offer = r.Check(At("2024-03-11T00:00"));
  EXPECT_TRUE(offer.due);
  EXPECT_EQ(offer.prize, 150);
}

// A claim made with the clock set years ahead would block the reward until then: a claim dated on
// a later date than the clock's is taken as not made (and said so), whatever the file says.
TEST_F(DailyRewardTest, AClaimDatedInTheFutureIsTakenAsNotMade) {
  Fresh().Claim(At("2030-01-01T12:00"));
  DailyReward r = Fresh();
  const auto offer = r.Check(At("2024-03-05T12:00"));
  EXPECT_TRUE(offer.due);
  EXPECT_EQ(offer.rung, 0);
  EXPECT_TRUE(log_.Contains(engine::LogLevel::Warning, "it is taken as not made"));
  EXPECT_EQ(r.Claim(At("2024-03-05T12:00")), 100);
  // The claim made now is the one that counts: tomorrow climbs from it.
  EXPECT_EQ(Fresh().Check(At("2024-03-06T09:00")).prize, 150);
}

TEST_F(DailyRewardTest, StateIsAWholeFileAndADamagedOneStartsTheLadderAgain) {
  Fresh().Claim(At("2024-03-01T09:00"));
  {
    // The block closes the reader before the same file is written over below. The saved rung is
    // the one just paid, 0 after a first claim, not the next one.
    std::ifstream in(File());
    const auto doc = nlohmann::json::parse(in);
    EXPECT_EQ(doc["rung"], 0);
    EXPECT_TRUE(doc["lastClaim"].is_number_integer());
  }
  // The text lacks its closing brace, so it does not parse at all. The date of the first claim is
  // lost with it, which is why a second claim on 1 March pays 100 below.
  std::ofstream(File()) << "{\"lastClaim\": \"soon\"";
  DailyReward r = Fresh();
  EXPECT_TRUE(log_.Contains(engine::LogLevel::Error, "daily reward state"));
  EXPECT_EQ(r.Claim(At("2024-03-01T10:00")), 100);
}

TEST_F(DailyRewardTest, AStateOutsideWhatTheClockHoldsIsDamage) {
  // These parse as JSON but hold numbers out of range. The first time lies thousands of years
  // ahead, the second is near the lowest 64-bit value, and the third would turn into -1 if cast to
  // a signed 64-bit integer. In the last two the time is good and the rung is wrong: 4294967296 is
  // 2^32, which cut to 32 bits would pass for rung 0.
  for (const char* state : {R"({"lastClaim": 201843392400, "rung": 0})", R"({"lastClaim": -9223372036854775807, "rung": 0})",
                            R"({"lastClaim": 18446744073709551615, "rung": 0})", R"({"lastClaim": 1709251200, "rung": 4294967296})",
                            R"({"lastClaim": 1709251200, "rung": -1})"}) {
    SCOPED_TRACE(state);
    std::ofstream(File()) << state;
    // Without this, the error logged for an earlier state would satisfy the check for this one.
    log_.Clear();
    DailyReward r = Fresh();
    EXPECT_TRUE(log_.Contains(engine::LogLevel::Error, "daily reward state"));
    EXPECT_EQ(r.Claim(At("2024-03-01T10:00")), 100);
  }
}

TEST_F(DailyRewardTest, NothingIsPaidWhenTheStateCannotBeWritten) {
  // The folder does not exist, so the save fails. A prize handed out without a saved date could be
  // claimed again after a restart, so Claim gives nothing.
  DailyReward r(dir_.path() / "missing-folder" / "daily_reward.json", kLadder);
  r.Load();
  EXPECT_EQ(r.Claim(At("2024-03-01T09:00")), std::nullopt);
  EXPECT_TRUE(log_.Contains(engine::LogLevel::Error, "nothing is paid"));
}

TEST(DailyClock, ParsesTimesAndDurations) {
  engine::World world;  // a set clock is this world's
  EXPECT_EQ(ParseIsoTime("2024-03-01T00:00:00Z")->time_since_epoch(), std::chrono::seconds(1709251200));
  EXPECT_EQ(ParseIsoTime("2024-03-01T02:00+02:00")->time_since_epoch(), std::chrono::seconds(1709251200));
  // The two times are 47 hours apart but fall on neighbouring dates, as 2024 has a 29 February.
  // The day number counts calendar dates, not elapsed hours.
  EXPECT_EQ(engine::daily::LocalDayNumber(*ParseIsoTime("2024-03-01T23:30")) -
                engine::daily::LocalDayNumber(*ParseIsoTime("2024-02-29T00:30")),
            1);
  // Past what the clock holds (about 1678 to 2262) is no time either.
  for (const char* bad : {"", "2024-3-01", "2024-13-01T00:00", "2024-03-01T25:00", "2024-03-01T10:00junk",
                          "9999-12-31T00:00Z", "0001-01-01T00:00Z", "9999-12-31"})
    EXPECT_FALSE(ParseIsoTime(bad)) << bad;
  EXPECT_TRUE(ParseIsoTime("2200-01-01T00:00Z"));
  using std::chrono::seconds;
  EXPECT_EQ(engine::daily::ParseDuration("90"), seconds(90));
  // 25 * 3600 is 90000, and 86400 + 43200 is 129600. A number with no unit counts as seconds, but
  // only when it stands alone: "1d5" is refused below.
  EXPECT_EQ(engine::daily::ParseDuration("25h"), seconds(90000));
  EXPECT_EQ(engine::daily::ParseDuration("1d12h"), seconds(129600));
  // The last two are well formed but too long. 104167d is refused while 100000d is accepted
  // further down, so the limit lies between them.
  for (const char* bad : {"", "h", "1d5", "-1d", "2w", "1099511627776d", "104167d"})
    EXPECT_FALSE(engine::daily::ParseDuration(bad)) << bad;
  engine::daily::Clock::Set(*ParseIsoTime("2024-03-01T00:00:00Z"));
  engine::daily::Clock::Advance(seconds(60));
  // The exact match holds because a set clock stands still between calls: 1709251200 + 60.
  EXPECT_EQ(engine::daily::Clock::Now().time_since_epoch(), seconds(1709251260));
  // Advances that would run the clock past its end stop there instead of wrapping.
  for (int i = 0; i < 3; ++i) engine::daily::Clock::Advance(*engine::daily::ParseDuration("100000d"));
  // 100000 days is about 274 years, so the first advance from 2024 already passes the end of the
  // clock. A wrapped value would read as a date long before 2200.
  EXPECT_GT(engine::daily::Clock::Now(), *ParseIsoTime("2200-01-01T00:00Z"));
  engine::daily::Clock::UseSystemClock();
  EXPECT_FALSE(engine::daily::Clock::IsSet());
}

}  // namespace
