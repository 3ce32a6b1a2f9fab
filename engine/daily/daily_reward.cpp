// The daily reward's clock, calendar and state file.
#include "engine/daily/daily_reward.h"

#include <algorithm>
#include <cctype>
#include <ctime>
#include <limits>

#include <nlohmann/json.hpp>


#include "engine/core/context.h"
#include "engine/core/log.h"
#include "engine/platform/file_io.h"

namespace engine::daily {
namespace {

// Keeps the clock that can be set, the text parsers for times and durations, and the reward
// ladder, which all meet in one unit: whole seconds since the epoch, turned into local day
// numbers. Load fills the in-memory claim from the state file, Check compares that claim's day
// with the given time and names a rung, and Claim runs Check, pays, writes the file and then
// updates memory. Check and Claim take the time as an argument and do not read the clock
// themselves. A held-back state makes Check offer nothing, so Claim cannot write over the file.
struct ClockState {
  bool set = false;
  TimePoint now;
};
// The world's (context.h): a test's set clock ends with its world.
ClockState& TheClock() { return Context<ClockState>(); }

constexpr std::size_t kMaxStateBytes = 4096;
// The clock counts nanoseconds in 64 bits, about 292 years either side of 1970: a time or
// duration past this many seconds cannot be held, so texts and files that name one are refused.
constexpr int64_t kMaxClockSeconds = 9'000'000'000;

// At the limit, 9,000,000,000 s is 9.0e18 ns, just under the 64-bit maximum of about 9.22e18.
bool Holdable(int64_t seconds) { return seconds >= -kMaxClockSeconds && seconds <= kMaxClockSeconds; }
int64_t SecondsOf(TimePoint t) { return std::chrono::duration_cast<std::chrono::seconds>(t.time_since_epoch()).count(); }

// Days from 1970-01-01 to a civil date (proleptic Gregorian), after H. Hinnant's algorithm.
int64_t DaysFromCivil(int64_t y, unsigned m, unsigned d) {
  // January and February count as the end of the previous year, which puts the leap day last and
  // keeps the month formula below regular.
  y -= m <= 2;
  // Division truncates toward zero, so negative years are shifted by 399 first to get the floor.
  const int64_t era = (y >= 0 ? y : y - 399) / 400;
  const unsigned yoe = unsigned(y - era * 400);
  // Day of a year that starts on 1 March: 1 March gives 0 and 1 January gives 306.
  const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  // 146097 is the days in 400 years. For 1970-01-01 the era is 4 and doe is 135080, so 584388 +
  // 135080 - 719468 = 0.
  return era * 146097 + int64_t(doe) - 719468;
}

// Reads exactly `digits` digits, with no sign or space, and moves `at` past them. On failure `at`
// and `out` are left part way, so callers give up at once.
bool ReadInt(std::string_view text, size_t& at, int digits, int& out) {
  out = 0;
  for (int i = 0; i < digits; ++i, ++at) {
    if (at >= text.size() || !std::isdigit(static_cast<unsigned char>(text[at]))) return false;
    out = out * 10 + (text[at] - '0');
  }
  return true;
}

}  // namespace

TimePoint Clock::Now() { return TheClock().set ? TheClock().now : std::chrono::system_clock::now(); }
void Clock::Set(TimePoint now) { TheClock() = {true, now}; }
void Clock::Advance(std::chrono::seconds by) {
  // The first advance freezes the clock at the present system time; from then on it no longer
  // runs.
  if (!TheClock().set) Set(std::chrono::system_clock::now());
  // Seconds first, within what the clock holds: a long advance stops at the clock's end.
  const int64_t now = SecondsOf(TheClock().now);
  // Twice the limit is enough to cross the whole range from either end, and it keeps now + step
  // from overflowing.
  const int64_t step = std::clamp<int64_t>(by.count(), -2 * kMaxClockSeconds, 2 * kMaxClockSeconds);
  TheClock().now = TimePoint(std::chrono::seconds(std::clamp(now + step, -kMaxClockSeconds, kMaxClockSeconds)));
}
bool Clock::IsSet() { return TheClock().set; }
void Clock::UseSystemClock() { TheClock() = {}; }

std::optional<TimePoint> ParseIsoTime(std::string_view s) {
  size_t at = 0;
  int y, mo, d, h = 0, mi = 0, sec = 0;
  if (!ReadInt(s, at, 4, y) || at >= s.size() || s[at++] != '-' || !ReadInt(s, at, 2, mo) || at >= s.size() ||
      s[at++] != '-' || !ReadInt(s, at, 2, d))
    return std::nullopt;
  if (at < s.size() && (s[at] == 'T' || s[at] == ' ')) {
    ++at;
    if (!ReadInt(s, at, 2, h) || at >= s.size() || s[at++] != ':' || !ReadInt(s, at, 2, mi)) return std::nullopt;
    // The comma steps over the colon before reading, so a colon without two digits after it is
    // refused.
    if (at < s.size() && s[at] == ':' && (++at, !ReadInt(s, at, 2, sec))) return std::nullopt;
  }
  if (mo < 1 || mo > 12 || d < 1 || d > 31 || h > 23 || mi > 59 || sec > 60) return std::nullopt;
  // The written time counted as if it were UTC; only texts with a zone use it, after taking off
  // their offset.
  const int64_t wall = DaysFromCivil(y, unsigned(mo), unsigned(d)) * 86400 + h * 3600 + mi * 60 + sec;
  if (at == s.size()) {
    // Local time: let the C library apply the zone and its daylight saving.
    std::tm tm{};
    tm.tm_year = y - 1900;
    tm.tm_mon = mo - 1;
    tm.tm_mday = d;
    tm.tm_hour = h;
    tm.tm_min = mi;
    tm.tm_sec = sec;
    tm.tm_isdst = -1;
    const std::time_t t = std::mktime(&tm);
    // -1 is both mktime's error value and the real second before 1970, so it is accepted only for
    // the date 1969-12-31.
    if (t == std::time_t(-1) && !(y == 1969 && mo == 12 && d == 31)) return std::nullopt;
    if (!Holdable(int64_t(t))) return std::nullopt;
    return std::chrono::system_clock::from_time_t(t);
  }
  int64_t offset = 0;
  if (s[at] == 'Z') {
    ++at;
  } else if (s[at] == '+' || s[at] == '-') {
    const int sign = s[at++] == '-' ? -1 : 1;
    int oh, om = 0;
    if (!ReadInt(s, at, 2, oh)) return std::nullopt;
    if (at < s.size() && s[at] == ':') ++at;
    if (at < s.size() && !ReadInt(s, at, 2, om)) return std::nullopt;
    // A zone ahead of UTC has a positive offset that is subtracted below: 09:30+02:00 becomes
    // 07:30 UTC.
    offset = sign * (oh * 3600 + om * 60);
  }
  // Any other character after the time reaches here unread and is refused, as is text left over
  // after the zone.
  if (at != s.size() || !Holdable(wall - offset)) return std::nullopt;
  return TimePoint(std::chrono::seconds(wall - offset));
}

// Adds up number and unit pairs: "1d12h" is 86400 + 43200 = 129600 seconds. Each pair must start
// with a digit, so signs and spaces are refused.
std::optional<std::chrono::seconds> ParseDuration(std::string_view s) {
  if (s.empty()) return std::nullopt;
  int64_t total = 0;
  size_t at = 0;
  while (at < s.size()) {
    if (!std::isdigit(static_cast<unsigned char>(s[at]))) return std::nullopt;
    int64_t n = 0;
    while (at < s.size() && std::isdigit(static_cast<unsigned char>(s[at]))) {
      n = n * 10 + (s[at++] - '0');
      // Checked after each digit, so neither the next digit nor the multiplication by 86400 can
      // overflow.
      if (n > (int64_t(1) << 40)) return std::nullopt;
    }
    int64_t unit = 1;
    if (at < s.size()) {
      switch (s[at++]) {
        case 's': unit = 1; break;
        case 'm': unit = 60; break;
        case 'h': unit = 3600; break;
        case 'd': unit = 86400; break;
        default: return std::nullopt;
      }
    } else if (total != 0) {
      return std::nullopt;  // "1d5" is ambiguous
    }
    total += n * unit;
    if (total > kMaxClockSeconds) return std::nullopt;
  }
  return std::chrono::seconds(total);
}

// Differences of these numbers count date changes, not 24-hour spans: 23:59 and 00:01 two minutes
// later are one day apart.
int64_t LocalDayNumber(TimePoint t) {
  const std::time_t tt = std::chrono::system_clock::to_time_t(t);
  std::tm tm{};
  localtime_r(&tt, &tm);
  return DaysFromCivil(tm.tm_year + 1900, unsigned(tm.tm_mon + 1), unsigned(tm.tm_mday));
}

// ---------------------------------------------------------------------------------------------

DailyReward::DailyReward(std::filesystem::path file, std::vector<int> prizes)
    : file_(std::move(file)), prizes_(std::move(prizes)) {}

// Resets everything first, so each early return below leaves an unclaimed ladder, not the values
// of an earlier load.
void DailyReward::Load() {
  claimed_ = false;
  lastClaimSeconds_ = lastClaimDay_ = 0;
  lastRung_ = 0;
  heldBack_ = false;
  warnedFuture_ = false;
  RemoveStaleTemporaries(file_);
  const ReadResult read = ReadDataFile(file_, kMaxStateBytes);
  if (read.status == ReadStatus::Missing) return;
  if (read.status == ReadStatus::Unreadable) {
    // Not damage: read as nothing claimed it would pay day 1 again and lose the streak.
    heldBack_ = true;
    Log::Error("The daily reward state " + file_.string() + " cannot be read (" + read.error +
               "); no claim is offered this run and the file is left as it is");
    return;
  }
  if (read.status == ReadStatus::NotAFile) {
    std::string error;
    if (auto kept = KeepDamagedFile(file_, false, 3, &error))
      Log::Error("The daily reward state " + file_.string() + " is not a file (" + read.error + "); moved it aside to " +
                 kept->string() + " and the ladder starts again");
    else
      Log::Error("The daily reward state " + file_.string() + " is not a file (" + read.error +
                 ") and could not be moved aside: " + error);
    return;
  }
  auto parsed = ParseJsonBounded<nlohmann::json>(read.ok() ? read.content : "", 4);
  const nlohmann::json* doc = parsed.value ? &*parsed.value : nullptr;
  // A whole number within [lo, hi]; a large unsigned one would read as negative through int64.
  auto within = [&](const char* key, int64_t lo, int64_t hi) {
    if (!doc->contains(key) || !(*doc)[key].is_number_integer()) return false;
    const nlohmann::json& v = (*doc)[key];
    // `lo` needs no test here: an unsigned value is at least 0 and both calls pass a `lo` of 0 or
    // less.
    if (v.is_number_unsigned()) return v.get<uint64_t>() <= uint64_t(hi);
    return v.get<int64_t>() >= lo && v.get<int64_t>() <= hi;
  };
  // The order matters: `within` dereferences `doc`, so the null and object tests must come first.
  const bool valid = read.ok() && doc && doc->is_object() &&
                     within("lastClaim", -kMaxClockSeconds, kMaxClockSeconds) &&
                     within("rung", 0, std::numeric_limits<int>::max());
  if (!valid) {
    Log::Error("The daily reward state " + file_.string() + " is damaged (" +
               (read.ok() ? parsed.error.empty() ? "unexpected members" : parsed.error : read.error) +
               "); the ladder starts again");
    return;
  }
  claimed_ = true;
  lastClaimSeconds_ = (*doc)["lastClaim"].get<int64_t>();
  // The day is worked out again from the seconds, not stored, so it follows the time zone in force
  // at load.
  lastClaimDay_ = LocalDayNumber(TimePoint(std::chrono::seconds(lastClaimSeconds_)));
  lastRung_ = (*doc)["rung"].get<int>();
}

Offer DailyReward::Check(TimePoint now) const {
  Offer offer;
  if (prizes_.empty() || heldBack_) return offer;
  const int64_t days = LocalDayNumber(now) - lastClaimDay_;
  if (claimed_ && days < 0 && !warnedFuture_) {
    warnedFuture_ = true;
    Log::Warning("The daily reward's last claim is dated " + std::to_string(-days) +
                 " day(s) after the clock's date (made with the clock set wrong?); it is taken as not made");
  }
  if (!claimed_ || days < 0) {
    offer = {true, 0, prizes_[0]};
    return offer;
  }
  const int64_t nowSeconds = std::chrono::duration_cast<std::chrono::seconds>(now.time_since_epoch()).count();
  if (nowSeconds < lastClaimSeconds_ || days < 1) return offer;
  // With three prizes, a claim at rung 2 followed by one the next day gives 3, which the line
  // below turns back to 0. That also covers a saved rung beyond a ladder that is now shorter.
  int rung = days == 1 ? lastRung_ + 1 : 0;
  if (rung < 0 || rung >= int(prizes_.size())) rung = 0;
  offer = {true, rung, prizes_[size_t(rung)]};
  return offer;
}

std::optional<int> DailyReward::Claim(TimePoint now, const std::function<bool(int prize)>& pay) {
  const Offer offer = Check(now);
  if (!offer.due) return std::nullopt;
  // Paid first: a claim recorded before its prize landed would lose the prize to a kill.
  if (pay && !pay(offer.prize)) {
    Log::Error("The daily reward's prize could not be saved; the claim is not recorded, so it can be made again");
    return std::nullopt;
  }
  const int64_t nowSeconds = std::chrono::duration_cast<std::chrono::seconds>(now.time_since_epoch()).count();
  nlohmann::ordered_json doc;
  doc["lastClaim"] = nowSeconds;
  doc["rung"] = offer.rung;
  std::string error;
  if (!WriteFileAtomic(file_, doc.dump(2), &error)) {
    if (pay) {
      Log::Error("The daily reward was paid but its claim could not be recorded (" + error +
                 "); it can be claimed again");
    } else {
      Log::Error("The daily reward could not be saved (" + error + "); nothing is paid");
      return std::nullopt;
    }
  }
  // Also reached when the prize was paid but the write failed: memory then counts the day as
  // claimed, so this object does not pay it twice, while a later Load goes by what the file holds.
  claimed_ = true;
  lastClaimSeconds_ = nowSeconds;
  lastClaimDay_ = LocalDayNumber(now);
  lastRung_ = offer.rung;
  return offer.prize;
}

}  // namespace engine::daily
