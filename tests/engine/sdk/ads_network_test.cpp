// The ad network's initialisation, loading, fill and full-screen show life, tick by tick.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "engine/core/log.h"
#include "engine/core/world.h"
#include "engine/sdk/ads/full_screen_ad.h"
#include "engine/sdk/ads/network.h"
#include "sdk_test_support.h"

namespace {

using namespace engine::ads;
using sdk_test::Record;
using Strings = std::vector<std::string>;

// Short, known times that the cases below count on. A first load takes 0.1 s of initialisation
// plus 0.5 s of loading, later ones 0.5 s; an interstitial can be closed after 5 s and a rewarded
// video pays out after 10 s. Changing a number here shifts the spans the cases advance by.
Settings TestSettings() {
  Settings s;
  s.initLatencySeconds = 0.1;
  s.loadLatencySeconds = 0.5;
  s.interstitialCountdownSeconds = 5.0;
  s.interstitialCapSeconds = 0.0;  // the cap has its own cases
  s.rewardedCountdownSeconds = 10.0;
  return s;
}

class AdsNetworkTest : public ::testing::Test {
 protected:
  // The fixture's members, world_ among them, are built before SetUp runs, so these settings land
  // in the new world's network state.
  void SetUp() override { Network::Configure(TestSettings()); }

  engine::World world_;  // the network's state is its: each case starts from a fresh one

  // Changes some settings and keeps the rest, on the network as it stands: one that is already
  // initialised stays so. Cases that need a clean start call Network::Reset instead.
  void Configure(const std::function<void(Settings&)>& change) {
    Settings s = Network::CurrentSettings();
    change(s);
    Network::Configure(s);
  }

  // Ticks `seconds` of real time in frames of `dt`.
  static void Advance(double seconds, double dt = 1.0 / 60.0) {
    // Rounded, not truncated, because the division may land just under a whole number and lose a
    // frame. 4.9 s at 1/60 gives 294 frames. A negative span gives a count below zero, and the
    // loop does not run.
    const long frames = std::lround(seconds / dt);
    for (long i = 0; i < frames; ++i) Network::Tick(dt);
  }

  // Requests an ad and ticks until its result arrives, for at most 600 frames or 10 s. The
  // network's clock moves on meanwhile, so a case that measures time must read Network::Now()
  // after this call. On failure it records the error and returns null, which callers check with
  // ASSERT_TRUE before using the ad.
  template <typename Ad>
  std::shared_ptr<Ad> Load(const std::string& unitId) {
    std::shared_ptr<Ad> loaded;
    std::optional<LoadAdError> error;
    Ad::Load(unitId, AdRequest{}, [&](std::shared_ptr<Ad> ad, std::optional<LoadAdError> e) {
      loaded = std::move(ad);
      error = std::move(e);
    });
    for (int i = 0; i < 600 && !loaded && !error; ++i) Network::Tick(1.0 / 60.0);
    EXPECT_TRUE(loaded) << (error ? error->ToString() : "no result");
    return loaded;
  }

