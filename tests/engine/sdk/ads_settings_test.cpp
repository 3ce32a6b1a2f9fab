// Reading "ads.json": defaults, overrides, and damaged files that must not stop the game.
#include <gtest/gtest.h>

#include <fstream>
#include <string>

#include <nlohmann/json.hpp>

#include "engine/core/log.h"
#include "engine/sdk/ads/ads_settings.h"
#include "sdk_test_support.h"

namespace {

using namespace engine::ads;
using engine::LogLevel;

// Checks how ad settings are built from JSON text and what is logged along the way. Each test puts
// a file into a temporary folder, passes its path to LoadSettings, then looks at both the returned
// Settings and the captured log. Comparing two Settings goes through SettingsToJson, so one check
// covers whatever fields that function writes out. Tests that loop over cases clear log_ before
// each load, because the number of errors is checked per case.
class AdsSettingsTest : public ::testing::Test {
 protected:
  // The unnamed stream is destroyed at the end of its statement, which flushes and closes the file
  // before the path is returned. Opening truncates, so a second call in one test replaces the
  // earlier text.
  std::filesystem::path Write(const std::string& text) {
    auto path = dir_.Path() / "ads.json";
    std::ofstream(path, std::ios::binary) << text;
    return path;
  }
  sdk_test::TempDir dir_;
  engine::LogCapture log_;
};

TEST_F(AdsSettingsTest, MissingFileGivesDefaultsQuietly) {
  Settings s = LoadSettings(dir_.Path() / "ads.json");
  EXPECT_EQ(SettingsToJson(s), SettingsToJson(Settings{}));
  EXPECT_TRUE(log_.Entries().empty());
}

TEST_F(AdsSettingsTest, FileOverridesTheKeysItNames) {
  Settings s = LoadSettings(Write(R"({
    "fillRate": 0.25, "seed": 7, "initLatencySeconds": 0, "loadLatencySeconds": 1.5,
    "headless": true, "headlessShowSeconds": 3, "interstitialCountdownSeconds": 2,
    "rewardedCountdownSeconds": 4, "rewardedSkippable": true, "failInit": true, "failShow": true,
    "simulateClicks": true, "rewardAmount": 1000, "rewardType": "coins", "currencyCode": "EUR",
    "interstitialValueMicros": 1, "rewardedValueMicros": 2, "bannerValueMicros": 3 })"));
  // An unknown key would log a warning and a refused value an error, so an empty log shows that
  // all these keys and values were accepted.
  EXPECT_TRUE(log_.Entries().empty());
  EXPECT_EQ(s.fillRate, 0.25);
  EXPECT_EQ(s.seed, 7u);
  EXPECT_EQ(s.initLatencySeconds, 0.0);
  EXPECT_EQ(s.loadLatencySeconds, 1.5);
  EXPECT_TRUE(s.headless);
  EXPECT_EQ(s.headlessShowSeconds, 3.0);
  EXPECT_EQ(s.interstitialCountdownSeconds, 2.0);
  EXPECT_EQ(s.rewardedCountdownSeconds, 4.0);
  EXPECT_TRUE(s.rewardedSkippable && s.failInit && s.failShow && s.simulateClicks);
  EXPECT_EQ(s.rewardAmount, 1000.0);
  EXPECT_EQ(s.currencyCode, "EUR");
  EXPECT_EQ(s.interstitialValueMicros, 1);
  EXPECT_EQ(s.rewardedValueMicros, 2);
  EXPECT_EQ(s.bannerValueMicros, 3);

  // A partial file changes only what it names.
  Settings partial = LoadSettings(Write(R"({"fillRate": 0})"));
  // Each load starts again from the defaults: nothing from the first file, such as seed 7, may
  // survive into this result.
  Settings expected;
  expected.fillRate = 0.0;
  EXPECT_EQ(SettingsToJson(partial), SettingsToJson(expected));
}

TEST_F(AdsSettingsTest, DamagedFilesFallBackToDefaultsWithAnError) {
  struct Case {
    const char* name;
    std::string text;
  };
  // The binary case passes its length because the text begins with a zero byte, which would
  // otherwise end the string at once and repeat the empty case. The last two cases are well-formed
  // JSON whose root is an array.
  const Case cases[] = {
      {"empty", ""},
      {"not json", "fillRate = 0.5"},
      {"truncated", R"({"fillRate": 0.)"},
      {"not an object", "[0.5]"},
      {"binary", std::string("\x00\xff\xfe{", 4)},
      {"nested too deeply", std::string(5000, '[') + std::string(5000, ']')},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    log_.Clear();
    Settings s = LoadSettings(Write(c.text));
    EXPECT_EQ(SettingsToJson(s), SettingsToJson(Settings{}));
    EXPECT_EQ(log_.Count(LogLevel::Error), 1);
    EXPECT_TRUE(log_.Contains(LogLevel::Error, "ads.json"));
  }
}

TEST_F(AdsSettingsTest, ABadValueKeepsThatKeysDefaultAndTheRestStillApplies) {
  struct Case {
    const char* key;
    const char* value;
  };
  // Values are raw JSON text, so a string carries its own quotes. For fillRate, 1.5 and -0.1 fall
  // on either side of the accepted range, while "all" has the wrong type.
  const Case cases[] = {
      {"fillRate", "1.5"},          {"fillRate", "-0.1"},        {"fillRate", "\"all\""},
      {"seed", "-3"},               {"loadLatencySeconds", "-1"}, {"loadLatencySeconds", "1e9"},
      {"headless", "1"},            {"rewardType", "\"\""},       {"rewardAmount", "-5"},
      {"bannerValueMicros", "0.5"}, {"currencyCode", "null"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.key) + " = " + c.value);
    log_.Clear();
    // For seed and -3 this gives {"rewardedSkippable": true, "seed": -3}. The valid first key
    // shows that one bad value does not discard its neighbours.
    Settings s = LoadSettings(Write(std::string("{\"rewardedSkippable\": true, \"") + c.key + "\": " + c.value + "}"));
    EXPECT_TRUE(s.rewardedSkippable);
    EXPECT_EQ(SettingsToJson(s)[c.key], SettingsToJson(Settings{})[c.key]);
    EXPECT_EQ(log_.Count(LogLevel::Error), 1);
    EXPECT_TRUE(log_.Contains(LogLevel::Error, std::string("\"") + c.key + "\""));
  }
}

