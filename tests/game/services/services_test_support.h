// A world with the services attached, a scratch data folder and a fast offline ad network.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>

#include "engine/core/log.h"
#include "engine/core/world.h"
#include "engine/platform/data_folder.h"
#include "engine/platform/player_prefs.h"
#include "engine/sdk/ads/network.h"
#include "engine/sdk/analytics/analytics.h"
#include "game/core/game_manager.h"
#include "game/core/save_data.h"
#include "game/services/my_ads_manager.h"
#include "game/boot.h"
#include "game/services/services.h"
#include "tests/engine/platform/platform_test_support.h"

namespace services_test {

// Short times so a whole show fits in a few seconds: ads fill 0.6 s after start-up, the
// countdowns take 1 s and a headless show closes itself after 2 s.
inline engine::ads::Settings FastSettings() {
  engine::ads::Settings s;
  s.initLatencySeconds = 0.1;
  s.loadLatencySeconds = 0.5;
  s.headless = true;
  s.headlessShowSeconds = 2.0;
  s.interstitialCountdownSeconds = 1.0;
  s.interstitialCapSeconds = 0.0;
  s.rewardedCountdownSeconds = 1.0;
  return s;
}

class ServicesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    game::ResetProcessState();
    NewWorld();
    game::SaveData::SetInstance(std::make_unique<game::SaveData>());
  }
  void TearDown() override {
    world_.reset();
    game::ResetProcessState();
  }

  // A fresh booted world in place of the current one: what the old one held is gone with it.
  // The save record is the world's too; the new one gets a copy, as a run would load it from the file.
  void NewWorld(const std::function<void(game::BootOptions&)>& change = {}) {
    std::unique_ptr<game::SaveData> record;
    if (world_ && game::SaveData::Instance()) record = std::make_unique<game::SaveData>(*game::SaveData::Instance());
    world_.reset();
    world_ = std::make_unique<engine::World>();
    if (record) game::SaveData::SetInstance(std::move(record));
    game::BootOptions boot;
    boot.dataFolder = dir_.path();
    boot.analytics = false;  // the reporter's tests open the store themselves
    boot.houseAdView = false;
    boot.tuneAds = [](engine::ads::Settings& s) { s = FastSettings(); };
    if (change) change(boot);
    boot_ok_ = game::BootWorld(*world_, boot);
  }

  engine::World& world() { return *world_; }

  // A scene holding one ads manager, set up by `configure` before it wakes; loaded now.
  game::MyAdsManager& LoadManagerScene(const std::string& scene,
                                       std::function<void(game::MyAdsManager&)> configure = {}) {
    world().RegisterScene(scene, [configure](engine::World& w) {
      auto& manager = w.CreateGameObject("AdsManager").AddComponent<game::MyAdsManager>();
      if (configure) configure(manager);
    });
    EXPECT_TRUE(world().LoadSceneNow(scene));
    return *game::MyAdsManager::Instance.Get();
  }

  // Real time passes in frames of 1/60 s.
  void Run(double seconds) {
    const int frames = static_cast<int>(seconds * 60 + 0.5);
    for (int i = 0; i < frames; ++i) world().Step(1.0 / 60);
  }

  // Changes the network's settings from now on.
  static void Configure(const std::function<void(engine::ads::Settings&)>& change) {
    engine::ads::Settings s = engine::ads::Network::CurrentSettings();
    change(s);
    engine::ads::Network::Configure(s);
  }

  engine::LogCapture log_;
  engine::testing::TempDir dir_;
  std::unique_ptr<engine::World> world_;
  bool boot_ok_ = false;
};

}  // namespace services_test