  engine::LogCapture log_;
};

// ---- Initialisation ----

TEST_F(AdsNetworkTest, InitializeCallbackRunsOnceFromTickAfterLatency) {
  int calls = 0;
  InitializationStatus status;
  MobileAds::Initialize([&](const InitializationStatus& s) {
    ++calls;
    status = s;
  });
  EXPECT_EQ(calls, 0) << "never from inside Initialize";
  Network::Tick(0.05);
  EXPECT_EQ(calls, 0) << "before the init latency";
  // The two halves add up to exactly 0.1, so the callback is due on the tick that reaches the
  // latency, not on the one after it.
  Network::Tick(0.05);
  EXPECT_EQ(calls, 1);
  EXPECT_EQ(status.state, InitializationState::Ready);
  EXPECT_TRUE(Network::IsInitialized());
  // Far past the latency, to show that the callback is not repeated.
  Advance(2.0);
  EXPECT_EQ(calls, 1);

  // A later call gets its own single callback, again only from a tick.
  int later = 0;
  MobileAds::Initialize([&](const InitializationStatus&) { ++later; });
  EXPECT_EQ(later, 0);
  Advance(1.0);
  EXPECT_EQ(later, 1);
  EXPECT_EQ(calls, 1);
}

TEST_F(AdsNetworkTest, LoadsRequestedBeforeInitializationWaitForIt) {
  bool initialized = false;
  // Negative until the callback runs, so a load that never reports fails the EXPECT_NEAR below.
  double loadedAt = -1.0;
  MobileAds::Initialize([&](const InitializationStatus&) { initialized = true; });
  InterstitialAd::Load(std::string(kTestInterstitialUnitId), AdRequest{},
                       [&](std::shared_ptr<InterstitialAd> ad, std::optional<LoadAdError> error) {
                         EXPECT_TRUE(ad);
                         EXPECT_FALSE(error);
                         EXPECT_TRUE(initialized) << "the load result came before initialisation";
                         loadedAt = Network::Now();
                       });
  // Frames of 0.01 s keep the measured time fine: the result may come one frame late, which the
  // tolerance of 0.011 allows for.
  Advance(1.0, 0.01);
  // 0.1 s initialisation, then 0.5 s loading.
  EXPECT_NEAR(loadedAt, 0.6, 0.011);
}

TEST_F(AdsNetworkTest, LoadWithoutInitializeStartsTheNetworkItself) {
  auto ad = Load<RewardedAd>(std::string(kTestRewardedUnitId));
  ASSERT_TRUE(ad);
  EXPECT_TRUE(Network::IsInitialized());
  EXPECT_TRUE(ad->CanShowAd());
}

TEST_F(AdsNetworkTest, LoadResultArrivesOnlyOnceTickPassesTheLatency) {
  // The ad is dropped; only the initialisation matters. Without it the first measured load would
  // also include the 0.1 s of starting up.
  Load<InterstitialAd>(std::string(kTestInterstitialUnitId));  // network up
  for (double latency : {0.0, 0.25, 2.0}) {
    SCOPED_TRACE(latency);
    Configure([&](Settings& s) { s.loadLatencySeconds = latency; });
    bool arrived = false;
    InterstitialAd::Load("any/unit", AdRequest{},
                         [&](std::shared_ptr<InterstitialAd>, std::optional<LoadAdError>) { arrived = true; });
    EXPECT_FALSE(arrived) << "never from inside Load";
    const double start = Network::Now();
    // The extra second bounds the loop, so a result that never comes fails the check after it
    // instead of hanging the test.
    while (!arrived && Network::Now() - start < latency + 1.0) {
      Network::Tick(0.01);
      // While the result is still missing, the elapsed time must be under the latency, so the
      // result has to come on the first tick that reaches it. The 1e-6 absorbs the rounding of
      // many 0.01 s steps. At zero latency the very first tick must deliver.
      if (!arrived) {
        EXPECT_LT(Network::Now() - start, latency + 1e-6);
      }
    }
    EXPECT_TRUE(arrived);
    EXPECT_GE(Network::Now() - start, latency - 1e-6);
  }
}

TEST_F(AdsNetworkTest, FailedInitializationFailsLoadsUntilRetried) {
  // With initialisation failing, the load that waits for it is answered too, with an
  // InternalError, rather than left pending.
  Configure([](Settings& s) { s.failInit = true; });
  std::optional<InitializationStatus> status;
  MobileAds::Initialize([&](const InitializationStatus& s) { status = s; });
  std::optional<LoadAdError> error;
  InterstitialAd::Load("any/unit", AdRequest{},
                       [&](std::shared_ptr<InterstitialAd> ad, std::optional<LoadAdError> e) {
                         EXPECT_FALSE(ad);
                         error = e;
                       });
  Advance(1.0);
  ASSERT_TRUE(status);
  EXPECT_EQ(status->state, InitializationState::NotReady);
  ASSERT_TRUE(error);
  EXPECT_EQ(error->code, AdErrorCode::InternalError);

  Configure([](Settings& s) { s.failInit = false; });
  // Clearing failInit is followed by a second Initialize, which runs the initialisation again; 0.2
  // s covers its 0.1 s latency.
  MobileAds::Initialize([&](const InitializationStatus& s) { status = s; });
  Advance(0.2);
  EXPECT_EQ(status->state, InitializationState::Ready);
  EXPECT_TRUE(Load<InterstitialAd>("any/unit"));
}

// ---- Fill ----

struct FillOutcome {
  int filled = 0;
  int noFill = 0;
  std::string pattern;  // '+' filled, '-' no fill, in request order
};

// Requests the whole batch before the first tick, then runs 2 s of frames, enough for
// initialisation and loading together (0.6 s) even right after a Reset. An error other than NoFill
// is counted in neither total, so filled and noFill can add up to less than count.
FillOutcome LoadMany(int count) {
  FillOutcome outcome;
  for (int i = 0; i < count; ++i) {
    RewardedAd::Load("live/rewarded", AdRequest{}, [&](std::shared_ptr<RewardedAd> ad, std::optional<LoadAdError> e) {
      if (ad) {
        ++outcome.filled;
        outcome.pattern += '+';
      } else if (e && e->code == AdErrorCode::NoFill) {
        ++outcome.noFill;
        outcome.pattern += '-';
      }
    });
  }
  for (int i = 0; i < 120; ++i) Network::Tick(1.0 / 60.0);
  return outcome;
}

TEST_F(AdsNetworkTest, FillRateZeroNeverFillsAndOneAlwaysFills) {
  // A rate of zero holds for the test unit as well: it gets no special fill.
  Configure([](Settings& s) { s.fillRate = 0.0; });
  std::optional<LoadAdError> error;
  InterstitialAd::Load(std::string(kTestInterstitialUnitId), AdRequest{},
                       [&](std::shared_ptr<InterstitialAd> ad, std::optional<LoadAdError> e) {
                         EXPECT_FALSE(ad);
                         error = e;
                       });
  Advance(1.0);
  ASSERT_TRUE(error);
  EXPECT_EQ(error->code, AdErrorCode::NoFill);
  EXPECT_EQ(error->ToString(), "Code: 3, Message: No fill., Domain: busway.ads");

  FillOutcome none = LoadMany(50);
  EXPECT_EQ(none.filled, 0);
  EXPECT_EQ(none.noFill, 50);

  Configure([](Settings& s) { s.fillRate = 1.0; });
  FillOutcome all = LoadMany(50);
  EXPECT_EQ(all.filled, 50);
}

TEST_F(AdsNetworkTest, PartialFillIsRepeatableForTheSameSeed) {
  Settings s = TestSettings();
  s.fillRate = 0.5;
  s.seed = 42;
  // Reset, not Configure, so that both batches begin from the seed and not from wherever earlier
  // loads left the fill sequence. It also takes the network back to before initialisation, which
  // LoadMany's 2 s leave time for.
  Network::Reset(s);
  FillOutcome first = LoadMany(60);
  Network::Reset(s);
  FillOutcome second = LoadMany(60);
  EXPECT_EQ(first.pattern, second.pattern);
  // At a rate of 0.5 about 30 of the 60 should fill. The loose bound of 15 on both sides only
  // rules out a rate that is ignored, and with a fixed seed the outcome does not vary between
  // runs.
  EXPECT_GT(first.filled, 15);
  EXPECT_GT(first.noFill, 15);

  s.seed = 43;
  Network::Reset(s);
  EXPECT_NE(LoadMany(60).pattern, first.pattern);
}

TEST_F(AdsNetworkTest, BadUnitIdentifiersAreInvalidRequestsAndAnyOtherUnitLoads) {
  struct Case {
    std::string unitId;
    bool rewarded;
    std::optional<AdErrorCode> expected;
  };
  // A nullopt means the ad must load. Beyond an empty string and the test unit of another format,
  // the identifier's content is not judged, as the last row shows with its quote and bracket.
  const Case cases[] = {
      {"", false, AdErrorCode::InvalidRequest},
      {std::string(kTestRewardedUnitId), false, AdErrorCode::InvalidRequest},  // another format's test unit
      {std::string(kTestBannerUnitId), true, AdErrorCode::InvalidRequest},
      {std::string(kTestInterstitialUnitId), false, std::nullopt},
      {"studio-live/interstitial/7", false, std::nullopt},
      {"x'); anything goes", true, std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.unitId);
    std::optional<LoadAdError> error;
    bool got = false;
    auto take = [&](bool hasAd, std::optional<LoadAdError> e) {
      got = true;
      // Exactly one of the ad and the error must be present: both or neither fails here.
      EXPECT_NE(hasAd, e.has_value());
      error = std::move(e);
    };
    if (c.rewarded) {
      RewardedAd::Load(c.unitId, AdRequest{}, [&](std::shared_ptr<RewardedAd> ad, auto e) { take(ad != nullptr, e); });
    } else {
      InterstitialAd::Load(c.unitId, AdRequest{}, [&](std::shared_ptr<InterstitialAd> ad, auto e) { take(ad != nullptr, e); });
    }
    Advance(1.0);
    ASSERT_TRUE(got);
    EXPECT_EQ(error ? std::optional(error->code) : std::nullopt, c.expected);
  }
}

// ---- Showing ----

TEST_F(AdsNetworkTest, InterstitialShowsItsPanelAndClosesOnlyAfterTheCountdown) {
  auto ad = Load<InterstitialAd>(std::string(kTestInterstitialUnitId));
  ASSERT_TRUE(ad);
  Strings events;
  Record(*ad, events);
  ASSERT_TRUE(ad->CanShowAd());
  ad->Show();
  EXPECT_TRUE(events.empty()) << "never from inside Show";
  EXPECT_FALSE(ad->CanShowAd());

  // The panel is there as soon as Show returns, while the events wait for a tick. No time has
  // passed yet, so the countdown still reads its full 5 s.
  auto panel = Network::CurrentFullScreenAd();
  ASSERT_TRUE(panel);
  EXPECT_EQ(panel->format, AdFormat::Interstitial);
  EXPECT_EQ(panel->unitId, kTestInterstitialUnitId);
  EXPECT_EQ(panel->title, "Test ad: interstitial");
  EXPECT_DOUBLE_EQ(panel->secondsRemaining, 5.0);
  EXPECT_FALSE(panel->canClose);

  Network::Tick(1.0 / 60.0);
  EXPECT_EQ(events, (Strings{"opened", "impression", "paid 12000 USD"}));

  // One frame has already run, so this adds 293 to reach 294 frames, or 4.9 s. The next 0.1 s adds
  // 6 more, which makes 300 frames and the full 5 s.
  Advance(4.9 - 1.0 / 60.0);
  panel = Network::CurrentFullScreenAd();
  ASSERT_TRUE(panel);
  EXPECT_NEAR(panel->secondsRemaining, 0.1, 1e-6);
  EXPECT_FALSE(panel->canClose);
  EXPECT_FALSE(Network::Close()) << "close before the countdown ends";
  Advance(0.1);
  panel = Network::CurrentFullScreenAd();
  ASSERT_TRUE(panel) << "an interstitial waits for its close button outside headless mode";
  // Compared exactly on purpose: 300 steps of 1/60 need not add up to precisely 5, yet the
  // remaining time must read zero with no tiny remainder, and never below it.
  EXPECT_EQ(panel->secondsRemaining, 0.0);
  EXPECT_TRUE(panel->canClose);

  EXPECT_TRUE(Network::Close());
  EXPECT_FALSE(Network::CurrentFullScreenAd());
  EXPECT_EQ(events.size(), 3u) << "closed is delivered by the next tick";
  Network::Tick(1.0 / 60.0);
  EXPECT_EQ(events, (Strings{"opened", "impression", "paid 12000 USD", "closed"}));
  EXPECT_FALSE(Network::Close());
}

// The defaults a player meets: an interstitial can be closed at once, and after one has opened
// the next is not ready for the cap's span of real time.
TEST_F(AdsNetworkTest, DefaultInterstitialClosesAtOnceAndIsCappedForNinetySeconds) {
  // Replaces the fixture's settings altogether, since the defaults themselves are what is tested
  // here.
  Network::Configure(Settings{});
  auto first = Load<InterstitialAd>(std::string(kTestInterstitialUnitId));
  ASSERT_TRUE(first);
  first->Show();
  auto panel = Network::CurrentFullScreenAd();
  ASSERT_TRUE(panel);
  EXPECT_TRUE(panel->canClose) << "the close button is there from the start";
  EXPECT_TRUE(Network::Close());
  // A tick of zero delivers the queued notifications without moving the clock, so the time read
  // below is still the time at which the ad opened.
  Network::Tick(0.0);

  struct Case {
    double after;  // real seconds since the first opened
    bool ready;
  };
  const double opened = Network::Now();
  for (Case c : {Case{30.0, false}, Case{89.9, false}, Case{90.0, true}}) {
    auto next = Load<InterstitialAd>(std::string(kTestInterstitialUnitId));
    ASSERT_TRUE(next);
    // Loading has used up some time already, so the wait is worked out from the clock. Rounding to
    // 0.05 s frames can overshoot by up to 0.025 s; stopping 0.05 s early keeps that short of the
    // target, and the single tick below covers the exact rest.
    Advance(opened + c.after - Network::Now() - 0.05, 0.05);
    // Only 0.1 s lies between the last two cases, so loading may carry the clock past the target.
    // The max then makes this a tick of zero instead of a negative one.
    Network::Tick(std::max(0.0, opened + c.after - Network::Now()));
    EXPECT_EQ(next->CanShowAd(), c.ready) << c.after << " s after the first";
    EXPECT_EQ(Network::InterstitialCapped(), !c.ready);
    if (!c.ready) {
      // A show asked for anyway fails to open and leaves the ad for later.
      Strings events;
      Record(*next, events);
      // The refused show must not restart the cap either: the last case is ready 90 s after the
      // first ad opened, although shows were refused at 30 and 89.9 s.
      next->Show();
      Network::Tick(0.0);
      EXPECT_FALSE(Network::CurrentFullScreenAd());
      ASSERT_EQ(events.size(), 1u);
      EXPECT_NE(events[0].find("failed"), std::string::npos) << events[0];
    }
  }

  // Rewarded videos are the player's own request: the cap never holds them back.
  auto rewarded = Load<RewardedAd>(std::string(kTestRewardedUnitId));
  ASSERT_TRUE(rewarded);
  EXPECT_TRUE(rewarded->CanShowAd());
}

TEST_F(AdsNetworkTest, RewardedVideoEarnsItsRewardWhenTheCountdownCompletes) {
  Configure([](Settings& s) {
    s.rewardAmount = 25;
    s.rewardType = "gems";
  });
  auto ad = Load<RewardedAd>(std::string(kTestRewardedUnitId));
  ASSERT_TRUE(ad);
  Strings events;
  Record(*ad, events);
  std::vector<Reward> rewards;
  ad->Show([&](const Reward& r) {
    rewards.push_back(r);
    events.push_back("reward");
  });
  // 594 frames, just short of the 10 s countdown; the 0.1 s further down adds the last 6.
  Advance(9.9);
  EXPECT_TRUE(rewards.empty());
  EXPECT_FALSE(Network::Close()) << "rewarded videos are not skippable unless configured";
  auto panel = Network::CurrentFullScreenAd();
  ASSERT_TRUE(panel);
  EXPECT_FALSE(panel->rewardEarned);
  EXPECT_EQ(panel->reward.type, "gems");

  Advance(0.1);
  ASSERT_EQ(rewards.size(), 1u);
  EXPECT_EQ(rewards[0].amount, 25.0);
  EXPECT_EQ(rewards[0].type, "gems");
  // Earning the reward does not end the show: the panel stays up until Close is called.
  EXPECT_TRUE(Network::CurrentFullScreenAd()->rewardEarned);
  EXPECT_TRUE(Network::Close());
  Advance(1.0);
  // The reward callback writes into the same list as the recorded events, so this also fixes its
  // place, before closed.
  EXPECT_EQ(events, (Strings{"opened", "impression", "paid 25000 USD", "reward", "closed"}));
  EXPECT_EQ(rewards.size(), 1u);
}

TEST_F(AdsNetworkTest, SkippableRewardedClosedEarlyForfeitsTheReward) {
  Configure([](Settings& s) { s.rewardedSkippable = true; });
  auto ad = Load<RewardedAd>(std::string(kTestRewardedUnitId));
  ASSERT_TRUE(ad);
  Strings events;
  Record(*ad, events);
  int rewards = 0;
  ad->Show([&](const Reward&) { ++rewards; });
  ASSERT_TRUE(Network::CurrentFullScreenAd()->canClose);
  Advance(3.0);
  EXPECT_TRUE(Network::Close());
  // Runs well past the 10 s countdown, to show that closing early cancels the reward and does not
  // merely delay it.
  Advance(20.0);
  EXPECT_EQ(rewards, 0);
  EXPECT_EQ(events, (Strings{"opened", "impression", "paid 25000 USD", "closed"}));
}

TEST_F(AdsNetworkTest, HeadlessAdsCloseThemselvesAfterTheShowTime) {
  struct Case {
    const char* name;
    bool rewarded;
    double countdown;
    Strings expected;
  };
  const Case cases[] = {
      {"interstitial with its close button still hidden", false, 5.0,
       {"opened", "impression", "paid 12000 USD", "closed"}},
      {"rewarded watched to the end", true, 1.5, {"opened", "impression", "paid 25000 USD", "reward", "closed"}},
      {"rewarded cut short", true, 5.0, {"opened", "impression", "paid 25000 USD", "closed"}},
  };
  // The show lasts 2 s whatever the countdown is. A countdown of 1.5 s ends within it and earns
  // the reward; one of 5 s does not, and the ad still closes itself with no reward.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Settings s = TestSettings();
    s.headless = true;
    s.headlessShowSeconds = 2.0;
    s.interstitialCountdownSeconds = s.rewardedCountdownSeconds = c.countdown;
    Network::Reset(s);
    Strings events;
    // Keeps the ad after the branch's own typed pointer has gone out of scope.
    std::shared_ptr<FullScreenAd> ad;
    if (c.rewarded) {
      auto rewarded = Load<RewardedAd>("live/rewarded");
      ASSERT_TRUE(rewarded);
      Record(*rewarded, events);
      rewarded->Show([&](const Reward&) { events.push_back("reward"); });
      ad = rewarded;
    } else {
      auto interstitial = Load<InterstitialAd>("live/interstitial");
      ASSERT_TRUE(interstitial);
      Record(*interstitial, events);
      interstitial->Show();
      ad = interstitial;
    }
    Advance(1.9);
    EXPECT_TRUE(Network::CurrentFullScreenAd());
    // Completes 120 frames, or 2 s. The closed event has to be in the list by then, with no
    // further tick as there is after a call to Network::Close().
    Advance(0.1);
    EXPECT_FALSE(Network::CurrentFullScreenAd());
    EXPECT_EQ(events, c.expected);
  }
}

