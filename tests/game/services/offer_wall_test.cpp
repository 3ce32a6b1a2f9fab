// The offer panel: hidden at start, a paid video serves the run, an unready one changes nothing.
#include <gtest/gtest.h>

#include "engine/sdk/ads/banner_view.h"
#include "game/services/zrk_ads_manager.h"
#include "game/services/zrk_offer_wall.h"
#include "services_test_support.h"

namespace {

using game::GameManager;
using game::MyAdsManager;
using game::ZRK_OfferWall;
namespace ads = engine::ads;

// Builds a scene with an ads manager, an offer panel and the wall that controls it. Tests press
// the wall's video button, let frames pass, then check the run's SessionAd flag, the panel and the
// banner.
class OfferWallTest : public services_test::ServicesTest {
 protected:
  void LoadOfferScene() {
    world().RegisterScene("Menu", [](engine::World& w) {
      w.CreateGameObject("AdsManager").AddComponent<MyAdsManager>();
      auto& panel = w.CreateGameObject("OfferPanel");
      auto& wall = w.CreateGameObject("Offer").AddComponent<ZRK_OfferWall>();
      // The link is made while the scene is being built, before its first frame, because the wall
      // hides this panel at scene start.
      wall.OfferWall = &panel;
    });
    ASSERT_TRUE(world().LoadSceneNow("Menu"));
    wall_ = world().FindObjectOfType<ZRK_OfferWall>();
    panel_ = world().FindPath("OfferPanel");
    ASSERT_TRUE(wall_ && panel_);
  }
  // Finds the network's banner by the id of the manager's view. No view, or no banner with that
  // id, counts as not visible.
  bool BannerVisible() const {
    const auto* view = MyAdsManager::Instance->BannerView();
    for (const auto& b : ads::Network::Banners())
      if (view && b.id == view->Id()) return b.loaded && b.visible;
    return false;
  }

  // Both pointers refer to objects of the loaded scene, so they must not be used once another
  // scene replaces it.
  ZRK_OfferWall* wall_ = nullptr;
  engine::GameObject* panel_ = nullptr;
};

TEST_F(OfferWallTest, APaidVideoServesTheRunHidesTheBannerAndClosesThePanel) {
  LoadOfferScene();
  Run(1.0);
  EXPECT_FALSE(panel_->activeSelf());  // hidden at scene start
  game::ZRK_AdsManager::ShowBanner();
  panel_->SetActive(true);  // the scene's own control opens it
  Run(0.1);
  ASSERT_TRUE(BannerVisible());

  wall_->ShowRewardedVideo();
  // A headless show closes itself after 2 s, so 3 s leaves room for the notifications that follow.
  Run(3.0);
  EXPECT_TRUE(GameManager::Instance().SessionAd);
  EXPECT_FALSE(BannerVisible());
  EXPECT_FALSE(panel_->activeSelf());
}

TEST_F(OfferWallTest, AVideoClosedEarlyStillServesTheRun) {
  Configure([](ads::Settings& s) { s.rewardedSkippable = true; });
  LoadOfferScene();
  Run(1.0);
  panel_->SetActive(true);
  wall_->ShowRewardedVideo();
  // No frame has run since the show began, so the 1 s countdown cannot have finished. The run is
  // served without a completed video.
  EXPECT_TRUE(ads::Network::Close());
  Run(0.5);
  EXPECT_TRUE(GameManager::Instance().SessionAd);
  EXPECT_FALSE(panel_->activeSelf());
}

TEST_F(OfferWallTest, AVideoThatIsNotReadyLeavesTheOfferOpen) {
  // The fill rate must be zero before the scene loads, or the manager could already have an ad
  // ready.
  Configure([](ads::Settings& s) { s.fillRate = 0; });
  LoadOfferScene();
  Run(1.0);
  panel_->SetActive(true);
  wall_->ShowRewardedVideo();
  Run(3.0);
  EXPECT_TRUE(log_.Contains(engine::LogLevel::Error, "Rewarded ad not ready."));
  EXPECT_FALSE(GameManager::Instance().SessionAd);
  EXPECT_TRUE(panel_->activeSelf());
}

TEST_F(OfferWallTest, AVideoEndingAfterThePanelsSceneHasGoneStillServesTheRun) {
  LoadOfferScene();
  Run(1.0);
  wall_->ShowRewardedVideo();
  world().RegisterScene("Next", [](engine::World& w) { w.CreateGameObject("Nothing"); });
  // The wall and panel go away with their scene while the show is still open. SessionAd belongs to
  // GameManager, so it can still be set.
  ASSERT_TRUE(world().LoadSceneNow("Next"));  // before the notifications arrive
  Run(3.0);
  EXPECT_TRUE(GameManager::Instance().SessionAd);
  EXPECT_EQ(log_.Count(engine::LogLevel::Error), 0);
}
}  // namespace
