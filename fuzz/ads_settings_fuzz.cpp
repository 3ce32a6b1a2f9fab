// The ad network's settings: ads.json and the --ads-KEY flags on any text; whatever is read
// stays within the bounds each setting documents.
#include <cmath>

#include "engine/sdk/ads/ads_settings.h"
#include "fuzz/fuzz_support.h"
#include "game/services/services.h"

namespace {

void CheckBounds(const engine::ads::Settings& s) {
  if (!(s.fillRate >= 0 && s.fillRate <= 1)) fuzz::Violated("fillRate out of 0..1");
  for (double seconds : {s.initLatencySeconds, s.loadLatencySeconds, s.headlessShowSeconds,
                         s.interstitialCountdownSeconds, s.rewardedCountdownSeconds})
    if (!(seconds >= 0 && seconds <= 3600)) fuzz::Violated("a time out of 0..3600 s");
  if (!std::isfinite(s.rewardAmount) || s.rewardAmount < 0) fuzz::Violated("rewardAmount not a number >= 0");
  if (s.interstitialValueMicros < 0 || s.rewardedValueMicros < 0 || s.bannerValueMicros < 0)
    fuzz::Violated("a negative value in micros");
  if (s.rewardType.empty() || s.rewardType.size() > 64 || s.currencyCode.empty() || s.currencyCode.size() > 64)
    fuzz::Violated("a text setting out of 1..64 characters");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static fuzz::Scratch dir;
  fuzz::WriteFile(dir / "ads.json", data, size);
  engine::ads::Settings settings = engine::ads::LoadSettings(dir / "ads.json");
  CheckBounds(settings);
  // The same bytes as a flag: KEY, a newline, VALUE.
  const std::string text(reinterpret_cast<const char*>(data), size);
  const size_t newline = text.find('\n');
  std::string error;
  if (newline != std::string::npos) game::ApplyAdsSetting(settings, text.substr(0, newline), text.substr(newline + 1), error);
  CheckBounds(settings);
  return 0;
}
