// Banner views: loading, showing, hiding and destroying, and the state the UI draws.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "engine/core/log.h"
#include "engine/core/world.h"
#include "engine/sdk/ads/banner_view.h"
#include "engine/sdk/ads/network.h"

namespace {

using namespace engine::ads;
using Strings = std::vector<std::string>;

// Drives simulated banner views on a hand-ticked clock and compares the notifications they send
// with the state the network lists for drawing. Loading and visibility are independent: a banner
// is drawn when it is both loaded and shown, in whichever order that happens, and its impression
// and payment follow then. Notifications wait in a queue until a tick delivers them, so the cases
// call a method, advance time and then look at the recorded events. Destroying a view takes it off
// the list and silences what was still queued.
class AdsBannerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    Settings s;
    // A first load needs 0.1 s of initialisation plus 0.5 s of loading; once the network is up,
    // later loads need just the 0.5 s.
    s.initLatencySeconds = 0.1;
    s.loadLatencySeconds = 0.5;
    Network::Configure(s);
  }

  engine::World world_;  // the network's state is its: each case starts from a fresh one

  static void Advance(double seconds) {
    // Adding 0.5 rounds to the nearest tick count. Plain truncation could lose a tick, as 0.29 *
    // 100 is slightly below 29 in floating point.
    for (int i = 0; i < static_cast<int>(seconds * 100 + 0.5); ++i) Network::Tick(0.01);
  }

  // The handlers keep a reference to log, so it must still exist whenever a tick can deliver
  // something to this view.
  static void Record(BannerView& view, Strings& log) {
    view.OnBannerAdLoaded += [&log] { log.push_back("loaded"); };
    view.OnBannerAdLoadFailed += [&log](const LoadAdError& e) {
      log.push_back("failed " + std::to_string(static_cast<int>(e.code)));
    };
    view.OnAdImpressionRecorded += [&log] { log.push_back("impression"); };
    view.OnAdPaid += [&log](const AdValue& v) { log.push_back("paid " + std::to_string(v.valueMicros)); };
    view.OnAdClicked += [&log] { log.push_back("clicked"); };
  }

  static BannerState StateOf(const BannerView& view) {
    // The result is a copy taken now; callers ask again after each change they want to see. A view
    // that is not listed fails the test and yields a default state.
    for (const BannerState& b : Network::Banners()) {
      if (b.id == view.Id()) return b;
    }
    ADD_FAILURE() << "banner " << view.Id() << " is not listed";
    return {};
  }

  engine::LogCapture log_;
};

TEST_F(AdsBannerTest, LoadedBannerStaysHiddenUntilShownAndRecordsOneImpressionPerCreative) {
  BannerView view(std::string(kTestBannerUnitId), AdSize::Banner, AdPosition::Bottom);
  Strings events;
  Record(view, events);
  BannerState state = StateOf(view);
  EXPECT_FALSE(state.loaded);
  EXPECT_FALSE(state.visible);
  EXPECT_EQ(state.size, (AdSize{320, 50}));
  EXPECT_EQ(state.position, AdPosition::Bottom);

  view.LoadAd(AdRequest{});
  EXPECT_TRUE(events.empty());
  // 0.55 s falls short of the 0.6 s needed; the next 0.1 s takes it past.
  Advance(0.55);
  EXPECT_TRUE(events.empty()) << "before initialisation plus load latency";
  Advance(0.1);
  EXPECT_EQ(events, (Strings{"loaded"}));
  state = StateOf(view);
  EXPECT_TRUE(state.loaded);
  EXPECT_FALSE(state.visible);
  EXPECT_EQ(state.title, "Test ad: banner");

  view.Show();
  EXPECT_TRUE(StateOf(view).visible);
  // Show makes the view visible at once, but the impression and the payment wait for this tick.
  Advance(0.01);
  EXPECT_EQ(events, (Strings{"loaded", "impression", "paid 800"}));

  view.Hide();
  EXPECT_FALSE(StateOf(view).visible);
  view.Show();
  Advance(0.1);
  EXPECT_EQ(events.size(), 3u) << "showing the same creative again is no new impression";

  // A reload brings a new creative, seen at once because the view is visible.
  view.LoadAd(AdRequest{});
  // The network is already up, so 0.6 s covers the 0.5 s load and the delivery that follows.
  Advance(0.6);
  EXPECT_EQ(events, (Strings{"loaded", "impression", "paid 800", "loaded", "impression", "paid 800"}));
}

TEST_F(AdsBannerTest, ShowBeforeTheLoadCompletesShowsItOnArrival) {
  BannerView view("live/banner", AdSize::MediumRectangle, AdPosition::Center);
  Strings events;
  Record(view, events);
  view.LoadAd(AdRequest{});
  // The view is made visible while there is nothing to draw yet, so the impression comes straight
  // after the load.
  view.Show();
  Advance(1.0);
  EXPECT_EQ(events, (Strings{"loaded", "impression", "paid 800"}));
  BannerState state = StateOf(view);
  EXPECT_TRUE(state.loaded && state.visible);
  EXPECT_EQ(state.size, (AdSize{300, 250}));
  EXPECT_EQ(state.position, AdPosition::Center);
}