TEST_F(AdsSettingsTest, UnknownKeysAreWarnedAboutAndIgnored) {
  Settings s = LoadSettings(Write(R"({"fillrate": 0, "loadLatencySeconds": 2})"));
  // Keys are matched by case, so the misspelt "fillrate": 0 leaves the default of 1.0 in place.
  EXPECT_EQ(s.fillRate, 1.0);
  EXPECT_EQ(s.loadLatencySeconds, 2.0);
  EXPECT_EQ(log_.Count(LogLevel::Error), 0);
  EXPECT_TRUE(log_.Contains(LogLevel::Warning, "\"fillrate\""));
}

TEST_F(AdsSettingsTest, ProgrammaticOverridesLayerOnTheFile) {
  Settings s = LoadSettings(Write(R"({"fillRate": 0.5, "loadLatencySeconds": 2})"));
  EXPECT_TRUE(ApplySettingsJson(s, nlohmann::json{{"fillRate", 0.0}}, "--ads-fill"));
  EXPECT_EQ(s.fillRate, 0.0);
  EXPECT_EQ(s.loadLatencySeconds, 2.0);
  // A refused override keeps the value already in s, here the 0.0 from the previous call, and does
  // not go back to the default of 1.0.
  EXPECT_FALSE(ApplySettingsJson(s, nlohmann::json{{"fillRate", 3}}, "--ads-fill"));
  EXPECT_EQ(s.fillRate, 0.0);
  EXPECT_TRUE(log_.Contains(LogLevel::Error, "--ads-fill"));
}

}  // namespace
