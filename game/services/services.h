// The services module's types, the text form of ad network settings, and the analytics report.
#pragma once

#include <filesystem>
#include <iosfwd>
#include <string>

namespace engine::ads {
struct Settings;
}

namespace game {

// Registers MyAdsManager, AnalyticsReporter, ZRK_OfferWall and HouseAdView. The ad network,
// analytics and the unlock's route to the ads facade are installed by the boot (game/boot.h).
void RegisterServicesTypes();

// Sets one ad network setting from text, as a flag or the runner gives it; false with `error`.
bool ApplyAdsSetting(engine::ads::Settings& settings, const std::string& key, const std::string& value,
                     std::string& error);

// `busway --analytics-report`: the store of `dataFolder` summarised on `out`; 0, or 1 when
// there is no readable store.
int RunAnalyticsReport(const std::filesystem::path& dataFolder, std::ostream& out);

}  // namespace game