TEST_F(AdsNetworkTest, AShownAdCannotBeShownAgain) {
  auto ad = Load<InterstitialAd>(std::string(kTestInterstitialUnitId));
  ASSERT_TRUE(ad);
  Strings events;
  Record(*ad, events);
  ad->Show();
  Advance(5.0);
  ASSERT_TRUE(Network::Close());
  // Delivers the first show's closed event before the list is cleared, so that only what the
  // second show reports is left to compare.
  Network::Tick(0.0);
  EXPECT_FALSE(ad->CanShowAd());
  events.clear();
  ad->Show();
  Network::Tick(0.0);
  EXPECT_EQ(events, (Strings{"failed 4"}));
  EXPECT_FALSE(Network::CurrentFullScreenAd());
}

TEST_F(AdsNetworkTest, DestroyStopsFutureShowsButNotTheShowInProgress) {
  auto unshown = Load<InterstitialAd>(std::string(kTestInterstitialUnitId));
  ASSERT_TRUE(unshown);
  Strings unshownEvents;
  Record(*unshown, unshownEvents);
  unshown->Destroy();
  EXPECT_FALSE(unshown->CanShowAd());
  // Showing a destroyed ad raises no event at all, not even a failure; the warning in the log is
  // the only trace. A used ad, by contrast, reports a failed show.
  unshown->Show();
  Advance(1.0);
  EXPECT_TRUE(unshownEvents.empty());
  EXPECT_FALSE(Network::CurrentFullScreenAd());
  EXPECT_TRUE(log_.Contains(engine::LogLevel::Warning, "destroyed"));

  // The game destroys and drops its reference right after showing, then needs paid and closed.
  auto shown = Load<RewardedAd>(std::string(kTestRewardedUnitId));
  ASSERT_TRUE(shown);
  Strings events;
  Record(*shown, events);
  shown->Show(nullptr);
  shown->Destroy();
  // The last reference held here goes before a single event has been delivered, so the show in
  // progress must itself keep the ad and its handlers alive until closed.
  shown.reset();
  Advance(10.0);
  EXPECT_TRUE(Network::Close());
  Advance(0.1);
  EXPECT_EQ(events, (Strings{"opened", "impression", "paid 25000 USD", "closed"}));
}

