// The house ad panel as a player meets it: it covers the game, counts down, then closes by its button.
#include "engine/ui/widgets.h"
#include "game/services/house_ad_view.h"
#include "game/services/zrk_ads_manager.h"
#include "services_test_support.h"

namespace {

using services_test::ServicesTest;

// Follows one rewarded show from loading to closing, stepping the world between checks because the
// panel follows the network's state over time.
TEST_F(ServicesTest, HouseAdCoversTheGameAndClosesByItsButtonAfterTheCountdown) {
  Configure([](engine::ads::Settings& s) {
    s.headless = false;  // a player has to press close
    s.rewardedCountdownSeconds = 2.0;
  });
  engine::RegisterUiTypes();
  LoadManagerScene("Menu");
  auto& canvas = world().CreateGameObject("Canvas");
  canvas.AddComponent<engine::Canvas>();
  // This button stands in for the game below the ad. The same point on it is probed during the
  // show and again after it.
  auto& play = world().CreateGameObject("Play", &canvas);
  auto& rt = play.AddComponent<engine::RectTransform>();
  rt.sizeDelta = {300, 100};
  play.AddComponent<engine::Image>();
  int playClicks = 0;
  play.AddComponent<engine::Button>().onClick.AddListener([&] { ++playClicks; });
  game::CreateHouseAdView(world());
  Run(1.0);  // the rewarded ad loads

  int rewards = 0;
  game::ZRK_AdsManager::ShowRewardedVideo([&] { ++rewards; });
  // That is 12 frames, well inside the 2 s countdown, so the panel is up while its close button is
  // still hidden.
  Run(0.2);
  engine::GameObject* panel = world().FindPath("HouseAdView/HouseAd");
  ASSERT_NE(panel, nullptr);
  EXPECT_TRUE(panel->activeInHierarchy());
  const glm::vec2 center = engine::RectOf(play).center();
  EXPECT_NE(engine::ButtonAt(world(), center), play.GetComponent<engine::Button>()) << "the game under the ad takes no clicks";
  engine::GameObject* close = world().FindPath("HouseAdView/HouseAd/Close_Btn");
  EXPECT_FALSE(close->activeInHierarchy()) << "no close button during the countdown";

  // Together with the earlier 0.2 s this makes 2.2 s, just past the countdown.
  Run(2.0);
  ASSERT_TRUE(close->activeInHierarchy());
  EXPECT_TRUE(close->GetComponent<engine::Button>()->Click());
  Run(0.2);
  EXPECT_FALSE(panel->activeInHierarchy());
  // The counter would show 2 if both the end of the countdown and the close paid out.
  EXPECT_EQ(rewards, 1);
  EXPECT_EQ(engine::ButtonAt(world(), center), play.GetComponent<engine::Button>());
  // ButtonAt only looks a button up, and the click on the close button must not reach Play.
  EXPECT_EQ(playClicks, 0);
}

}  // namespace

namespace {

TEST_F(ServicesTest, AShownBannerIsAStripAtItsPosition) {
  engine::RegisterUiTypes();
  LoadManagerScene("Menu");
  game::CreateHouseAdView(world());
  Run(1.0);
  game::ZRK_AdsManager::ShowBanner();
  Run(1.0);
  // The network's own banner list supplies the expected size and position, so the strip is
  // compared with what was really served.
  const auto banners = engine::ads::Network::Banners();
  ASSERT_FALSE(banners.empty());
  engine::GameObject* strip = world().FindPath("HouseAdView/Banner");
  ASSERT_NE(strip, nullptr);
  ASSERT_TRUE(strip->activeInHierarchy());
  const engine::UiRect r = engine::RectOf(*strip);
  EXPECT_EQ(r.size, glm::vec2(banners[0].size.width, banners[0].size.height));
  ASSERT_EQ(banners[0].position, engine::ads::AdPosition::Bottom);  // the manager's default
  // Y grows downwards, so a bottom edge at 720 and a centre at 640 place the strip bottom centre
  // in a 1280 by 720 area.
  EXPECT_FLOAT_EQ(r.max().y, 720);
  EXPECT_FLOAT_EQ(r.center().x, 640);
  game::ZRK_AdsManager::HideBanner();
  // The strip is checked after some frames, which give the view time to follow the hidden banner.
  Run(0.5);
  EXPECT_FALSE(strip->activeInHierarchy());
}

}  // namespace
