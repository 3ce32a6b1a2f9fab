// The services module's types, ad settings from text, and the analytics report.
#include "game/services/services.h"

#include <nlohmann/json.hpp>

#include "engine/core/reflection.h"
#include "engine/sdk/ads/ads_settings.h"
#include "engine/sdk/analytics/report.h"
#include "game/services/analytics_reporter.h"
#include "game/services/house_ad_view.h"
#include "game/services/my_ads_manager.h"
#include "game/services/zrk_offer_wall.h"

namespace game {

namespace ads = engine::ads;

void RegisterServicesTypes() {
  // The string is the name the type is registered under, separate from the C++ name, so renaming
  // the class alone leaves it unchanged.
  engine::RegisterComponent<MyAdsManager>("MyAdsManager");
  engine::RegisterComponent<AnalyticsReporter>("AnalyticsReporter");
  engine::RegisterComponent<ZRK_OfferWall>("ZRK_OfferWall");
  engine::RegisterComponent<HouseAdView>("HouseAdView");
}

bool ApplyAdsSetting(ads::Settings& settings, const std::string& key, const std::string& value, std::string& error) {
  // The settings' own JSON form serves as the list of valid keys and shows each one's type, so no
  // separate table is needed here.
  const nlohmann::json current = ads::SettingsToJson(settings);
  if (!current.contains(key)) {
    error = "unknown ad network setting \"" + key + "\"";
    return false;
  }
  // Text fields take the text as it stands; the others read it as JSON (0.5, true, 42).
  nlohmann::json parsed = current.at(key).is_string() ? nlohmann::json(value) : nlohmann::json::parse(value, nullptr, false);
  // Parsing runs with exceptions off, so malformed text such as "abc" for a number comes back as a
  // discarded value.
  if (parsed.is_discarded()) {
    error = "bad value for the ad network setting \"" + key + "\": " + value;
    return false;
  }
  // Applied to a copy, so a value that parses but is refused leaves the caller's settings
  // untouched.
  ads::Settings changed = settings;
  if (!ads::ApplySettingsJson(changed, nlohmann::json{{key, parsed}}, "--ads-" + key)) {
    error = "bad value for the ad network setting \"" + key + "\": " + value;
    return false;
  }
  settings = changed;
  return true;
}

int RunAnalyticsReport(const std::filesystem::path& dataFolder, std::ostream& out) {
  // Turns success into a process exit code.
  return engine::analytics::WriteReport(dataFolder / "analytics.db", out) ? 0 : 1;
}

}  // namespace game
