// Starting, ticking and reporting the services of the run: the ad network and analytics.
#pragma once

#include <filesystem>
#include <iosfwd>
#include <map>
#include <string>

namespace engine {
class World;
namespace ads {
struct Settings;
}
}  // namespace engine

namespace game {

struct ServicesOptions {
  bool headless = false;  // no one to press close: shown ads close by themselves
  // --ads-KEY VALUE flags, over "ads.json": keys as in that file ("fillRate" "0").
  std::map<std::string, std::string> adsFlags;
};

// Registers MyAdsManager, AnalyticsReporter and ZRK_OfferWall, and connects the unlock
// operations to the ads facade.
void RegisterServicesTypes();

// Opens the analytics store "<dataFolder>/analytics.db" and configures the ad network from
// "<dataFolder>/ads.json", then the flags. False when a setting was bad (logged; the rest applies).
bool StartServices(const std::filesystem::path& dataFolder, const ServicesOptions& options);
// Closes the analytics store.
void StopServices();

// Once per frame with the real seconds elapsed: delivers the networks' callbacks.
void TickServices(double realDt);
// Ticks the services at the start of each of the world's frames (after input, before the
// fixed steps, so a notification is handled before that frame's Update), and reaps finished
// URL openers so none lingers as a zombie.
void AttachServices(engine::World& world);

// Sets one ad network setting from text, as a flag or the runner gives it; false with `error`.
bool ApplyAdsSetting(engine::ads::Settings& settings, const std::string& key, const std::string& value,
                     std::string& error);

// `busway --analytics-report`: the store of `dataFolder` summarised on `out`; 0, or 1 when
// there is no readable store.
int RunAnalyticsReport(const std::filesystem::path& dataFolder, std::ostream& out);

}  // namespace game
