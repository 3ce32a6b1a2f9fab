// The offline ad network: a clock, a queue of notifications, the ad on screen and the banners.
#include "engine/sdk/ads/network.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <exception>
#include <map>
#include <random>


#include "engine/core/context.h"
#include "engine/core/log.h"
#include "engine/core/world.h"
#include "engine/sdk/ads/banner_view.h"
#include "engine/sdk/ads/full_screen_ad.h"

namespace engine::ads {
namespace {

// Countdowns are summed from frame times; 300 frames of 1/60 s must make 5 s.
constexpr double kEpsilon = 1e-9;

// One queued call. Tick runs it once the clock reaches due; seq is the order of posting and breaks
// ties, so notifications raised together at the same time keep their order.
struct Pending {
  double due = 0.0;
  std::uint64_t seq = 0;
  std::function<void()> run;
};

// The shared pointer keeps the ad alive for the whole show. countdownDone and canClose are
// separate because a skippable rewarded ad can be closed before its countdown, and so its reward,
// is complete.
struct Showing {
  std::shared_ptr<FullScreenAd> ad;
  std::function<void(const Reward&)> onReward;
  std::string title;
  double countdown = 0.0;
  double elapsed = 0.0;
  bool countdownDone = false;
  bool canClose = false;
  bool rewardEarned = false;
};

// The view is a raw pointer that nothing here keeps alive, so the entry must be erased through
// UnregisterBanner before the view goes away.
struct BannerEntry {
  BannerView* view = nullptr;
  BannerState state;
  std::uint64_t loadGeneration = 0;  // a newer LoadAd supersedes an older one still in flight
  bool impressionRecorded = false;   // for the creative loaded last
};

enum class InitPhase { NotStarted, Running, Done };

struct State {
  Settings settings;
  std::mt19937_64 rng{1};
  double now = 0.0;
  std::uint64_t nextSeq = 0;
  InitPhase init = InitPhase::NotStarted;
  InitializationStatus initStatus;
  std::vector<MobileAds::InitCallback> initCallbacks;
  std::vector<std::function<void()>> waitingForInit;  // loads requested before initialisation ended
  std::vector<Pending> queue;
  std::optional<Showing> showing;
  std::map<int, BannerEntry> banners;
  int titleCounter = 0;
  bool ticking = false;
  std::optional<double> lastInterstitialAt;  // real time the last interstitial opened
};

// The world's (context.h): a fresh world has a fresh network.
State& S() { return Context<State>(); }

// Survive resets so that ads and views from before a reset never match a new one.
std::uint64_t& GenerationCounter() {
  static std::uint64_t generation = 1;
  return generation;
}
int& NextBannerId() {
  static int id = 1;
  return id;
}

// Even a zero delay waits for a Tick, which keeps callbacks out of the call that caused them. A
// negative delay counts as zero. Posted at now = 2.0 with a delay of 0.5, a call is due at 2.5.
void Post(double delay, std::function<void()> run) {
  State& s = S();
  s.queue.push_back({s.now + std::max(0.0, delay), s.nextSeq++, std::move(run)});
}

// A handler that throws must not take the network (or the frame) down with it.
void RunGuarded(const std::function<void()>& run) {
  try {
    run();
  } catch (const std::exception& e) {
    Log::Error(std::string("ads: a notification handler threw: ") + e.what());
  } catch (...) {
    Log::Error("ads: a notification handler threw");
  }
}

bool Fill() {
  State& s = S();
  // Dropping 11 of the 64 bits leaves 53, as many as a double holds exactly, so u stays below 1. A
  // fillRate of 1 therefore fills each time, and a fillRate of 0 never does.
  double u = static_cast<double>(s.rng() >> 11) * 0x1.0p-53;  // [0, 1)
  return u < s.settings.fillRate;
}

std::string NextTitle(AdFormat format, const std::string& unitId) {
  static constexpr std::array<const char*, 4> kHouseAds = {
      "Busway: the night line is open",
      "Busway: take the highway express",
      "Busway: new buses in the garage",
      "Busway: off-road routes await",
  };
  State& s = S();
  // Test units return before the counter moves, so they do not disturb the rotation of the house
  // ads.
  if (IsTestUnitId(unitId)) return std::string("Test ad: ") + AdFormatName(format);
  // One counter serves all formats. With four titles, the fifth house ad (counter 4) is back at
  // the first, as 4 % 4 = 0.
  return kHouseAds[static_cast<std::size_t>(s.titleCounter++) % kHouseAds.size()];
}

// Why a load for this unit and format fails before any fill is drawn, if it does.
std::optional<LoadAdError> RequestError(AdFormat format, const std::string& unitId) {
  State& s = S();
  if (unitId.empty()) return LoadAdError{{AdErrorCode::InvalidRequest, "The ad unit identifier is empty."}};
  // Only the test units are tied to a format; another non-empty identifier is accepted for
  // whichever format asks.
  bool wrongTestUnit = (unitId == kTestBannerUnitId && format != AdFormat::Banner) ||
                       (unitId == kTestInterstitialUnitId && format != AdFormat::Interstitial) ||
                       (unitId == kTestRewardedUnitId && format != AdFormat::Rewarded);
  if (wrongTestUnit) {
    return LoadAdError{{AdErrorCode::InvalidRequest, "The ad unit identifier belongs to another ad format."}};
  }
  // Loads wait for initialisation to end before they get here, so this catches a start that
  // failed, not one still to be made.
  if (s.initStatus.state != InitializationState::Ready) {
    return LoadAdError{{AdErrorCode::InternalError, "The ad network is not initialized."}};
  }
  return std::nullopt;
}

void FinishInitialization() {
  State& s = S();
  // Done is set on failure too, so waiting loads go ahead and report an error instead of waiting
  // for ever.
  s.init = InitPhase::Done;
  if (s.settings.failInit) {
    s.initStatus = {InitializationState::NotReady, "The ad network failed to start."};
  } else {
    s.initStatus = {InitializationState::Ready, "Offline house-ad network ready."};
  }
  // Both lists are moved out before anything in them runs: a callback that calls Initialize again
  // adds to the emptied list, not to the one being walked.
  auto callbacks = std::move(s.initCallbacks);
  s.initCallbacks.clear();
  auto waiting = std::move(s.waitingForInit);
  s.waitingForInit.clear();
  // A copy, because a callback may reset the network and so replace the State's own status before
  // the remaining callbacks have seen it.
  const InitializationStatus status = s.initStatus;
  // Loads first, so their latency starts now whatever the callbacks do.
  for (auto& schedule : waiting) schedule();
  for (auto& callback : callbacks) {
    // Guarded one by one, so a callback that throws does not keep the others from hearing the
    // result.
    if (callback) RunGuarded([&] { callback(status); });
  }
}

void StartInitialization() {
  State& s = S();
  s.init = InitPhase::Running;
  Post(s.settings.initLatencySeconds, FinishInitialization);
}

// Runs `schedule` once the network has finished initialising (now, if it has).
void AfterInitialization(std::function<void()> schedule) {
  State& s = S();
  // A load starts the network by itself when Initialize was never called.
  if (s.init == InitPhase::NotStarted) StartInitialization();
  if (s.init == InitPhase::Done) {
    schedule();
  } else {
    s.waitingForInit.push_back(std::move(schedule));
  }
}

void PostShowNotification(const std::shared_ptr<FullScreenAd>& ad, std::function<void(FullScreenAd&)> notify) {
  // The call owns a reference to the ad and does not look at destroyed_, which is how a show's
  // notifications still arrive after Destroy() or after the caller let go of the ad.
  Post(0.0, [ad, notify = std::move(notify)] { notify(*ad); });
}

void FinishShow() {
  State& s = S();
  if (!s.showing) return;
  // Posted first, as it takes its own reference to the ad from the entry that reset() is about to
  // empty.
  PostShowNotification(s.showing->ad, [](FullScreenAd& ad) { ad.OnAdFullScreenContentClosed.Invoke(); });
  s.showing.reset();
}

// Tick calls this before it collects what is due, so a reward or a close raised here goes out in
// that same Tick.
void AdvanceShowing(double dt) {
  State& s = S();
  if (!s.showing) return;
  Showing& show = *s.showing;
  show.elapsed += dt;
  // countdownDone lets this block run once per show, so the reward is posted a single time however
  // long the ad stays open afterwards.
  if (!show.countdownDone && show.elapsed + kEpsilon >= show.countdown) {
    show.countdownDone = true;
    show.canClose = true;
    if (show.ad->Format() == AdFormat::Rewarded) {
      show.rewardEarned = true;
      if (show.onReward) {
        Reward reward{s.settings.rewardAmount, s.settings.rewardType};
        // The callback and the reward are copied into the queued call: closing the ad or changing
        // the settings before delivery cannot alter a reward already earned.
        Post(0.0, [onReward = show.onReward, reward] { onReward(reward); });
      }
    }
  }
  // Does not ask canClose: with a rewarded countdown of 5 s and headlessShowSeconds of 2, the ad
  // closes without a reward. With both at 5 the reward is queued first, then the close. FinishShow
  // destroys what show refers to, so this must stay its last use.
  if (s.settings.headless && show.elapsed + kEpsilon >= s.settings.headlessShowSeconds) FinishShow();
}

// Queues `notify` for the banner's view, dropped if by then the view is gone or has been
// loaded again: each notification looks the view up anew, as a handler may destroy it.
void PostBannerNotification(int id, std::uint64_t generation, std::function<void(BannerView&)> notify) {
  Post(0.0, [id, generation, notify = std::move(notify)] {
    auto found = S().banners.find(id);
    if (found == S().banners.end() || found->second.loadGeneration != generation) return;
    notify(*found->second.view);
  });
}

// Counts one impression per loaded creative. Both a load that finishes on a visible banner and a
// loaded banner becoming visible lead here; impressionRecorded, cleared by each successful load,
// stops a second count when a banner is hidden and shown again.
void RecordBannerImpression(int id) {
  State& s = S();
  auto it = s.banners.find(id);
  if (it == s.banners.end() || it->second.impressionRecorded) return;
  BannerEntry& entry = it->second;
  entry.impressionRecorded = true;
  const std::uint64_t generation = entry.loadGeneration;
  PostBannerNotification(id, generation, [](BannerView& v) { v.OnAdImpressionRecorded.Invoke(); });
  AdValue value{s.settings.bannerValueMicros, s.settings.currencyCode};
  PostBannerNotification(id, generation, [value](BannerView& v) { v.OnAdPaid.Invoke(value); });
  if (s.settings.simulateClicks) {
    PostBannerNotification(id, generation, [](BannerView& v) { v.OnAdClicked.Invoke(); });
  }
}

}  // namespace

// ---- Initialisation ----

void MobileAds::Initialize(InitCallback callback) {
  State& s = S();
  if (s.init == InitPhase::Done && s.initStatus.state == InitializationState::Ready) {
    if (callback) Post(0.0, [callback, status = s.initStatus] { callback(status); });
    return;
  }
  // Not started, or a failed start that this call retries.
  if (s.init != InitPhase::Running) StartInitialization();
  // Calls made while a start is running share it: their callbacks collect here and
  // FinishInitialization answers them together. An empty callback is stored as well and skipped
  // there.
  s.initCallbacks.push_back(std::move(callback));
}

// ---- The clock ----

void Network::Tick(double realSeconds) {
  State& s = S();
  if (s.ticking) {
    Log::Warning("ads: Network::Tick called from inside a notification; ignored");
    return;
  }
  // The clock is a running sum, so one NaN or infinite step would spoil it for good, and a
  // negative one would turn it back. Such a step counts as no time passed, and calls already due
  // still run.
  if (!std::isfinite(realSeconds) || realSeconds < 0.0) realSeconds = 0.0;
  s.ticking = true;
  s.now += realSeconds;
  AdvanceShowing(realSeconds);

  // Take out what is due before running any of it: what handlers queue now waits a tick.
  std::vector<Pending> due;
  // What must still wait goes to the front and what is due to the back. At now = 5 with due times
  // 4, 6, 5 the queue becomes 6, 4, 5 and split points at the 4.
  auto split = std::stable_partition(s.queue.begin(), s.queue.end(),
                                     [&](const Pending& p) { return p.due > s.now + kEpsilon; });
  due.assign(std::make_move_iterator(split), std::make_move_iterator(s.queue.end()));
  s.queue.erase(split, s.queue.end());
  // One long frame can make calls due that belong to different moments; sorting by due time runs
  // them in the order they would have had with short frames.
  std::sort(due.begin(), due.end(), [](const Pending& a, const Pending& b) {
    return a.due != b.due ? a.due < b.due : a.seq < b.seq;
  });
  const std::uint64_t generation = GenerationCounter();
  for (auto& pending : due) {
    RunGuarded(pending.run);
    // The rest of due was queued before the reset, which promises to forget queued callbacks, so
    // it is dropped with them.
    if (GenerationCounter() != generation) break;  // a handler reset the network
  }
  S().ticking = false;
}

void Network::Configure(const Settings& settings) {
  State& s = S();
  // Reseeding only for a changed seed lets other settings change in mid-run without restarting the
  // sequence of fill draws.
  if (settings.seed != s.settings.seed) s.rng.seed(settings.seed);
  s.settings = settings;
  // Turning skipping on also gives the close button to a rewarded ad already on screen. Turning it
  // off does not take the button away again.
  if (s.showing && s.settings.rewardedSkippable && s.showing->ad->Format() == AdFormat::Rewarded) {
    s.showing->canClose = true;
  }
}

const Settings& Network::CurrentSettings() { return S().settings; }

void Network::Reset(const Settings& settings) {
  State& s = S();
  const bool ticking = s.ticking;
  // Queued calls are destroyed without being run, so an ad that was on screen gets no closed
  // notification.
  s = State{};
  // The reset may come from a handler inside Tick. Keeping the flag makes nested Ticks stay
  // refused until that outer Tick clears it.
  s.ticking = ticking;
  s.settings = settings;
  s.rng.seed(settings.seed);
  // Ads loaded earlier keep the old number, and from here on CanShowAd and RequestShow turn them
  // away.
  ++GenerationCounter();
}

bool Network::IsInitialized() {
  return S().init == InitPhase::Done && S().initStatus.state == InitializationState::Ready;
}

double Network::Now() { return S().now; }

std::size_t Network::PendingNotifications() {
  // Counts scheduled work as well as notifications. Right after a first Initialize it is 2: the
  // queued end of initialisation and the callback waiting for it.
  return S().queue.size() + S().waitingForInit.size() + S().initCallbacks.size();
}

std::uint64_t Network::Generation() { return GenerationCounter(); }

bool Network::InterstitialCapped() {
  const State& s = S();
  // With a cap of 30 s and an interstitial opened at 100, the cap holds up to 130 and is over at
  // 130 itself. A cap of 0 never holds, nor does one before the first interstitial.
  return s.lastInterstitialAt && s.now + kEpsilon < *s.lastInterstitialAt + s.settings.interstitialCapSeconds;
}

// ---- Full-screen ads ----

void Network::RequestFullScreenLoad(
    AdFormat format, const std::string& unitId,
    std::function<void(std::shared_ptr<FullScreenAd>, std::optional<LoadAdError>)> deliver) {
  const std::uint64_t generation = GenerationCounter();
  // Two waits follow each other: the end of initialisation, then the load's own latency, counted
  // from the tick that ended it. Latency is read when the load is scheduled, but errors and fill
  // are decided on delivery, so a fillRate configured in between still counts.
  AfterInitialization([format, unitId, generation, deliver = std::move(deliver)] {
    Post(S().settings.loadLatencySeconds, [format, unitId, generation, deliver] {
      // Checked before Fill, so a bad request uses up no random number and the seeded sequence of
      // fills stays the same.
      if (auto error = RequestError(format, unitId)) return deliver(nullptr, error);
      if (!Fill()) return deliver(nullptr, LoadAdError{{AdErrorCode::NoFill, "No fill."}});
      std::shared_ptr<FullScreenAd> ad;
      if (format == AdFormat::Rewarded) {
        // Plain new, because the constructors are private with Network as a friend, which
        // std::make_shared is not. Handing the pointer to a shared_ptr is also what makes
        // shared_from_this work when the ad is shown.
        ad.reset(new RewardedAd(unitId, generation));
      } else {
        ad.reset(new InterstitialAd(unitId, generation));
      }
      deliver(std::move(ad), std::nullopt);
    });
  });
}

// The order of the checks decides what becomes of the ad. Refused by the cap or by another ad on
// screen, it stays unused and can be tried again later; once used_ is set, even a show that fails
// to open has spent it.
void Network::RequestShow(const std::shared_ptr<FullScreenAd>& ad, std::function<void(const Reward&)> onReward) {
  State& s = S();
  const char* format = AdFormatName(ad->Format());
  // These ads get only a log line, with no failed notification, unlike the refusals that follow.
  if (ad->destroyed_ || ad->generation_ != GenerationCounter()) {
    Log::Warning(std::string("ads: show of a destroyed ") + format + " ad ignored");
    return;
  }
  auto fail = [&](AdErrorCode code, const char* message) {
    AdError error{code, message};
    PostShowNotification(ad, [error](FullScreenAd& a) { a.OnAdFullScreenContentFailed.Invoke(error); });
  };
  if (ad->used_) return fail(AdErrorCode::AdAlreadyUsed, "The ad has already been shown.");
  if (ad->Format() == AdFormat::Interstitial && InterstitialCapped()) {
    return fail(AdErrorCode::InternalError, "Interstitials are capped; the ad is not ready.");
  }
  if (s.showing) return fail(AdErrorCode::AnotherAdShowing, "Another full-screen ad is already showing.");
  ad->used_ = true;
  if (s.settings.failShow) return fail(AdErrorCode::InternalError, "The ad failed to show.");

  Showing show;
  show.ad = ad;
  show.onReward = std::move(onReward);
  show.title = NextTitle(ad->Format(), ad->UnitId());
  const bool rewarded = ad->Format() == AdFormat::Rewarded;
  show.countdown = rewarded ? s.settings.rewardedCountdownSeconds : s.settings.interstitialCountdownSeconds;
  // An interstitial without a countdown can be closed at once, before the next Tick has marked the
  // countdown done. A rewarded ad with skipping off waits for AdvanceShowing, even with a
  // countdown of zero.
  show.canClose = rewarded ? s.settings.rewardedSkippable : s.settings.interstitialCountdownSeconds <= kEpsilon;
  // The cap runs from the opening, not the close, and a show that failed above does not start it.
  if (!rewarded) s.lastInterstitialAt = s.now;
  s.showing = std::move(show);

  // All of these fall due at the same moment, so they are delivered in the order posted here:
  // opened, impression, paid, then the simulated click.
  PostShowNotification(ad, [](FullScreenAd& a) { a.OnAdFullScreenContentOpened.Invoke(); });
  PostShowNotification(ad, [](FullScreenAd& a) { a.OnAdImpressionRecorded.Invoke(); });
  AdValue value{rewarded ? s.settings.rewardedValueMicros : s.settings.interstitialValueMicros,
                s.settings.currencyCode};
  PostShowNotification(ad, [value](FullScreenAd& a) { a.OnAdPaid.Invoke(value); });
  if (s.settings.simulateClicks) PostShowNotification(ad, [](FullScreenAd& a) { a.OnAdClicked.Invoke(); });
}

std::optional<FullScreenAdState> Network::CurrentFullScreenAd() {
  State& s = S();
  if (!s.showing) return std::nullopt;
  const Showing& show = *s.showing;
  FullScreenAdState state;
  state.format = show.ad->Format();
  state.unitId = show.ad->UnitId();
  state.title = show.title;
  state.secondsRemaining = std::max(0.0, show.countdown - show.elapsed);
  // The countdown may be accepted a hair early: 4.9999999995 of 5 s counts as done, and without
  // this line a tiny remainder would still be reported.
  if (show.countdownDone) state.secondsRemaining = 0.0;
  state.canClose = show.canClose;
  state.rewardEarned = show.rewardEarned;
  // Read from the current settings, as AdvanceShowing does when it grants the reward, so the panel
  // follows a Configure made during the show.
  if (state.format == AdFormat::Rewarded) state.reward = {s.settings.rewardAmount, s.settings.rewardType};
  return state;
}

bool Network::Close() {
  State& s = S();
  if (!s.showing || !s.showing->canClose) return false;
  FinishShow();
  return true;
}

bool Network::Click() {
  State& s = S();
  if (!s.showing) return false;
  PostShowNotification(s.showing->ad, [](FullScreenAd& a) { a.OnAdClicked.Invoke(); });
  return true;
}

// ---- Banners ----

int Network::RegisterBanner(BannerView* view) {
  State& s = S();
  const int id = NextBannerId()++;
  BannerEntry entry;
  entry.view = view;
  entry.state.id = id;
  entry.state.unitId = view->UnitId();
  entry.state.size = view->Size();
  entry.state.position = view->Position();
  s.banners.emplace(id, std::move(entry));
  return id;
}

// Loads and notifications still queued for this id look it up when they run, find nothing and do
// nothing. Erasing an id that a reset already dropped has no effect.
void Network::UnregisterBanner(int id) { S().banners.erase(id); }

void Network::LoadBanner(int id) {
  State& s = S();
  auto it = s.banners.find(id);
  if (it == s.banners.end()) return;
  // Each load takes the next number. After two loads in quick succession the first carries 1 while
  // the entry stands at 2, so only the second is answered. Undelivered notifications of the
  // previous creative are dropped by the same comparison.
  const std::uint64_t generation = ++it->second.loadGeneration;
  AfterInitialization([id, generation] {
    Post(S().settings.loadLatencySeconds, [id, generation] {
      auto found = S().banners.find(id);
      if (found == S().banners.end() || found->second.loadGeneration != generation) return;
      BannerEntry& entry = found->second;
      std::optional<LoadAdError> error = RequestError(AdFormat::Banner, entry.state.unitId);
      if (!error && !Fill()) error = LoadAdError{{AdErrorCode::NoFill, "No fill."}};
      if (error) {
        entry.view->OnBannerAdLoadFailed.Invoke(*error);  // a failed refresh keeps the old creative
        return;
      }
      entry.state.loaded = true;
      entry.state.title = NextTitle(AdFormat::Banner, entry.state.unitId);
      entry.impressionRecorded = false;
      // The loaded handler may destroy the view, and entry with it. So visible is read beforehand,
      // and afterwards only the id is used, which RecordBannerImpression looks up anew.
      const bool visible = entry.state.visible;
      entry.view->OnBannerAdLoaded.Invoke();
      if (visible) RecordBannerImpression(id);
    });
  });
}

void Network::SetBannerVisible(int id, bool visible) {
  State& s = S();
  auto it = s.banners.find(id);
  if (it == s.banners.end()) return;
  it->second.state.visible = visible;
  // A banner made visible before its load has finished gets its impression when the load arrives.
  if (visible && it->second.state.loaded) RecordBannerImpression(id);
}

bool Network::ClickBanner(int id) {
  State& s = S();
  auto it = s.banners.find(id);
  if (it == s.banners.end() || !it->second.state.loaded || !it->second.state.visible) return false;
  // Tied to the creative clicked: a new load before the next Tick drops the notification, although
  // this call has returned true.
  PostBannerNotification(id, it->second.loadGeneration, [](BannerView& v) { v.OnAdClicked.Invoke(); });
  return true;
}

std::vector<BannerState> Network::Banners() {
  std::vector<BannerState> out;
  Banners(out);
  return out;
}

void Network::Banners(std::vector<BannerState>& out) {
  // Element-wise assignment: strings and the list keep the storage they already have.
  size_t n = 0;
  // The map is ordered by id and ids only rise, so banners come out in the order they were
  // registered.
  for (auto& [id, entry] : S().banners) {
    if (n < out.size()) out[n] = entry.state;
    else out.push_back(entry.state);
    ++n;
  }
  // Cuts off leftovers when there are fewer banners than last time: a list of 3 filled with 2 ends
  // at 2.
  out.resize(n);
}

void NetworkSystem::OnCreated() { world().RunIn(*this, Phase::FrameStart); }
void NetworkSystem::Run(Phase, double realSeconds) { Network::Tick(realSeconds); }

}  // namespace engine::ads
