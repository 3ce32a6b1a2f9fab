// The ads manager and its facade against the offline network: preloading, rewards paid once,
// nothing ready, the remove-ads gate, identifiers, duplicates and pause/resume.
#include <gtest/gtest.h>

#include <fstream>

#include "engine/sdk/ads/banner_view.h"
#include "game/services/zrk_ads_manager.h"
#include "services_test_support.h"

namespace {

using engine::LogLevel;
using game::MyAdsManager;
using game::ZRK_AdsManager;
namespace ads = engine::ads;

// Runs the ads manager against the offline network and judges it by captured log lines, by the
// network's own list of banners and its current full-screen ad, and by counters that the reward
// actions raise. Requests enter through the static facade, which passes them to the one
// MyAdsManager instance; that instance, the pending reward action and the log switch are static
// state shared by a whole test. The network answers as time is stepped, so a test must call Run
// between a load or show and the check of its result. Log counts include the loads made at
// start-up unless the test clears the log first.
class AdsManagerTest : public services_test::ServicesTest {
 protected:
  // A manager whose interstitial and rewarded ad have arrived.
  MyAdsManager& ReadyManager(std::function<void(MyAdsManager&)> configure = {}) {
    // One second of stepping is enough for both loads to arrive. The two checks record a failure
    // but still return the manager, so this helper suits only a network that fills requests.
    MyAdsManager& manager = LoadManagerScene("Menu", std::move(configure));
    Run(1.0);
    EXPECT_TRUE(manager.HasInterstitial());
    EXPECT_TRUE(manager.HasRewarded());
    return manager;
  }

  // Sets the mode and names every unit differently, so each can be told apart.
  static std::function<void(MyAdsManager&)> WithOwnUnits(game::AdType type) {
    // Has to be applied before the manager starts, because starting replaces some of these units:
    // test mode overwrites the first four, live mode only the banner and the interstitial.
    return [type](MyAdsManager& m) {
      m.adType = type;
      m.bannerId = "mine/banner";
      m.rectBannerId = "mine/rect";
      m.interstitialId = "mine/interstitial";
      m.rewardedId = "mine/rewarded";
      m.liveBannerId = "live/banner";
      m.liveInterstitialId = "live/interstitial";
    };
  }

  // The counter is held by reference, so it must still exist when the action runs, which can be
  // many frames after the request.
  std::function<void()> Counting(int& runs) {
    return [&runs] { ++runs; };
  }

  int Lines(const std::string& text) const { return log_.CountContaining(text); }