TEST_F(AdsNetworkTest, FailedShowReportsTheErrorAndUsesTheAd) {
  // Unlike a show refused by the cap or by another ad on screen, this failure uses the ad up, so
  // CanShowAd is false afterwards.
  Configure([](Settings& s) { s.failShow = true; });
  auto ad = Load<InterstitialAd>(std::string(kTestInterstitialUnitId));
  ASSERT_TRUE(ad);
  std::optional<AdError> error;
  Strings events;
  Record(*ad, events);
  ad->OnAdFullScreenContentFailed += [&](const AdError& e) { error = e; };
  ad->Show();
  EXPECT_FALSE(Network::CurrentFullScreenAd());
  Network::Tick(0.0);
  EXPECT_EQ(events, (Strings{"failed 0"}));
  ASSERT_TRUE(error);
  EXPECT_EQ(error->message, "The ad failed to show.");
  EXPECT_FALSE(ad->CanShowAd());
}

TEST_F(AdsNetworkTest, OnlyOneFullScreenAdAtATime) {
  auto first = Load<InterstitialAd>(std::string(kTestInterstitialUnitId));
  auto second = Load<RewardedAd>(std::string(kTestRewardedUnitId));
  ASSERT_TRUE(first && second);
  Strings secondEvents;
  Record(*second, secondEvents);
  first->Show();
  second->Show(nullptr);
  Network::Tick(0.0);
  EXPECT_EQ(secondEvents, (Strings{"failed 6"}));
  EXPECT_EQ(Network::CurrentFullScreenAd()->format, AdFormat::Interstitial);
  EXPECT_TRUE(second->CanShowAd()) << "a refused show does not use the ad up";
  Advance(5.0);
  ASSERT_TRUE(Network::Close());
  // No tick runs between Close and this call: the screen is free at once, even though the first
  // ad's closed event is still waiting to be delivered.
  second->Show(nullptr);
  EXPECT_EQ(Network::CurrentFullScreenAd()->format, AdFormat::Rewarded);
}

