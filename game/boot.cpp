// The boot: types, systems and services of a run, from its options.
#include "game/boot.h"

#include <nlohmann/json.hpp>

#include "engine/anim/animator.h"
#include "engine/audio/audio_source.h"
#include "engine/audio/audio_system.h"
#include "engine/core/context.h"
#include "engine/core/log.h"
#include "engine/core/scene_file.h"
#include "engine/core/world.h"
#include "engine/dolly/dolly.h"
#include "engine/minimap/minimap.h"
#include "engine/nav/nav_components.h"
#include "engine/nav/nav_world.h"
#include "engine/physics/physics_world.h"
#include "engine/platform/application.h"
#include "engine/platform/background_writer.h"
#include "engine/platform/data_folder.h"
#include "engine/render_components/scene_components.h"
#include "engine/sdk/ads/ads_settings.h"
#include "engine/sdk/ads/network.h"
#include "engine/sdk/analytics/analytics.h"
#include "engine/traffic/traffic.h"
#include "engine/tween/tween.h"
#include "engine/ui/widgets.h"
#include "engine/vehicle/vehicle_controller.h"
#include "engine/vehicle/vehicle_scene_manager.h"
#include "engine/vehicle/vehicle_settings.h"
#include "game/core/game_manager.h"
#include "game/core/helper.h"
#include "game/core/save_data.h"
#include "game/core/zrk_save_load.h"
#include "game/gameplay/gameplay_manager.h"
#include "game/level/level_build_plan.h"
#include "game/level/zrk_game_controller.h"
#include "game/menus/menus.h"
#include "game/replay/ghost_race.h"
#include "game/replay/replay_system.h"
#include "game/score/score_meter.h"
#include "game/score/score_records.h"
#include "game/services/house_ad_view.h"
#include "game/services/my_ads_manager.h"
#include "game/services/services.h"
#include "game/services/zrk_ads_manager.h"
#include "game/world/world_types.h"

namespace game {
namespace {

// Every component type the content may name. Registering again keeps the first declaration.
void RegisterAllTypes() {
  engine::RegisterUiTypes();
  engine::RegisterAudioTypes();
  engine::RegisterRenderTypes();
  engine::RegisterPhysicsTypes();
  engine::RegisterVehicleTypes();
  engine::RegisterMinimapTypes();
  engine::RegisterAnimTypes();
  engine::RegisterDollyTypes();
  engine::RegisterNavTypes();
  engine::RegisterTrafficTypes();
  RegisterMenusTypes();
  RegisterServicesTypes();
  RegisterGameplayTypes();
  RegisterLevelTypes();
  RegisterWorldTypes();
  RegisterScoreTypes();
  RegisterGhostTypes();
  RegisterReplayTypes();
}

// content/config.json: settings that ship with the game (the package identifier).
void LoadConfig(const std::filesystem::path& content) {
  nlohmann::ordered_json config;
  std::string error;
  if (!engine::SceneBuild::ReadJsonFile(content / "config.json", config, error)) {
    engine::Log::Warning("No game configuration (" + error + "); using defaults");
    return;
  }
  if (config.contains("identifier") && config["identifier"].is_string())
    engine::Application::SetIdentifier(config["identifier"].get<std::string>());
}

bool ConfigureAds(const std::filesystem::path& dataFolder, const BootOptions& options) {
  engine::ads::Settings settings = engine::ads::LoadSettings(dataFolder / "ads.json");
  if (!options.window) settings.headless = true;
  bool ok = true;
  for (const auto& [key, value] : options.adsFlags) {
    std::string error;
    if (!ApplyAdsSetting(settings, key, value, error)) {
      engine::Log::Error(error);
      ok = false;
    }
  }
  if (options.tuneAds) options.tuneAds(settings);
  engine::ads::Network::Configure(settings);
  return ok;
}

}  // namespace

bool BootWorld(engine::World& world, const BootOptions& options) {
  RegisterAllTypes();
  // What the facades below set belongs to `world`, whichever world is newest.
  engine::World::CurrentScope current(world);
  if (options.dataFolder) engine::DataFolder::SetOverride(*options.dataFolder);
  world.SetContentRoot(options.contentRoot);
  world.random().Seed(options.seed);
  if (!options.contentRoot.empty()) LoadConfig(options.contentRoot);
  world.SetBuildPlanner(&PlanLevelBuild);
  // Headless runs record the addresses the game opens (expect-url) and start no browser.
  engine::Application::SetUrlOpeningEnabled(options.window);
  Helper::SetRemoveAdvertisements(&ZRK_AdsManager::RemoveAdvertisements);

  // Frame-start order: the mixer, the openers, the ad network, analytics (then the window's
  // pointer, which the window backend adds when it opens).
  world.AddSystem<engine::AudioSystem>(options.window ? engine::Mixer::Mode::Device : engine::Mixer::Mode::NullDevice);
  world.AddSystem<engine::ApplicationSystem>();
  // Driving: the physics world (its fixed step and trigger events). The player's vehicle and the
  // control scheme are data, entries of the world's context (VehicleSceneManager, VehicleSettings).
  world.AddSystem<engine::PhysicsWorld>();
  // Update-phase order after the components' Update: the physics' drawn poses, pedestrians' crowd,
  // the traffic (which reads the bus where it is drawn), then the tweens and the animators.
  // Components would make each on first use; the boot makes every one here, in this order.
  world.AddSystem<engine::NavWorld>();
  world.AddSystem<engine::TrafficSystem>();
  world.AddSystem<engine::TweenSystem>();
  world.AddSystem<engine::AnimatorSystem>();
  if (!options.services) return true;
  world.AddSystem<engine::ads::NetworkSystem>();
  world.AddSystem<engine::analytics::AnalyticsSystem>();

  const std::filesystem::path data = engine::DataFolder::Path();
  if (options.analytics) engine::analytics::Analytics::Start(data / "analytics.db");
  const bool adsOk = ConfigureAds(data, options);
  if (options.houseAdView) CreateHouseAdView(world);
  return adsOk;
}

void ResetProcessState() {
  // The game keeps its state in the world's context (the session, the save slot, the live
  // managers); the score's records are the one store of its own still held by the process.
  engine::BackgroundWriter::Flush();  // the last run's writes land (and are said) before the next one
  ScoreRecords::ResetForTests();
  engine::ResetProcessState();
}

}  // namespace game
