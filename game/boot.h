// One boot for every run of the game: the app, the test supports, the window tests and the
// benchmarks all make a World and hand it to BootWorld with a small options record.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <string>

namespace engine {
class World;
namespace ads {
struct Settings;
}
}  // namespace engine

namespace game {

struct BootOptions {
  // Where scenes/, prefabs/ and config.json are; empty for a run of code scenes only.
  std::filesystem::path contentRoot;
  // The save file, preferences and analytics store; unset: $BUSWAY_DATA_DIR, else
  // $XDG_DATA_HOME/busway, else ~/.local/share/busway.
  std::optional<std::filesystem::path> dataFolder;
  // A window's run: the sound device, URLs opened for real, ads that wait for their close
  // button. Headless: the null mixer, URLs only recorded, shown ads close by themselves.
  bool window = false;
  uint64_t seed = 1;
  // The ad network reads "<data folder>/ads.json", then these (--ads-KEY VALUE), then `tuneAds`.
  std::map<std::string, std::string> adsFlags;
  std::function<void(engine::ads::Settings&)> tuneAds;
  // The ad network, analytics and the panel of a shown ad; off, the data folder is not
  // touched (the validator).
  bool services = true;
  // The analytics store "<data folder>/analytics.db" opened at boot.
  bool analytics = true;
  // The persistent panel that draws a shown full-screen ad.
  bool houseAdView = true;
};

// Registers every component type (once per process), then gives `world` its content root,
// data folder, seed and game configuration, its systems (audio, the application's openers,
// the ad network, analytics) and the game's services. False when an ads setting was bad
// (logged; the rest applies).
bool BootWorld(engine::World& world, const BootOptions& options);

// The one reset point of what outlives worlds: engine::ResetProcessState(). The game's own state
// (the session, the save record, the live ads and gameplay managers) lives in each world's
// context and goes with it. Test fixtures and benchmarks call it around each case; a run of the
// game never needs it.
void ResetProcessState();

}  // namespace game
