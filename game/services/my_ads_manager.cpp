// The ads manager: initialises the network, keeps one interstitial and one rewarded ad loaded,
// owns the banners and turns the network's notifications into log lines, reloads and rewards.
#include "game/services/my_ads_manager.h"

#include <sstream>

#include "engine/core/log.h"
#include "engine/core/world.h"
#include "engine/sdk/ads/banner_view.h"
#include "engine/sdk/ads/full_screen_ad.h"
#include "engine/sdk/ads/network.h"

namespace game {

using engine::Log;
namespace ads = engine::ads;

namespace {

// "Rewarded 10 coins": the amount as a plain number, without trailing zeros.
std::string FormatAmount(double amount) {
  std::ostringstream out;
  // Default stream formatting prints 10.0 as "10" and 2.5 as "2.5", where std::to_string would
  // give "10.000000".
  out << amount;
  return out.str();
}

}  // namespace

// Constructor and destructor are defined here because the header only forward-declares BannerView,
// and the unique_ptr members need the complete type to delete it.
MyAdsManager::MyAdsManager() = default;
MyAdsManager::~MyAdsManager() = default;

// ---- Life ----

void MyAdsManager::Awake() {
  // A second manager returns before it registers, persists or loads anything. The IsLiveInstance
  // tests in the other callbacks keep it idle until it is destroyed.
  if (Instance && !IsLiveInstance()) {
    // The first manager keeps its ads; this copy from a later scene goes.
    world().Destroy(&gameObject());
    return;
  }
  Instance = this;
  // A child goes when its parent goes, so the topmost ancestor is the object to keep. Everything
  // else under that root persists with it.
  engine::GameObject* root = &gameObject();
  while (root->parent()) root = root->parent();
  world().DontDestroyOnLoad(*root);
  InitializeAndLoad();
}

void MyAdsManager::Start() {
  // The first banner of a run comes from a resume: the platform reports one when the app
  // starts in the foreground, our engine only on focus changes, so the manager asks itself.
  if (IsLiveInstance() && !world().ApplicationPaused()) OnApplicationPause(false);
}

// Only the registered manager may clear Instance; without the test, the end of a duplicate would
// unregister the first manager while it still holds its ads.
void MyAdsManager::OnDestroy() {
  if (!IsLiveInstance()) return;
  Instance.Reset();
  DestroyInterstitialAd();
  DestroyRewardedAd();
  DestroyBannerAd();
  DestroyRectBannerAd();
}

// Pausing drops the interstitial, the rewarded ad and the standard banner, and resuming requests
// fresh ones. The banner's visibility survives in bannerWanted_. The medium-rectangle banner is
// not touched in either direction.
void MyAdsManager::OnApplicationPause(bool paused) {
  if (!IsLiveInstance()) return;  // a copy waiting to be destroyed owns nothing
  if (paused) {
    DestroyInterstitialAd();
    DestroyBannerAd();
    DestroyRewardedAd();
  } else {
    LoadInterstitialAd();
    LoadBannerAd();
    LoadRewardedAd();
  }
}

void MyAdsManager::InitializeAndLoad() {
  // Must come before the loads, which pass interstitialId and rewardedId on as they are at that
  // moment.
  SetAdIds();
  ads::MobileAds::Initialize([](const ads::InitializationStatus&) { Log::Info("Initialized"); });
  // Loads wait inside the network until initialisation ends; no need to wait here.
  LoadInterstitialAd();
  LoadRewardedAd();
}

void MyAdsManager::SetAdIds() {
  // Test mode overwrites all four unit ids. The log switch is static, so it reaches beyond this
  // manager.
  if (adType == AdType::TestAds) {
    bannerId = std::string(ads::kTestBannerUnitId);
    rectBannerId = std::string(ads::kTestBannerUnitId);
    interstitialId = std::string(ads::kTestInterstitialUnitId);
    rewardedId = std::string(ads::kTestRewardedUnitId);
    Log::SetEnabled(true);
  } else {
    // Live mode replaces just these two ids; rectBannerId and rewardedId keep their authored
    // values.
    bannerId = liveBannerId;
    interstitialId = liveInterstitialId;
    Log::SetEnabled(false);
  }
}

// ---- Rewarded videos ----

void MyAdsManager::RunPendingReward() {
  // Both the paid and the closed handler call this. Whichever comes first takes the action, and
  // the other finds nothing: paid and then closed runs it once.
  if (!onRewardedVideoCompleteEvent) return;
  // Cleared before it runs, so an action that asks for another video keeps that request.
  auto action = std::move(onRewardedVideoCompleteEvent.Get());
  onRewardedVideoCompleteEvent = nullptr;
  action();
}

// The action is stored before the ad is shown, because the ad's handlers pick it up from there. A
// new request replaces one that is still pending.
void MyAdsManager::ShowRewardedVideo(std::function<void()> rewardedFuction) {
  onRewardedVideoCompleteEvent = std::move(rewardedFuction);
  // Both priorities go to the one network we have.
  switch (adPriority) {
    case AdPriority::PrimaryNetwork:
    case AdPriority::SecondaryNetwork:
      ShowRewardedAd();
      break;
  }
}

void MyAdsManager::ShowRewardedAd() {
  if (!_rewardedAd || !_rewardedAd->CanShowAd()) {
    Log::Error("Rewarded ad not ready.");
    // A failed load would otherwise leave the button dead until the next focus change.
    if (rewardedLoadsInFlight_ == 0) LoadRewardedAd();
    return;
  }
  Log::Info("Showing rewarded ad.");
  // This callback just logs the reward; the pending action is run by the handlers from
  // RegisterRewardedAdEvents.
  _rewardedAd->Show([](const ads::Reward& reward) {
    Log::Info("Rewarded " + FormatAmount(reward.amount) + " " + reward.type);
  });
  // Lets go of the ad just shown and requests the next one. The shown ad's handlers do not use
  // _rewardedAd, so replacing it here does not affect them.
  LoadRewardedAd();
}

// The held ad is given up before the request starts, so HasRewarded is false until a load
// succeeds.
void MyAdsManager::LoadRewardedAd() {
  DestroyRewardedAd();
  Log::Info("Loading rewarded ad.");
  // Raised before Load, so a callback that came at once would find its own load counted. Loads can
  // overlap: with two running the count is 2, and ShowRewardedAd starts no retry until it is back
  // at 0.
  ++rewardedLoadsInFlight_;
  // The callback may come after the manager is destroyed, so it captures a reference it can test
  // instead of the bare this pointer.
  engine::Ref<MyAdsManager> self = this;
  ads::RewardedAd::Load(rewardedId, ads::AdRequest{},
                        [self](std::shared_ptr<ads::RewardedAd> ad, std::optional<ads::LoadAdError> error) {
                          MyAdsManager* manager = self.Get();
                          if (!manager) {
                            // With the manager gone nobody would own the new ad, so it is
                            // destroyed here.
                            if (ad) ad->Destroy();
                            return;
                          }
                          // Lowered before the error checks, because a failed load has ended too;
                          // otherwise the count would stay up and block the retry in
                          // ShowRewardedAd.
                          if (manager->rewardedLoadsInFlight_ > 0) --manager->rewardedLoadsInFlight_;
                          if (error) {
                            Log::Error("Rewarded ad failed: " + error->ToString());
                            return;
                          }
                          if (!ad) {
                            Log::Error("Unexpected error: Rewarded load event fired with null ad.");
                            return;
                          }
                          Log::Info("Rewarded ad loaded.");
                          // An overlapping load may have delivered an ad already. The later
                          // arrival wins and the earlier one is destroyed, so the manager holds
                          // one at most.
                          if (manager->_rewardedAd) manager->_rewardedAd->Destroy();
                          manager->_rewardedAd = ad;
                          manager->RegisterRewardedAdEvents(ad);
                        });
}

// reset() drops just this manager's share of the ad, so Destroy is called explicitly first.
// Calling this with no ad held does nothing.
void MyAdsManager::DestroyRewardedAd() {
  if (_rewardedAd) _rewardedAd->Destroy();
  _rewardedAd.reset();
}

void MyAdsManager::RegisterRewardedAdEvents(const std::shared_ptr<ads::RewardedAd>& ad) {
  // The handlers live on the ad, which may outlast this manager; they use only class-wide
  // state or look the manager up again.
  engine::Ref<MyAdsManager> self = this;
  ad->OnAdPaid += [](const ads::AdValue& value) {
    Log::Info("Rewarded ad paid " + std::to_string(value.valueMicros) + " " + value.currencyCode);
    // RunPendingReward is static and needs no manager, so the reward is run even if the manager
    // has gone.
    RunPendingReward();
  };
  ad->OnAdClicked += [] { Log::Info("Rewarded ad clicked."); };
  ad->OnAdImpressionRecorded += [] { Log::Info("Rewarded ad impression recorded."); };
  ad->OnAdFullScreenContentOpened += [] { Log::Info("Rewarded ad opened full screen."); };
  ad->OnAdFullScreenContentClosed += [self] {
    RunPendingReward();
    // Looked up after the reward action has run, since that action could have destroyed the
    // manager.
    if (MyAdsManager* manager = self.Get()) manager->LoadRewardedAd();
  };
  // The pending action is not run when the ad fails to open; this handler just logs the error and
  // loads a replacement.
  ad->OnAdFullScreenContentFailed += [self](const ads::AdError& error) {
    Log::Error("Rewarded ad failed to open: " + error.ToString());
    if (MyAdsManager* manager = self.Get()) manager->LoadRewardedAd();
  };
}

// ---- Interstitials ----

void MyAdsManager::ShowInterstitialAd() {
  if (_interstitialAd && _interstitialAd->CanShowAd()) {
    Log::Info("Showing interstitial ad.");
    _interstitialAd->Show();
  } else {
    Log::Error("Interstitial ad not ready.");
  }
  // Runs whether or not an ad was shown, so a missing interstitial is requested again. Unlike the
  // rewarded path, no count of running loads holds this back.
  LoadInterstitialAd();
}

void MyAdsManager::LoadInterstitialAd() {
  DestroyInterstitialAd();
  Log::Info("Loading interstitial ad.");
  // Same pattern as LoadRewardedAd: the manager is looked up when the load ends, and an ad that
  // arrives without one is destroyed.
  engine::Ref<MyAdsManager> self = this;
  ads::InterstitialAd::Load(interstitialId, ads::AdRequest{},
                            [self](std::shared_ptr<ads::InterstitialAd> ad, std::optional<ads::LoadAdError> error) {
                              MyAdsManager* manager = self.Get();
                              if (!manager) {
                                if (ad) ad->Destroy();
                                return;
                              }
                              if (error) {
                                Log::Error("Interstitial ad failed: " + error->ToString());
                                return;
                              }
                              if (!ad) {
                                Log::Error("Unexpected error: Interstitial load event fired with null ad.");
                                return;
                              }
                              Log::Info("Interstitial ad loaded.");
                              // Overlapping loads can each deliver an ad, for instance after the
                              // repeated request on start-up; the one held so far is destroyed
                              // before it is replaced.
                              if (manager->_interstitialAd) manager->_interstitialAd->Destroy();
                              manager->_interstitialAd = ad;
                              manager->RegisterInterstitialAdEvents(ad);
                            });
}

// Can be called with nothing held, as the first load does.
void MyAdsManager::DestroyInterstitialAd() {
  if (_interstitialAd) _interstitialAd->Destroy();
  _interstitialAd.reset();
}

void MyAdsManager::RegisterInterstitialAdEvents(const std::shared_ptr<ads::InterstitialAd>& ad) {
  engine::Ref<MyAdsManager> self = this;
  ad->OnAdPaid += [](const ads::AdValue& value) {
    Log::Info("Interstitial ad paid " + std::to_string(value.valueMicros) + " " + value.currencyCode);
  };
  ad->OnAdClicked += [] { Log::Info("Interstitial ad clicked."); };
  ad->OnAdImpressionRecorded += [] { Log::Info("Interstitial ad impression recorded."); };
  ad->OnAdFullScreenContentOpened += [] { Log::Info("Interstitial ad opened full screen."); };
  // Closing requests the next interstitial, through the reference because the ad may outlast the
  // manager.
  ad->OnAdFullScreenContentClosed += [self] {
    if (MyAdsManager* manager = self.Get()) manager->LoadInterstitialAd();
  };
  ad->OnAdFullScreenContentFailed += [self](const ads::AdError& error) {
    if (MyAdsManager* manager = self.Get()) manager->LoadInterstitialAd();
    Log::Error("Interstitial ad failed to open: " + error.ToString());
  };
}

// ---- Standard banner ----

void MyAdsManager::CreateBannerView() {
  Log::Info("Creating banner view.");
  // The old view goes before the new one is made, so the manager never holds two standard banners.
  // bannerWanted_ is left alone and is applied to the new view below.
  DestroyBannerAd();
  _bannerView = std::make_unique<ads::BannerView>(bannerId, ads::AdSize::Banner, bannerPosition);
  ListenToBannerAdEvents();
  // The new view takes over the old one's place on screen (hidden stays hidden).
  if (bannerWanted_) _bannerView->Show();
  Log::Info("Banner view created.");
}

// An existing view is kept and just loads again, so a changed bannerId or bannerPosition takes
// effect only once the view is re-created.
void MyAdsManager::LoadBannerAd() {
  if (!_bannerView) CreateBannerView();
  ads::AdRequest request;
  Log::Info("Loading banner ad.");
  _bannerView->LoadAd(request);
}

// The wish is recorded even when there is no view: a call made while the app is paused takes
// effect when the resume creates the banner.
void MyAdsManager::ShowBannerAd() {
  bannerWanted_ = true;
  if (_bannerView) _bannerView->Show();
}

// Clearing the flag matters as much as hiding the view; otherwise the next re-creation would show
// the banner again.
void MyAdsManager::HideBannerAd() {
  bannerWanted_ = false;
  if (_bannerView) _bannerView->Hide();
}

// Leaves bannerWanted_ unchanged, which is how a pause and resume can restore the banner's state.
void MyAdsManager::DestroyBannerAd() {
  if (_bannerView) _bannerView->Destroy();
  _bannerView.reset();
}

namespace {

// The notifications both banner kinds log.
void ListenToBanner(ads::BannerView& view) {
  // These handlers capture nothing, so they do not depend on the manager's lifetime.
  view.OnBannerAdLoaded += [] { Log::Info("Banner ad loaded."); };
  view.OnBannerAdLoadFailed += [](const ads::LoadAdError& error) {
    Log::Error("Banner ad failed: " + error.ToString());
  };
  view.OnAdClicked += [] { Log::Info("Banner ad clicked."); };
  view.OnAdImpressionRecorded += [] { Log::Info("Banner impression recorded."); };
}

}  // namespace

// Called right after the view is created and before its first LoadAd, so the outcome of that load
// is logged.
void MyAdsManager::ListenToBannerAdEvents() {
  if (_bannerView) ListenToBanner(*_bannerView);
}

// ---- Medium-rectangle banner ----

void MyAdsManager::CreateRectBannerView(ads::AdPosition _adPosition) {
  Log::Info("Creating banner view.");
  // Unlike the standard banner there is no wanted flag, so a re-created view is not shown again
  // from here; the caller has to call ShowRectBannerAd.
  DestroyRectBannerAd();
  _rectBannerView = std::make_unique<ads::BannerView>(rectBannerId, ads::AdSize::MediumRectangle, _adPosition);
  ListenToRectBannerAdEvents();
  Log::Info("Banner view created.");
}

// The position counts only when this call creates the view. With a view already there, passing
// TopLeft after Bottom reloads it at Bottom.
void MyAdsManager::LoadRectBannerAd(ads::AdPosition _adPosition) {
  if (!_rectBannerView) CreateRectBannerView(_adPosition);
  ads::AdRequest request;
  Log::Info("Loading rect banner ad.");
  _rectBannerView->LoadAd(request);
}

// The position argument is ignored, as the view got its place at creation. Without a view the call
// does nothing and is not remembered, so LoadRectBannerAd or CreateRectBannerView has to come
// first.
void MyAdsManager::ShowRectBannerAd(ads::AdPosition) {
  if (_rectBannerView) _rectBannerView->Show();
}

void MyAdsManager::HideRectBannerAd() {
  if (_rectBannerView) _rectBannerView->Hide();
}

// Within this class it is called on re-creation and in OnDestroy, but not on a pause.
void MyAdsManager::DestroyRectBannerAd() {
  if (_rectBannerView) _rectBannerView->Destroy();
  _rectBannerView.reset();
}

// Uses the same handlers as the standard banner, so their log lines do not tell the two apart.
void MyAdsManager::ListenToRectBannerAdEvents() {
  if (_rectBannerView) ListenToBanner(*_rectBannerView);
}

}  // namespace game