TEST_F(AdsNetworkTest, ClicksAreReportedWhenMadeOrSimulated) {
  auto ad = Load<InterstitialAd>(std::string(kTestInterstitialUnitId));
  ASSERT_TRUE(ad);
  Strings events;
  Record(*ad, events);
  EXPECT_FALSE(Network::Click()) << "nothing on screen";
  ad->Show();
  Network::Tick(0.0);
  EXPECT_TRUE(Network::Click());
  Network::Tick(0.0);
  EXPECT_EQ(events, (Strings{"opened", "impression", "paid 12000 USD", "clicked"}));

  Advance(5.0);
  Network::Close();
  // With simulated clicks the click comes in the same tick as the opening events, without a call
  // to Click.
  Configure([](Settings& s) { s.simulateClicks = true; });
  auto next = Load<InterstitialAd>(std::string(kTestInterstitialUnitId));
  Strings nextEvents;
  Record(*next, nextEvents);
  next->Show();
  Network::Tick(0.0);
  EXPECT_EQ(nextEvents, (Strings{"opened", "impression", "paid 12000 USD", "clicked"}));
}

// ---- Delivery rules ----

TEST_F(AdsNetworkTest, WhatAHandlerRequestsIsDeliveredOnALaterTick) {
  // With no latency the new load is due at once, so only the delivery rule can hold its result
  // back to a later tick.
  Configure([](Settings& s) { s.loadLatencySeconds = 0.0; });
  auto ad = Load<InterstitialAd>(std::string(kTestInterstitialUnitId));
  ASSERT_TRUE(ad);
  bool reloaded = false;
  int closedTick = -1, reloadedTick = -1, tick = 0;
  ad->OnAdFullScreenContentClosed += [&] {
    closedTick = tick;
    InterstitialAd::Load(std::string(kTestInterstitialUnitId), AdRequest{},
                         [&](std::shared_ptr<InterstitialAd> next, std::optional<LoadAdError>) {
                           reloaded = next != nullptr;
                           reloadedTick = tick;
                         });
    // Were this tick obeyed, it could deliver the new load's result from inside the closed
    // handler, and both recorded ticks would be 1.
    Network::Tick(1.0);  // refused: no re-entry
  };
  ad->Show();
  Advance(5.0);
  ASSERT_TRUE(Network::Close());
  // Counts in the variable the handlers captured, so they note the tick they run in: closed in
  // tick 1, the reloaded ad in tick 2.
  for (tick = 1; tick <= 3; ++tick) Network::Tick(0.0);
  EXPECT_EQ(closedTick, 1);
  EXPECT_EQ(reloadedTick, 2);
  EXPECT_TRUE(reloaded);
  EXPECT_TRUE(log_.Contains(engine::LogLevel::Warning, "Tick called from inside a notification"));
}