TEST_F(AdsBannerTest, NoFillReportsALoadFailureAndLeavesNothingToDraw) {
  // Starting from the current settings keeps the short latencies of SetUp and changes the fill
  // rate alone.
  Settings s = Network::CurrentSettings();
  s.fillRate = 0.0;
  Network::Configure(s);
  BannerView view(std::string(kTestBannerUnitId), AdSize::Banner, AdPosition::Top);
  Strings events;
  Record(view, events);
  std::string message;
  // A second handler on the same event: it runs beside the one from Record and does not replace
  // it.
  view.OnBannerAdLoadFailed += [&](const LoadAdError& e) { message = e.message; };
  view.LoadAd(AdRequest{});
  view.Show();
  Advance(1.0);
  EXPECT_EQ(events, (Strings{"failed 3"}));
  EXPECT_EQ(message, "No fill.");
  EXPECT_FALSE(StateOf(view).loaded);
}

TEST_F(AdsBannerTest, DestroyRemovesTheViewAndDropsItsQueuedNotifications) {
  auto view = std::make_unique<BannerView>(std::string(kTestBannerUnitId), AdSize::Banner, AdPosition::TopLeft);
  Strings events;
  Record(*view, events);
  // The load is still pending when the view is destroyed, so its result must be dropped instead of
  // reaching the handlers.
  view->LoadAd(AdRequest{});
  view->Destroy();
  EXPECT_TRUE(view->IsDestroyed());
  EXPECT_TRUE(Network::Banners().empty());
  Advance(1.0);
  EXPECT_TRUE(events.empty());
  // On a destroyed view these calls do nothing: no event follows and the view does not return to
  // the list.
  view->Show();
  view->LoadAd(AdRequest{});
  Advance(1.0);
  EXPECT_TRUE(events.empty());
  EXPECT_TRUE(Network::Banners().empty());

  // Deleting the view object works the same, even from inside its own handler.
  auto other = std::make_unique<BannerView>("live/banner", AdSize::Banner, AdPosition::Bottom);
  // The handler deletes the view that is notifying it, and its own closure with it. The delivering
  // code must therefore not touch the view or its handler list after this call.
  other->OnBannerAdLoaded += [&] { other.reset(); };
  other->Show();
  other->LoadAd(AdRequest{});
  Advance(1.0);
  EXPECT_FALSE(other);
  EXPECT_TRUE(Network::Banners().empty());
}

TEST_F(AdsBannerTest, ClicksNeedAVisibleLoadedBanner) {
  BannerView view(std::string(kTestBannerUnitId), AdSize::Banner, AdPosition::Bottom);
  Strings events;
  Record(view, events);
  EXPECT_FALSE(Network::ClickBanner(view.Id()));
  view.LoadAd(AdRequest{});
  Advance(1.0);
  EXPECT_FALSE(Network::ClickBanner(view.Id())) << "loaded but hidden";
  view.Show();
  // The click is accepted before any tick has followed Show. It queues behind the impression and
  // the payment, which is why it comes last.
  EXPECT_TRUE(Network::ClickBanner(view.Id()));
  Advance(0.01);
  EXPECT_EQ(events, (Strings{"loaded", "impression", "paid 800", "clicked"}));
}

TEST_F(AdsBannerTest, BannersListEveryLiveViewInCreationOrder) {
  BannerView a("live/a", AdSize::Banner, AdPosition::Top);
  auto b = std::make_unique<BannerView>("live/b", AdSize::MediumRectangle, AdPosition::BottomRight);
  BannerView c("live/c", AdSize::Banner, AdPosition::Bottom);
  // Removing the middle view must close the gap without reordering the other two.
  b.reset();
  auto banners = Network::Banners();
  ASSERT_EQ(banners.size(), 2u);
  EXPECT_EQ(banners[0].unitId, "live/a");
  EXPECT_EQ(banners[1].unitId, "live/c");
}

TEST(AdPositionTest, NamesRoundTripAndAnchorOnTheScreen) {
  struct Case {
    AdPosition position;
    const char* name;
    AdRect rect;  // 320x50 on a 1000x800 screen
  };
  // y counts down from the top edge. Centring gives x = (1000 - 320) / 2 = 340 and y = (800 - 50)
  // / 2 = 375; the right edge gives 1000 - 320 = 680 and the bottom 800 - 50 = 750.
  const Case cases[] = {
      {AdPosition::Top, "Top", {340, 0, 320, 50}},
      {AdPosition::Bottom, "Bottom", {340, 750, 320, 50}},
      {AdPosition::TopLeft, "TopLeft", {0, 0, 320, 50}},
      {AdPosition::TopRight, "TopRight", {680, 0, 320, 50}},
      {AdPosition::BottomLeft, "BottomLeft", {0, 750, 320, 50}},
      {AdPosition::BottomRight, "BottomRight", {680, 750, 320, 50}},
      {AdPosition::Center, "Center", {340, 375, 320, 50}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_STREQ(AdPositionName(c.position), c.name);
    EXPECT_EQ(ParseAdPosition(c.name), c.position);
    AdRect r = AnchorRect(c.position, AdSize::Banner, 1000, 800);
    EXPECT_FLOAT_EQ(r.x, c.rect.x);
    EXPECT_FLOAT_EQ(r.y, c.rect.y);
    EXPECT_FLOAT_EQ(r.width, c.rect.width);
    EXPECT_FLOAT_EQ(r.height, c.rect.height);
  }
  // Names are matched in their exact case, and an unknown one gives no value rather than a default
  // position.
  EXPECT_FALSE(ParseAdPosition("top"));
  EXPECT_FALSE(ParseAdPosition(""));
}

}  // namespace
