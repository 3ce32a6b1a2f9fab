// Reading the ad network's settings from JSON, key by key, keeping defaults for what is bad.
#include "engine/sdk/ads/ads_settings.h"

#include <cmath>
#include <fstream>
#include <functional>
#include <sstream>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "engine/core/log.h"

namespace engine::ads {
namespace {

using nlohmann::json;

// Longer than the longest latency anyone would want; keeps a typo from stalling ads for days.
constexpr double kMaxSeconds = 3600.0;
// The file is a flat object of a few dozen bytes; anything far bigger is not ours.
constexpr std::uintmax_t kMaxFileBytes = 64 * 1024;
// Deepest nesting LoadSettings passes to the parser; a flat settings object has a depth of 1.
constexpr int kMaxDepth = 8;

// Returns an empty string when the value was taken, else why not.
using Apply = std::function<std::string(Settings&, const json&)>;

// Builds a checker bound to one member, so the duration settings share one rule. Both ends of the
// range are accepted, whole numbers count as seconds too, and the field is written only after the
// checks pass.
Apply Seconds(double Settings::*field) {
  return [field](Settings& s, const json& v) -> std::string {
    if (!v.is_number()) return "expected a number of seconds";
    double d = v.get<double>();
    // NaN would slip through both comparisons, hence the separate finite test.
    if (!std::isfinite(d) || d < 0.0 || d > kMaxSeconds) return "expected 0 to 3600 seconds";
    s.*field = d;
    return {};
  };
}

Apply Flag(bool Settings::*field) {
  return [field](Settings& s, const json& v) -> std::string {
    // Nothing is converted: 1 and "true" are refused.
    if (!v.is_boolean()) return "expected true or false";
    s.*field = v.get<bool>();
    return {};
  };
}

Apply Micros(std::int64_t Settings::*field) {
  return [field](Settings& s, const json& v) -> std::string {
    // 12000 is taken but 12000.0 is not, as the JSON library keeps it as a float. An unsigned
    // value too big for int64_t turns negative in the conversion and is refused by the same test.
    if (!v.is_number_integer() || v.get<std::int64_t>() < 0) return "expected a whole number of micros, 0 or more";
    s.*field = v.get<std::int64_t>();
    return {};
  };
}

Apply Text(std::string Settings::*field) {
  return [field](Settings& s, const json& v) -> std::string {
    // The length is std::string's size, which counts bytes.
    if (!v.is_string() || v.get<std::string>().empty() || v.get<std::string>().size() > 64) {
      return "expected a text of 1 to 64 characters";
    }
    s.*field = v.get<std::string>();
    return {};
  };
}

// Maps the accepted JSON keys to their checkers, built once on the first call. A new setting needs
// an entry here and one of the same name in SettingsToJson, which ApplySettingsJson uses to report
// the value it kept.
const std::vector<std::pair<std::string_view, Apply>>& Keys() {
  static const std::vector<std::pair<std::string_view, Apply>> keys = {
      {"fillRate",
       [](Settings& s, const json& v) -> std::string {
         if (!v.is_number()) return "expected a number from 0 to 1";
         double d = v.get<double>();
         // Phrased as "not inside the range" so that NaN is refused as well.
         if (!(d >= 0.0 && d <= 1.0)) return "expected a number from 0 to 1";
         s.fillRate = d;
         return {};
       }},
      {"seed",
       [](Settings& s, const json& v) -> std::string {
         // The parser stores whole numbers from 0 up as unsigned, so -1 and 1.0 fail here while
         // the full 64-bit range of seeds fits.
         if (!v.is_number_unsigned()) return "expected a whole number, 0 or more";
         s.seed = v.get<std::uint64_t>();
         return {};
       }},
      {"initLatencySeconds", Seconds(&Settings::initLatencySeconds)},
      {"loadLatencySeconds", Seconds(&Settings::loadLatencySeconds)},
      {"headless", Flag(&Settings::headless)},
      {"headlessShowSeconds", Seconds(&Settings::headlessShowSeconds)},
      {"interstitialCountdownSeconds", Seconds(&Settings::interstitialCountdownSeconds)},
      {"interstitialCapSeconds", Seconds(&Settings::interstitialCapSeconds)},
      {"rewardedCountdownSeconds", Seconds(&Settings::rewardedCountdownSeconds)},
      {"rewardedSkippable", Flag(&Settings::rewardedSkippable)},
      {"failInit", Flag(&Settings::failInit)},
      {"failShow", Flag(&Settings::failShow)},
      {"simulateClicks", Flag(&Settings::simulateClicks)},
      {"rewardAmount",
       [](Settings& s, const json& v) -> std::string {
         // There is no upper limit, only finite and not negative; fractions are allowed.
         if (!v.is_number() || !std::isfinite(v.get<double>()) || v.get<double>() < 0.0) {
           return "expected a number, 0 or more";
         }
         s.rewardAmount = v.get<double>();
         return {};
       }},
      {"rewardType", Text(&Settings::rewardType)},
      {"currencyCode", Text(&Settings::currencyCode)},
      {"interstitialValueMicros", Micros(&Settings::interstitialValueMicros)},
      {"rewardedValueMicros", Micros(&Settings::rewardedValueMicros)},
      {"bannerValueMicros", Micros(&Settings::bannerValueMicros)},
  };
  return keys;
}

// Nesting depth outside strings: the parser recurses, and the file comes from outside.
int NestingDepth(const std::string& text) {
  // Counts brackets without parsing: {"a":[1,"]"]} reaches 2, since the quoted bracket is skipped.
  int depth = 0, deepest = 0;
  bool inString = false, escaped = false;
  for (char c : text) {
    if (inString) {
      // A backslash covers exactly one following character; without this, an escaped quote would
      // seem to end the string and later brackets would be miscounted.
      if (escaped) escaped = false;
      else if (c == '\\') escaped = true;
      else if (c == '"') inString = false;
    } else if (c == '"') {
      inString = true;
    } else if (c == '{' || c == '[') {
      deepest = std::max(deepest, ++depth);
    } else if (c == '}' || c == ']') {
      // Stray closing brackets can take this below zero, but such text is not valid JSON and the
      // parser refuses it afterwards.
      --depth;
    }
  }
  return deepest;
}

}  // namespace

// Members are applied one at a time with no rollback. Given {"fillRate": 2, "seed": 7} on default
// settings, fillRate stays 1, seed becomes 7 and the result is false.
bool ApplySettingsJson(Settings& settings, const json& j, const std::string& source) {
  if (!j.is_object()) {
    Log::Error("ads: settings in " + source + " are damaged (expected an object); using defaults");
    return false;
  }
  bool ok = true;
  for (auto it = j.begin(); it != j.end(); ++it) {
    const Apply* apply = nullptr;
    for (auto& [key, fn] : Keys()) {
      // The pointer stays valid because the table is static and does not change after it is built.
      if (key == it.key()) apply = &fn;
    }
    if (!apply) {
      Log::Warning("ads: settings in " + source + ": unknown key \"" + it.key() + "\" ignored");
      ok = false;
      continue;
    }
    std::string why = (*apply)(settings, it.value());
    if (!why.empty()) {
      // The checker has not touched the field when it gives a reason, so the dump shows the value
      // still in force.
      Log::Error("ads: settings in " + source + " are damaged at \"" + it.key() + "\" (" + why + "); keeping " +
                 SettingsToJson(settings)[it.key()].dump());
      ok = false;
    }
  }
  return ok;
}

// Runs cheap checks before costly ones: existence, size, reading, nesting, then parsing. Failing
// one of them returns plain defaults, while bad members in a readable object lose only themselves.
Settings LoadSettings(const std::filesystem::path& file) {
  Settings settings;
  std::error_code ec;
  // The error_code overload does not throw; a path that cannot be examined counts as missing and
  // gives silent defaults.
  if (!std::filesystem::exists(file, ec)) return settings;
  const std::string source = "\"" + file.string() + "\"";
  auto size = std::filesystem::file_size(file, ec);
  // Checked before reading, so an oversized file is not pulled into memory.
  if (ec || size > kMaxFileBytes) {
    Log::Error("ads: settings file " + source + " is damaged (unreadable or too large); using defaults");
    return settings;
  }
  std::ifstream in(file, std::ios::binary);
  std::stringstream buffer;
  buffer << in.rdbuf();
  // Catches a file that did not open. An empty file marks buffer as failed, not in, so it goes on
  // and is refused as invalid JSON.
  if (!in) {
    Log::Error("ads: settings file " + source + " could not be read; using defaults");
    return settings;
  }
  const std::string text = buffer.str();
  if (NestingDepth(text) > kMaxDepth) {
    Log::Error("ads: settings file " + source + " is damaged (nested too deeply); using defaults");
    return settings;
  }
  // With exceptions off, a syntax error comes back as a discarded value, tested next.
  json j = json::parse(text, nullptr, /*allow_exceptions=*/false);
  if (j.is_discarded()) {
    Log::Error("ads: settings file " + source + " is damaged (not valid JSON); using defaults");
    return settings;
  }
  // The result can be dropped here: problems are already logged and the good members are in
  // settings.
  ApplySettingsJson(settings, j, source);
  return settings;
}

// The key names must match those in Keys(); a name absent here would be reported as null when its
// value is refused.
json SettingsToJson(const Settings& s) {
  return json{
      {"fillRate", s.fillRate},
      {"seed", s.seed},
      {"initLatencySeconds", s.initLatencySeconds},
      {"loadLatencySeconds", s.loadLatencySeconds},
      {"headless", s.headless},
      {"headlessShowSeconds", s.headlessShowSeconds},
      {"interstitialCountdownSeconds", s.interstitialCountdownSeconds},
      {"interstitialCapSeconds", s.interstitialCapSeconds},
      {"rewardedCountdownSeconds", s.rewardedCountdownSeconds},
      {"rewardedSkippable", s.rewardedSkippable},
      {"failInit", s.failInit},
      {"failShow", s.failShow},
      {"simulateClicks", s.simulateClicks},
      {"rewardAmount", s.rewardAmount},
      {"rewardType", s.rewardType},
      {"currencyCode", s.currencyCode},
      {"interstitialValueMicros", s.interstitialValueMicros},
      {"rewardedValueMicros", s.rewardedValueMicros},
      {"bannerValueMicros", s.bannerValueMicros},
  };
}

}  // namespace engine::ads
