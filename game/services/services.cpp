// Start-up, frame tick and report of the ad network and analytics.
#include "game/services/services.h"

#include "engine/core/world.h"
#include "engine/platform/application.h"

#include "game/services/house_ad_view.h"

#include <nlohmann/json.hpp>

#include "engine/core/log.h"
#include "engine/core/reflection.h"
#include "engine/core/world.h"
#include "engine/sdk/ads/ads_settings.h"
#include "engine/sdk/ads/network.h"
#include "engine/sdk/analytics/analytics.h"
#include "engine/sdk/analytics/report.h"
#include "game/core/helper.h"
#include "game/services/analytics_reporter.h"
#include "game/services/my_ads_manager.h"
#include "game/services/zrk_ads_manager.h"
#include "game/services/zrk_offer_wall.h"

namespace game {

namespace ads = engine::ads;

void RegisterServicesTypes() {
  engine::RegisterComponent<MyAdsManager>("MyAdsManager");
  engine::RegisterComponent<AnalyticsReporter>("AnalyticsReporter");
  engine::RegisterComponent<ZRK_OfferWall>("ZRK_OfferWall");
  engine::RegisterComponent<HouseAdView>("HouseAdView");
  Helper::SetRemoveAdvertisements(&ZRK_AdsManager::RemoveAdvertisements);
}

bool ApplyAdsSetting(ads::Settings& settings, const std::string& key, const std::string& value, std::string& error) {
  const nlohmann::json current = ads::SettingsToJson(settings);
  if (!current.contains(key)) {
    error = "unknown ad network setting \"" + key + "\"";
    return false;
  }
  // Text fields take the text as it stands; the others read it as JSON (0.5, true, 42).
  nlohmann::json parsed = current.at(key).is_string() ? nlohmann::json(value) : nlohmann::json::parse(value, nullptr, false);
  if (parsed.is_discarded()) {
    error = "bad value for the ad network setting \"" + key + "\": " + value;
    return false;
  }
  ads::Settings changed = settings;
  if (!ads::ApplySettingsJson(changed, nlohmann::json{{key, parsed}}, "--ads-" + key)) {
    error = "bad value for the ad network setting \"" + key + "\": " + value;
    return false;
  }
  settings = changed;
  return true;
}

bool StartServices(const std::filesystem::path& dataFolder, const ServicesOptions& options) {
  engine::analytics::Analytics::Start(dataFolder / "analytics.db");

  ads::Settings settings = ads::LoadSettings(dataFolder / "ads.json");
  if (options.headless) settings.headless = true;
  bool ok = true;
  for (const auto& [key, value] : options.adsFlags) {
    std::string error;
    if (!ApplyAdsSetting(settings, key, value, error)) {
      engine::Log::Error(error);
      ok = false;
    }
  }
  ads::Network::Configure(settings);
  return ok;
}

void StopServices() { engine::analytics::Analytics::Stop(); }

void TickServices(double realDt) {
  ads::Network::Tick(realDt);
  engine::analytics::Analytics::Tick();
}

namespace {
class ServicesSystem final : public engine::System {
 public:
  std::string_view Name() const override { return "Services"; }
  void OnCreated() override { world().RunIn(*this, engine::Phase::FrameStart); }
  void Run(engine::Phase, double realDt) override {
    engine::Application::ReapOpeners();
    TickServices(realDt);
  }
};
}  // namespace

void AttachServices(engine::World& world) { world.AddSystem<ServicesSystem>(); }

int RunAnalyticsReport(const std::filesystem::path& dataFolder, std::ostream& out) {
  return engine::analytics::WriteReport(dataFolder / "analytics.db", out) ? 0 : 1;
}

}  // namespace game
