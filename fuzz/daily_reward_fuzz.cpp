// The daily reward's state file and its time texts on any bytes: no crash, and one day never
// pays twice.
#include "engine/daily/daily_reward.h"
#include "fuzz/fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static fuzz::Scratch dir;
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  engine::daily::ParseIsoTime(text);
  engine::daily::ParseDuration(text);

  fuzz::WriteFile(dir / "daily.json", data, size);
  engine::daily::DailyReward reward(dir / "daily.json", {100, 200, 300, 400, 500, 600, 1000});
  reward.Load();
  const engine::daily::TimePoint now = engine::daily::TimePoint(std::chrono::seconds(1700000000));
  reward.Check(now);
  if (reward.Claim(now) && reward.Claim(now)) fuzz::Violated("one day paid twice");
  // And as it reads back what it wrote.
  engine::daily::DailyReward again(dir / "daily.json", {100, 200, 300, 400, 500, 600, 1000});
  again.Load();
  if (again.Claim(now)) fuzz::Violated("a day paid again after a reload");
  return 0;
}
