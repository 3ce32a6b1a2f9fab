// Settings of the offline ad network: fill, timing, failure injection; read from "ads.json".
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>

#include <nlohmann/json_fwd.hpp>

namespace engine::ads {

struct Settings {
  double fillRate = 1.0;              // share of loads that fill, 0..1
  std::uint64_t seed = 1;             // seeds the fill draws, so runs repeat
  double initLatencySeconds = 0.1;    // initialise -> completion callback
  double loadLatencySeconds = 0.5;    // load request -> result (counted from initialisation)
  bool headless = false;              // no one to press close: shown ads close by themselves
  double headlessShowSeconds = 12.0;  // real time a shown ad stays up in headless mode
  double interstitialCountdownSeconds = 0.0;  // the close button appears after this (at once)
  double interstitialCapSeconds = 90.0;       // real time after one interstitial before the next
  double rewardedCountdownSeconds = 10.0;     // the reward is earned after this
  bool rewardedSkippable = false;     // rewarded close button from the start; closing early forfeits
  bool failInit = false;              // initialisation reports not ready; loads then fail
  bool failShow = false;              // every show fails to open
  bool simulateClicks = false;        // every impression is followed by a click
  double rewardAmount = 10.0;
  std::string rewardType = "coins";
  std::string currencyCode = "USD";
  std::int64_t interstitialValueMicros = 12000;
  std::int64_t rewardedValueMicros = 25000;
  std::int64_t bannerValueMicros = 800;
};

// Overrides the fields named in `json` (keys as in "ads.json"); a bad or unknown member is
// logged and leaves that field as it was. Returns false if anything was wrong.
bool ApplySettingsJson(Settings& settings, const nlohmann::json& json, const std::string& source);

// Defaults overridden by the file. A missing file is silent; a damaged one is logged as an
// error and whatever it could not supply stays at its default.
Settings LoadSettings(const std::filesystem::path& file);

nlohmann::json SettingsToJson(const Settings& settings);

}  // namespace engine::ads
