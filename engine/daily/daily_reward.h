// The daily reward: a ladder of prizes, one claim per local calendar day, kept in a small file
// of the data folder, against a clock that tests and scripts can set.
//
// A day is a change of the local date since the last claim. The next day's claim climbs one
// rung; a missed day (two or more dates later) starts the ladder again at its first rung, and so
// does the day after the last rung. A clock that reads earlier than the last claim but on the same
// date allows no claim until a later date; a claim dated on a later date than the clock's (made
// with the clock set wrong, years ahead) is taken as not made, so it cannot block the reward.
#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace engine::daily {

using TimePoint = std::chrono::system_clock::time_point;

// The wall clock the reward reads: the system clock unless set. Once set it stands still
// until advanced (a script's "clock set" and "clock advance").
class Clock {
 public:
  static TimePoint Now();
  static void Set(TimePoint now);
  static void Advance(std::chrono::seconds by);
  static bool IsSet();
  static void UseSystemClock();
};

// "2024-03-01T09:30:00" (local time), with "Z" or "+02:00" for another zone; seconds optional.
std::optional<TimePoint> ParseIsoTime(std::string_view text);
// "90s", "15m", "25h", "2d" or sums of them ("1d12h"); a plain number is seconds.
std::optional<std::chrono::seconds> ParseDuration(std::string_view text);
// The local calendar date of `t` as a day count (days since 1970-01-01 of that date).
int64_t LocalDayNumber(TimePoint t);

struct Offer {
  bool due = false;  // a claim can be made now
  int rung = 0;      // 0-based rung of the ladder the next claim pays
  int prize = 0;     // its amount
};

class DailyReward {
 public:
  // `file` keeps the state; `prizes` is the ladder (an empty ladder never pays).
  DailyReward(std::filesystem::path file, std::vector<int> prizes);

  // Reads the state file. Missing: nothing claimed yet. Damaged: logged, and read as nothing
  // claimed (the file is replaced at the next claim; a link or anything but a file in its place
  // is moved aside first). A file that cannot be read now (permissions, I/O error, too many
  // open files) is held back: no claim is offered this run and nothing is written over it.
  void Load();
  Offer Check(TimePoint now) const;
  // Pays the offer if it is due. Without `pay` the state is written (atomically) and the prize
  // returned, nullopt when the state cannot be written. With `pay`, the prize is paid first
  // (`pay` saves it, true when that landed) and only then is the claim recorded: a kill or a
  // failure between the two leaves the day claimable again, never a prize claimed but unpaid.
  // nullopt when nothing is due or `pay` failed.
  std::optional<int> Claim(TimePoint now, const std::function<bool(int prize)>& pay = {});
  bool HeldBack() const { return heldBack_; }

  const std::vector<int>& Prizes() const { return prizes_; }
  bool HasClaimed() const { return claimed_; }
  int LastRung() const { return lastRung_; }

 private:
  std::filesystem::path file_;
  std::vector<int> prizes_;
  bool claimed_ = false;
  int64_t lastClaimSeconds_ = 0;  // since the epoch
  int64_t lastClaimDay_ = 0;      // LocalDayNumber of the last claim
  int lastRung_ = 0;
  bool heldBack_ = false;
  mutable bool warnedFuture_ = false;
};

}  // namespace engine::daily
