// Starting the services from the data folder and flags, the rewarded coins, and the unlock that
// removes the banner through the facade.
#include <gtest/gtest.h>

#include <fstream>

#include "engine/sdk/ads/banner_view.h"
#include "engine/sdk/ads/ads_settings.h"
#include "game/core/helper.h"
#include "game/core/zrk_save_load.h"
#include "game/services/rewarded_coins.h"
#include "game/services/zrk_ads_manager.h"
#include "services_test_support.h"

namespace {

using engine::LogLevel;
namespace ads = engine::ads;

// Adds nothing to the base fixture and only gives these tests their own suite name. Tests that
// need other boot options call NewWorld again, which replaces the world from SetUp.
class StartServicesTest : public services_test::ServicesTest {};

TEST_F(StartServicesTest, AdsSettingsComeFromTheDataFolderThenTheFlags) {
  // The file has to exist before NewWorld, since settings are read during boot.
  std::ofstream(dir_.path() / "ads.json") << R"({"fillRate": 0.25, "loadLatencySeconds": 2, "rewardType": "gems"})";
  NewWorld([](game::BootOptions& boot) {
    // Two of these names are also in the file. The flags win, giving 0.75 over 2 and "123" over
    // "gems", while fillRate keeps the file's 0.25.
    boot.adsFlags = {{"loadLatencySeconds", "0.75"}, {"rewardType", "123"}, {"failShow", "true"}};
    // The default hook replaces the settings with FastSettings, which would hide the values under
    // test.
    boot.tuneAds = nullptr;
    boot.analytics = true;
  });
  EXPECT_TRUE(boot_ok_);
  const ads::Settings& s = ads::Network::CurrentSettings();
  EXPECT_DOUBLE_EQ(s.fillRate, 0.25);
  EXPECT_DOUBLE_EQ(s.loadLatencySeconds, 0.75);
  EXPECT_EQ(s.rewardType, "123");  // a text setting keeps digits as text
  EXPECT_TRUE(s.failShow);
  EXPECT_TRUE(s.headless) << "a boot without a window";
  EXPECT_TRUE(engine::analytics::Analytics::IsRecording());
  EXPECT_TRUE(std::filesystem::exists(dir_.path() / "analytics.db"));
}

TEST_F(StartServicesTest, BadFlagsAreReportedAndTheRestApplies) {
  NewWorld([](game::BootOptions& boot) {
    // An unknown name, an unreadable number and a valid entry. Boot returns false, yet the valid
    // one is applied and fillRate stays at 1.0.
    boot.adsFlags = {{"fillRat", "0"}, {"fillRate", "lots"}, {"headlessShowSeconds", "3"}};
    boot.tuneAds = nullptr;
  });
  EXPECT_FALSE(boot_ok_);
  EXPECT_TRUE(log_.Contains(LogLevel::Error, "unknown ad network setting \"fillRat\""));
  EXPECT_TRUE(log_.Contains(LogLevel::Error, "bad value for the ad network setting \"fillRate\": lots"));
  EXPECT_DOUBLE_EQ(ads::Network::CurrentSettings().fillRate, 1.0);
  EXPECT_DOUBLE_EQ(ads::Network::CurrentSettings().headlessShowSeconds, 3.0);
}

TEST_F(StartServicesTest, RewardedCoinsAreAddedAndSaved) {
  game::SaveData::Instance()->Coins = 250;
  // The payment is 1000 coins: 250 + 1000 = 1250.
  EXPECT_EQ(game::AddRewardedVideoCoins(), 1250);
  // Swapping in fresh save data means the 1250 read below can only come from what was saved.
  game::SaveData::SetInstance(std::make_unique<game::SaveData>());
  game::ZRK_SaveLoad::LoadProgress();
  EXPECT_EQ(game::SaveData::Instance()->Coins, 1250);

  // Near the top of the balance the payment saturates instead of wrapping negative.
  game::SaveData::Instance()->Coins = 2147483000;
  // 2147483000 + 1000 would pass the largest 32-bit int by 353, so the balance stops at
  // 2147483647.
  EXPECT_EQ(game::AddRewardedVideoCoins(), 2147483647);

  // Without save data there is no balance to pay into, and the result is empty instead of a
  // number.
  game::SaveData::SetInstance(nullptr);
  EXPECT_EQ(game::AddRewardedVideoCoins(), std::nullopt);
}

TEST_F(StartServicesTest, UnlockEverythingHidesTheBannerThroughTheFacade) {
  LoadManagerScene("Menu");
  game::ZRK_AdsManager::ShowBanner();
  Run(1.0);
  // Looks up the manager's own banner by id on each call, so every check sees the network's
  // current state.
  const auto visible = [] {
    for (const auto& b : ads::Network::Banners())
      if (b.id == game::MyAdsManager::Instance->BannerView()->Id()) return b.visible;
    return false;
  };
  ASSERT_TRUE(visible());
  game::Helper::UnlockEverything();
  // No frame runs between the unlock and this check, so the banner must be hidden within the call
  // itself.
  EXPECT_FALSE(visible());
  EXPECT_TRUE(game::SaveData::Instance()->RemoveAds);
  // And it stays down: the gate now refuses the banner.
  game::ZRK_AdsManager::ShowBanner();
  EXPECT_FALSE(visible());
  EXPECT_TRUE(log_.Contains(LogLevel::Warning, game::ZRK_AdsManager::kNotFound));
}

}  // namespace