TEST_F(AdsNetworkTest, AThrowingHandlerIsLoggedAndTheOthersStillRun) {
  auto ad = Load<InterstitialAd>(std::string(kTestInterstitialUnitId));
  ASSERT_TRUE(ad);
  Strings events;
  // Added before Record's handlers, and the order matters. The exception ends the opened
  // notification, so Record's own opened handler after it does not run and "opened" is missing
  // from the expected list. The impression and paid notifications that follow still go out.
  ad->OnAdFullScreenContentOpened += [] { throw std::runtime_error("boom"); };
  Record(*ad, events);
  ad->Show();
  Network::Tick(0.0);
  EXPECT_EQ(events, (Strings{"impression", "paid 12000 USD"}));
  EXPECT_TRUE(log_.Contains(engine::LogLevel::Error, "boom"));
}

TEST_F(AdsNetworkTest, ResetDropsQueuedCallbacksAndMakesOldAdsInert) {
  auto ad = Load<InterstitialAd>(std::string(kTestInterstitialUnitId));
  ASSERT_TRUE(ad);
  bool late = false;
  // Still waiting out its 0.5 s latency when Reset comes; the 2 s of ticks afterwards would have
  // delivered it.
  InterstitialAd::Load("live/unit", AdRequest{}, [&](auto, auto) { late = true; });
  Network::Reset(TestSettings());
  Advance(2.0);
  EXPECT_FALSE(late);
  EXPECT_FALSE(ad->CanShowAd());
  // Ticking alone does not start the network again after a Reset; it takes a new Initialize or
  // Load.
  EXPECT_FALSE(Network::IsInitialized());
  EXPECT_EQ(Network::PendingNotifications(), 0u);
}

}  // namespace