  // Looks up the network's own record of the manager's banner, so a check does not rest on what
  // the manager believes. Gives nothing when the manager has no view or the network no longer
  // lists it. The result is a copy: call again after a change to see the new state.
  std::optional<ads::BannerState> Banner(const MyAdsManager& manager) const {
    if (!manager.BannerView()) return std::nullopt;
    for (const auto& banner : ads::Network::Banners())
      if (banner.id == manager.BannerView()->Id()) return banner;
    return std::nullopt;
  }
};

TEST_F(AdsManagerTest, StartUpPreloadsBothFormatsAndAHiddenBannerAndSurvivesSceneLoads) {
  MyAdsManager& manager = LoadManagerScene("Menu");
  EXPECT_TRUE(log_.Contains("Loading interstitial ad."));
  EXPECT_TRUE(log_.Contains("Loading rewarded ad."));
  // The loads have been asked for but no time has passed, so neither ad can have arrived yet.
  EXPECT_FALSE(manager.HasInterstitial());
  Run(1.0);
  for (const char* line : {"Initialized", "Creating banner view.", "Banner view created.", "Loading banner ad.",
                           "Banner ad loaded."}) {
    EXPECT_EQ(Lines(line), 1) << line;
  }
  // Creation loads both formats, and the first resume (which brings the banner) again.
  for (const char* line : {"Loading interstitial ad.", "Interstitial ad loaded.", "Loading rewarded ad.",
                           "Rewarded ad loaded."}) {
    EXPECT_EQ(Lines(line), 2) << line;
  }
  EXPECT_TRUE(manager.HasInterstitial());
  EXPECT_TRUE(manager.HasRewarded());
  // A loaded banner waits for ShowBanner.
  ASSERT_TRUE(Banner(manager));
  EXPECT_TRUE(Banner(manager)->loaded);
  EXPECT_FALSE(Banner(manager)->visible);

  world().RegisterScene("Other", [](engine::World& w) { w.CreateGameObject("Nothing"); });
  world().LoadScene("Other");
  Run(0.1);
  EXPECT_EQ(world().ActiveSceneName(), "Other");
  // The manager must be the same object after the scene change, with its loaded ads intact; the
  // unchanged load count below shows that they were kept and not fetched again.
  ASSERT_EQ(MyAdsManager::Instance.Get(), &manager);
  EXPECT_TRUE(manager.HasInterstitial());
  EXPECT_TRUE(manager.HasRewarded());
  EXPECT_EQ(Lines("Loading interstitial ad."), 2);
}

// However the video ends, its reward action runs once.
struct RewardCase {
  // Used as the suffix of the test's name, so it must be unique and made of letters, digits or
  // underscores, as GoogleTest requires.
  const char* name;
  bool skippable;      // the close button is there from the start
  double closeAfter;   // the player presses close this long after the show; < 0: never (headless closes)
  bool rewardEarned;   // the network's earned-reward callback ran ("Rewarded 10 coins")
};

class RewardPaidOnce : public AdsManagerTest, public ::testing::WithParamInterface<RewardCase> {};

TEST_P(RewardPaidOnce, AtTheFirstOfPaidAndClosed) {
  const RewardCase& c = GetParam();
  // Set before the manager exists, so the ads it loads at start-up already fall under this
  // setting.
  Configure([&](ads::Settings& s) { s.rewardedSkippable = c.skippable; });
  ReadyManager();
  int runs = 0;
  ZRK_AdsManager::ShowRewardedVideo(Counting(runs));
  EXPECT_TRUE(log_.Contains("Showing rewarded ad."));
  ASSERT_TRUE(ads::Network::CurrentFullScreenAd());
  // With closeAfter at 0 no frame passes between the show and the close, so the paid notification
  // has not been delivered yet and this check would be too early.
  if (c.closeAfter != 0) {
    // Paid arrives with the opening: the reward does not wait for the close.
    Run(0.1);
    EXPECT_EQ(runs, 1);
    EXPECT_TRUE(ads::Network::CurrentFullScreenAd());
  }
  if (c.closeAfter >= 0) {
    // The 0.1 s already run is taken off: 0.2 leaves 0.1 and 1.5 leaves 1.4. For 0.0 the
    // difference is -0.1, which max turns into no wait.
    Run(std::max(0.0, c.closeAfter - 0.1));
    EXPECT_TRUE(ads::Network::Close());
  }
  // Long enough for an ad that nobody closes to close itself, and for late notifications to
  // arrive, so a second payment would be counted.
  Run(3.0);
  EXPECT_FALSE(ads::Network::CurrentFullScreenAd());
  EXPECT_EQ(runs, 1);
  EXPECT_EQ(Lines("Rewarded ad paid 25000 USD"), 1);
  // The network's earned-reward callback comes only when the video was watched long enough. The
  // player's reward does not depend on it, as runs is 1 in all four cases.
  EXPECT_EQ(Lines("Rewarded 10 coins"), c.rewardEarned ? 1 : 0);
  // The action is emptied once it has run, which is what keeps the later close from paying a
  // second time.
  EXPECT_FALSE(MyAdsManager::onRewardedVideoCompleteEvent);
  // The next video is on its way: requested at the show and again at the close.
  EXPECT_TRUE(MyAdsManager::Instance->HasRewarded());
  EXPECT_EQ(Lines("Loading rewarded ad."), 2 + 2);
}

INSTANTIATE_TEST_SUITE_P(Endings, RewardPaidOnce,
                         ::testing::Values(RewardCase{"ClosedByItselfAfterTheCountdown", false, -1, true},
                                           RewardCase{"ClosedEarly", true, 0.2, false},
                                           RewardCase{"ClosedRightAway", true, 0.0, false},
                                           RewardCase{"WatchedThenClosed", false, 1.5, true}),
                         [](const auto& info) { return std::string(info.param.name); });

// No frame passes between the two calls. The second is refused because the first took the loaded
// ad, yet its action still takes the pending place, so the first video's notification pays the
// second action: first stays 0 and second becomes 1.
TEST_F(AdsManagerTest, ASecondRequestBeforeTheNotificationsReplacesThePendingAction) {
  ReadyManager();
  int first = 0, second = 0;
  ZRK_AdsManager::ShowRewardedVideo(Counting(first));
  ZRK_AdsManager::ShowRewardedVideo(Counting(second));  // nothing loaded yet for this one
  EXPECT_TRUE(log_.Contains(LogLevel::Error, "Rewarded ad not ready."));
  Run(4.0);
  EXPECT_EQ(first, 0);
  EXPECT_EQ(second, 1);
}

TEST_F(AdsManagerTest, InterstitialWithNothingLoadedLogsAndRequestsANewLoadAtOnce) {
  Configure([](ads::Settings& s) { s.fillRate = 0; });
  MyAdsManager& manager = LoadManagerScene("Menu");
  Run(1.0);
  EXPECT_TRUE(log_.Contains(LogLevel::Error, "Interstitial ad failed: Code: 3, Message: No fill., Domain: busway.ads"));
  log_.Clear();

  // The refused show is itself what asks for a new load. The log was cleared just before, so the
  // count of 1 below is this request alone.
  ZRK_AdsManager::ShowInterstitial();
  EXPECT_TRUE(log_.Contains(LogLevel::Error, "Interstitial ad not ready."));
  EXPECT_EQ(Lines("Loading interstitial ad."), 1);
  EXPECT_FALSE(ads::Network::CurrentFullScreenAd());

  // The load from the refused show is still out and is answered under the new fill rate, so the
  // interstitial arrives without another request.
  Configure([](ads::Settings& s) { s.fillRate = 1; });
  Run(1.0);
  EXPECT_TRUE(manager.HasInterstitial());
  ZRK_AdsManager::ShowInterstitial();
  EXPECT_TRUE(log_.Contains("Showing interstitial ad."));
  ASSERT_TRUE(ads::Network::CurrentFullScreenAd());
  EXPECT_EQ(ads::Network::CurrentFullScreenAd()->format, ads::AdFormat::Interstitial);
  Run(3.0);
  for (const char* line : {"Interstitial ad opened full screen.", "Interstitial ad impression recorded.",
                           "Interstitial ad paid 12000 USD"}) {
    EXPECT_EQ(Lines(line), 1) << line;
  }
  // Loads since start-up: the failed show, the good show, the close.
  EXPECT_EQ(Lines("Loading interstitial ad."), 3);
}

TEST_F(AdsManagerTest, RewardedWithNothingLoadedPaysNothingAndFetchesAnotherAd) {
  Configure([](ads::Settings& s) { s.fillRate = 0; });
  MyAdsManager& manager = LoadManagerScene("Menu");
  Run(1.0);
  EXPECT_TRUE(log_.Contains(LogLevel::Error, "Rewarded ad failed: Code: 3, Message: No fill., Domain: busway.ads"));
  log_.Clear();

  int runs = 0;
  ZRK_AdsManager::ShowRewardedVideo(Counting(runs));
  EXPECT_TRUE(log_.Contains(LogLevel::Error, "Rewarded ad not ready."));
  EXPECT_FALSE(log_.Contains("Showing rewarded ad."));
  EXPECT_EQ(Lines("Loading rewarded ad."), 1);
  // Pressing again while that load is out asks for no other.
  ZRK_AdsManager::ShowRewardedVideo(Counting(runs));
  EXPECT_EQ(Lines("Loading rewarded ad."), 1);
  Run(3.0);
  EXPECT_EQ(runs, 0);

  // Once the network fills again, the button works without a focus change.
  Configure([](ads::Settings& s) { s.fillRate = 1; });
  // This press finds nothing and only starts the load; the next one shows the video. The final
  // count of 1 proves that the refused press is not paid later as well.
  ZRK_AdsManager::ShowRewardedVideo(Counting(runs));
  Run(1.0);
  ASSERT_TRUE(manager.HasRewarded());
  ZRK_AdsManager::ShowRewardedVideo(Counting(runs));
  Run(3.0);
  EXPECT_EQ(runs, 1);
}

TEST_F(AdsManagerTest, RemoveAdsGatesBannersAndInterstitialsButNotRewardedVideos) {
  for (bool removed : {false, true}) {
    SCOPED_TRACE(removed ? "ads removed" : "ads on");
    log_.Clear();
    // Set before the manager is loaded. ReadyManager still expects both ads to arrive with ads
    // removed: the flag stops showing, not loading.
    game::SaveData::Instance()->RemoveAds = removed;
    MyAdsManager& manager = ReadyManager();

    ZRK_AdsManager::ShowBanner();
    Run(0.1);
    EXPECT_EQ(Banner(manager)->visible, !removed);
    ZRK_AdsManager::ShowInterstitial();
    EXPECT_EQ(log_.Contains("Showing interstitial ad."), !removed);
    EXPECT_EQ(ads::Network::CurrentFullScreenAd().has_value(), !removed);
    // One warning each for the banner and the interstitial. The rewarded video comes after this
    // check and is expected to show in both rounds.
    EXPECT_EQ(log_.Count(LogLevel::Warning), removed ? 2 : 0);
    EXPECT_EQ(log_.CountContaining(ZRK_AdsManager::kNotFound), removed ? 2 : 0);
    // Gives the interstitial of the first round time to close itself before the video is asked
    // for.
    Run(3.0);

    int runs = 0;
    ZRK_AdsManager::ShowRewardedVideo(Counting(runs));
    EXPECT_TRUE(log_.Contains("Showing rewarded ad."));
    Run(3.0);
    EXPECT_EQ(runs, 1);

    // HideBanner is never gated.
    ZRK_AdsManager::HideBanner();
    EXPECT_FALSE(Banner(manager)->visible);
    // The manager survives scene loads, so the second round needs a new world to start with one
    // that has seen only its own flag.
    NewWorld();
  }
}

TEST_F(AdsManagerTest, FacadeWithoutAManagerOrSaveRecordWarnsAndGoesOn) {
  int runs = 0;
  ZRK_AdsManager::ShowRewardedVideo(Counting(runs));
  ZRK_AdsManager::ShowInterstitial();
  ZRK_AdsManager::ShowBanner();
  ZRK_AdsManager::HideBanner();
  ZRK_AdsManager::RemoveAdvertisements();
  // Each of the five calls warns once and returns, so game code may use the facade in a scene that
  // has no manager.
  EXPECT_EQ(log_.CountContaining(ZRK_AdsManager::kNotFound), 5);

  // Now the manager is there but the save record is not. Banners and interstitials depend on the
  // record's RemoveAds flag, so without it both are refused even though the ads are loaded.
  ReadyManager();
  game::SaveData::SetInstance(nullptr);
  log_.Clear();
  ZRK_AdsManager::ShowInterstitial();
  ZRK_AdsManager::ShowBanner();
  EXPECT_EQ(log_.CountContaining(ZRK_AdsManager::kNotFound), 2);
  EXPECT_FALSE(ads::Network::CurrentFullScreenAd());
}

TEST_F(AdsManagerTest, TestModeUsesTheNetworksTestUnitsAndSwitchesTheLogOn) {
  // Switched off first, so that finding it on afterwards can only be the manager's doing.
  engine::Log::SetEnabled(false);
  MyAdsManager& manager = ReadyManager(WithOwnUnits(game::AdType::TestAds));
  EXPECT_TRUE(engine::Log::Enabled());
  EXPECT_EQ(manager.bannerId, ads::kTestBannerUnitId);
  EXPECT_EQ(manager.rectBannerId, ads::kTestBannerUnitId);
  EXPECT_EQ(manager.interstitialId, ads::kTestInterstitialUnitId);
  EXPECT_EQ(manager.rewardedId, ads::kTestRewardedUnitId);
  // What the network was asked for.
  EXPECT_EQ(Banner(manager)->unitId, ads::kTestBannerUnitId);
  ZRK_AdsManager::ShowInterstitial();
  EXPECT_EQ(ads::Network::CurrentFullScreenAd()->unitId, ads::kTestInterstitialUnitId);
  // Lets the interstitial close, so that the current full-screen ad checked next is the rewarded
  // one.
  Run(3.0);
  ZRK_AdsManager::ShowRewardedVideo([] {});
  EXPECT_EQ(ads::Network::CurrentFullScreenAd()->unitId, ads::kTestRewardedUnitId);
  Run(3.0);
  // The medium rectangle is not created at start-up, so it has to be asked for before its unit can
  // be checked.
  manager.LoadRectBannerAd(ads::AdPosition::Center);
  EXPECT_EQ(manager.RectBannerView()->UnitId(), ads::kTestBannerUnitId);
}

TEST_F(AdsManagerTest, LiveModeUsesTheLiveBannerAndInterstitialAndSilencesTheLog) {
  MyAdsManager& manager = LoadManagerScene("Menu", WithOwnUnits(game::AdType::LiveAds));
  EXPECT_FALSE(engine::Log::Enabled());
  EXPECT_EQ(manager.bannerId, "live/banner");
  EXPECT_EQ(manager.interstitialId, "live/interstitial");
  // Live mode has no separate unit for the rewarded video or the medium rectangle, so these two
  // keep the values they were given.
  EXPECT_EQ(manager.rewardedId, "mine/rewarded");
  EXPECT_EQ(manager.rectBannerId, "mine/rect");
  // Counted after the mode has been applied, so any line written by the loads that follow would
  // raise the number.
  const std::size_t linesBefore = log_.Entries().size();
  Run(1.0);
  EXPECT_EQ(log_.Entries().size(), linesBefore);  // "Initialized" and the rest are silent
  EXPECT_EQ(Banner(manager)->unitId, "live/banner");
  ZRK_AdsManager::ShowInterstitial();
  // With the log silent, the rest of this test relies on the network's state and the reward
  // counter instead of log lines.
  ASSERT_TRUE(ads::Network::CurrentFullScreenAd());
  EXPECT_EQ(ads::Network::CurrentFullScreenAd()->unitId, "live/interstitial");
  Run(3.0);
  int runs = 0;
  ZRK_AdsManager::ShowRewardedVideo(Counting(runs));
  EXPECT_EQ(ads::Network::CurrentFullScreenAd()->unitId, "mine/rewarded");
  Run(3.0);
  EXPECT_EQ(runs, 1);
}

TEST_F(AdsManagerTest, ASecondManagerInALaterSceneDestroysItselfAndTheFirstKeepsItsAds) {
  MyAdsManager& first = ReadyManager();
  ZRK_AdsManager::ShowBanner();
  Run(0.1);
  const int bannerId = first.BannerView()->Id();

  world().RegisterScene("Later", [](engine::World& w) {
    auto& m = w.CreateGameObject("AdsManager").AddComponent<MyAdsManager>();
    // Makes the copy detectable: had it applied its mode, the log would be off by the check below.
    m.adType = game::AdType::LiveAds;  // would silence the log if it ran
  });
  world().LoadScene("Later");
  Run(1.0);
  EXPECT_EQ(world().ActiveSceneName(), "Later");
  EXPECT_EQ(MyAdsManager::Instance.Get(), &first);
  EXPECT_EQ(world().FindObjectsOfType<MyAdsManager>().size(), 1u);
  EXPECT_TRUE(engine::Log::Enabled());
  EXPECT_TRUE(first.HasInterstitial());
  EXPECT_TRUE(first.HasRewarded());
  // Still the two loads of the first manager's start-up; a copy that got as far as loading would
  // have added its own.
  EXPECT_EQ(Lines("Loading interstitial ad."), 2);
  EXPECT_EQ(Lines("Creating banner view."), 1);
  ASSERT_EQ(ads::Network::Banners().size(), 1u);
  // The same banner id, still visible, shows that the first manager's view was neither replaced
  // nor hidden by the copy.
  EXPECT_EQ(ads::Network::Banners()[0].id, bannerId);
  EXPECT_TRUE(ads::Network::Banners()[0].visible);

  // The copy's pause notification, had it come before the end of frame, would own nothing.
  int runs = 0;
  ZRK_AdsManager::ShowRewardedVideo(Counting(runs));
  Run(3.0);
  EXPECT_EQ(runs, 1);
}

TEST_F(AdsManagerTest, PauseDropsTheAdsAndResumeRecreatesTheBannerWhereItWas) {
  MyAdsManager& manager = ReadyManager([](MyAdsManager& m) { m.bannerPosition = ads::AdPosition::TopLeft; });
  // Added so that the test can tell the banner that a pause destroys from the one it leaves in
  // place.
  manager.LoadRectBannerAd(ads::AdPosition::Center);
  ZRK_AdsManager::ShowBanner();
  Run(1.0);
  const int oldBanner = manager.BannerView()->Id();
  const int rect = manager.RectBannerView()->Id();

  world().SetApplicationPaused(true);
  // Checked without stepping a frame: the ads must be gone by the time the pause call returns.
  EXPECT_FALSE(manager.HasInterstitial());
  EXPECT_FALSE(manager.HasRewarded());
  EXPECT_FALSE(manager.BannerView());
  ASSERT_EQ(ads::Network::Banners().size(), 1u);  // the medium rectangle is left alone
  EXPECT_EQ(ads::Network::Banners()[0].id, rect);
  Run(1.0);

  // Cleared so that the counts of 1 below belong to the resume alone and not to start-up, which
  // loads the interstitial and the rewarded ad twice.
  log_.Clear();
  world().SetApplicationPaused(false);
  EXPECT_EQ(Lines("Loading interstitial ad."), 1);
  EXPECT_EQ(Lines("Creating banner view."), 1);
  EXPECT_EQ(Lines("Loading banner ad."), 1);
  EXPECT_EQ(Lines("Loading rewarded ad."), 1);
  Run(1.0);
  EXPECT_TRUE(manager.HasInterstitial());
  EXPECT_TRUE(manager.HasRewarded());
  auto banner = Banner(manager);
  ASSERT_TRUE(banner);
  // A new id proves that the banner was created again and not just shown again; its position and
  // visibility have to be carried over to the new view.
  EXPECT_NE(banner->id, oldBanner);
  EXPECT_EQ(banner->position, ads::AdPosition::TopLeft);
  EXPECT_EQ(banner->size, ads::AdSize::Banner);
  EXPECT_TRUE(banner->loaded);
  EXPECT_TRUE(banner->visible);  // it was showing before the pause

  // A banner hidden before the pause (the offer panel's reward) stays hidden after it.
  ZRK_AdsManager::HideBanner();
  // Paused and resumed with no frame between, so the hidden state must be remembered at once and
  // not on a later update.
  world().SetApplicationPaused(true);
  world().SetApplicationPaused(false);
  Run(1.0);
  ASSERT_TRUE(Banner(manager));
  EXPECT_TRUE(Banner(manager)->loaded);
  EXPECT_FALSE(Banner(manager)->visible);
}

TEST_F(AdsManagerTest, ABannerAskedForBeforeTheManagerStartedComesUpWhenItLoads) {
  // A menu controller earlier in the file than the manager asks at its scene start.
  world().RegisterScene("Menu", [](engine::World& w) {
    w.CreateGameObject("AdsManager").AddComponent<MyAdsManager>();
  });
  ASSERT_TRUE(world().LoadSceneNow("Menu"));
  // The request has no view to act on and must be remembered: the banner has to appear once it is
  // created and loaded, without a second ShowBanner.
  ZRK_AdsManager::ShowBanner();  // before the first frame: no view yet
  Run(1.0);
  auto banner = Banner(*MyAdsManager::Instance);
  ASSERT_TRUE(banner);
  EXPECT_TRUE(banner->loaded && banner->visible);
}

TEST_F(AdsManagerTest, FailedShowsLogTheErrorAndReload) {
  MyAdsManager& manager = ReadyManager();
  // Set after both ads have loaded. It makes only the showing fail, so the reloads at the end of
  // the test still succeed.
  Configure([](ads::Settings& s) { s.failShow = true; });
  int runs = 0;
  ZRK_AdsManager::ShowRewardedVideo(Counting(runs));
  ZRK_AdsManager::ShowInterstitial();
  Run(1.0);
  EXPECT_TRUE(log_.Contains(LogLevel::Error, "Rewarded ad failed to open: Code: 0, Message: The ad failed to show."));
  EXPECT_TRUE(log_.Contains(LogLevel::Error, "Interstitial ad failed to open: Code: 0, Message: The ad failed to show."));
  // A video that failed to open pays nothing, although an action is pending.
  EXPECT_EQ(runs, 0);
  // The action waits for the next request, which replaces it.
  EXPECT_TRUE(MyAdsManager::onRewardedVideoCompleteEvent);
  EXPECT_TRUE(manager.HasRewarded());
  EXPECT_TRUE(manager.HasInterstitial());
}

TEST_F(AdsManagerTest, ClicksAndBannerNotificationsAreLogged) {
  // Configured before the manager loads its ads, so the banner and the video both report clicks.
  Configure([](ads::Settings& s) { s.simulateClicks = true; });
  ReadyManager();
  ZRK_AdsManager::ShowBanner();
  ZRK_AdsManager::ShowRewardedVideo([] {});
  Run(3.0);
  for (const char* line : {"Banner impression recorded.", "Banner ad clicked.", "Rewarded ad clicked.",
                           "Rewarded ad impression recorded.", "Rewarded ad opened full screen."}) {
    EXPECT_EQ(Lines(line), 1) << line;
  }
  // With no fill, the pause and resume serve to force a new banner load, which then fails and logs
  // its error.
  Configure([](ads::Settings& s) { s.fillRate = 0; });
  world().SetApplicationPaused(true);
  world().SetApplicationPaused(false);
  Run(1.0);
  EXPECT_TRUE(log_.Contains(LogLevel::Error, "Banner ad failed: Code: 3, Message: No fill., Domain: busway.ads"));
}

TEST_F(AdsManagerTest, SceneFileFieldsReachTheManager) {
  // A content folder of its own, so the test controls every field in the scene file and leaves the
  // real scenes alone.
  engine::testing::TempDir content;
  std::filesystem::create_directories(content.path() / "scenes");
  // The stream is a temporary, closed at the end of this statement, so the text is on disk before
  // the scene is loaded.
  std::ofstream(content.path() / "scenes" / "Boot.json") << R"({"objects": [{"name": "Ads", "components": [
      {"type": "MyAdsManager", "adType": "LiveAds", "adPriority": "SecondaryNetwork", "bannerPosition": "TopRight",
       "bannerId": "b", "rectBannerId": "r", "interstitialId": "i", "rewardedId": "v",
       "liveBannerId": "live-b", "liveInterstitialId": "live-i"}]}]})";
  world().SetContentRoot(content.path());
  ASSERT_TRUE(world().LoadSceneNow("Boot"));
  EXPECT_EQ(world().AuthoringErrors(), 0);
  MyAdsManager* manager = MyAdsManager::Instance.Get();
  ASSERT_TRUE(manager);
  EXPECT_EQ(manager->adType, game::AdType::LiveAds);
  EXPECT_EQ(manager->adPriority, game::AdPriority::SecondaryNetwork);
  EXPECT_EQ(manager->bannerPosition, ads::AdPosition::TopRight);
  // Live mode has already replaced "b" with "live-b", while the rewarded unit keeps the "v" from
  // the file. Both values show that the fields were read before the mode was applied.
  EXPECT_EQ(manager->bannerId, "live-b");
  EXPECT_EQ(manager->rewardedId, "v");
  Run(1.0);
  EXPECT_EQ(Banner(*manager)->position, ads::AdPosition::TopRight);
  // Secondary network: the same videos, the same payment.
  int runs = 0;
  // The LiveAds mode in the file silences the log, so the payment is proved by the counter alone.
  ZRK_AdsManager::ShowRewardedVideo(Counting(runs));
  Run(3.0);
  EXPECT_EQ(runs, 1);
}

}  // namespace
