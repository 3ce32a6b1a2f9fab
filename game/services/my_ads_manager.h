// The component that owns the ad network for the whole run: preloads, banners, notifications, rewards.
#pragma once

#include <array>
#include <functional>
#include <memory>
#include <string>
#include <utility>

#include "engine/core/reflection.h"
#include "engine/sdk/ads/ad_types.h"
#include "game/core/world_slot.h"

namespace engine::ads {
class BannerView;
class InterstitialAd;
class RewardedAd;

// Lets scene files name a banner position ("Bottom", "TopLeft", ...).
constexpr auto EnumEntries(AdPosition) {
  return std::array{std::pair{AdPosition::Top, "Top"},
                    std::pair{AdPosition::Bottom, "Bottom"},
                    std::pair{AdPosition::TopLeft, "TopLeft"},
                    std::pair{AdPosition::TopRight, "TopRight"},
                    std::pair{AdPosition::BottomLeft, "BottomLeft"},
                    std::pair{AdPosition::BottomRight, "BottomRight"},
                    std::pair{AdPosition::Center, "Center"}};
}
}  // namespace engine::ads

namespace game {

enum class AdType { TestAds = 0, LiveAds = 1 };
constexpr auto EnumEntries(AdType) {
  return std::array{std::pair{AdType::TestAds, "TestAds"}, std::pair{AdType::LiveAds, "LiveAds"}};
}

// The preferred network; our one offline network serves both the same way.
enum class AdPriority { PrimaryNetwork = 0, SecondaryNetwork = 1 };
constexpr auto EnumEntries(AdPriority) {
  return std::array{std::pair{AdPriority::PrimaryNetwork, "PrimaryNetwork"},
                    std::pair{AdPriority::SecondaryNetwork, "SecondaryNetwork"}};
}

class MyAdsManager : public engine::Component {
 public:
  AdType adType = AdType::TestAds;
  AdPriority adPriority = AdPriority::PrimaryNetwork;
  engine::ads::AdPosition bannerPosition = engine::ads::AdPosition::Bottom;
  // Authored ad units; test mode replaces them with the network's test units (SetAdIds).
  std::string bannerId = "busway/banner";
  std::string rectBannerId = "busway/rect-banner";
  std::string interstitialId = "busway/interstitial";
  std::string rewardedId = "busway/rewarded";
  std::string liveBannerId = "busway/banner";
  std::string liveInterstitialId = "busway/interstitial";

  // The live manager of the world; null before the first one is created and after it is destroyed.
  static inline WorldRef<MyAdsManager> Instance;
  // The pending reward action: run once when the current rewarded video is paid or closed.
  static inline WorldValue<std::function<void()>> onRewardedVideoCompleteEvent;

  MyAdsManager();
  ~MyAdsManager() override;

  void Awake() override;
  void Start() override;
  void OnDestroy() override;
  void OnApplicationPause(bool paused) override;

  void ShowRewardedVideo(std::function<void()> rewardedFuction);
  void ShowRewardedAd();
  void LoadRewardedAd();
  void DestroyRewardedAd();

  void ShowInterstitialAd();
  void LoadInterstitialAd();
  void DestroyInterstitialAd();

  void CreateBannerView();
  void LoadBannerAd();
  void ShowBannerAd();
  void HideBannerAd();
  void DestroyBannerAd();

  void CreateRectBannerView(engine::ads::AdPosition _adPosition);
  void LoadRectBannerAd(engine::ads::AdPosition _adPosition);
  void ShowRectBannerAd(engine::ads::AdPosition adPosition);
  void HideRectBannerAd();
  void DestroyRectBannerAd();

  // What the manager holds now, for tests and the runner's checks.
  bool HasInterstitial() const { return _interstitialAd != nullptr; }
  bool HasRewarded() const { return _rewardedAd != nullptr; }
  const engine::ads::BannerView* BannerView() const { return _bannerView.get(); }
  const engine::ads::BannerView* RectBannerView() const { return _rectBannerView.get(); }

  static void Describe(engine::TypeBuilder<MyAdsManager>& t) {
    // Early, so the manager is there before any scene controller asks for ads.
    t.ExecutionOrder(-1000)
        .Field("adType", &MyAdsManager::adType)
        .Field("adPriority", &MyAdsManager::adPriority)
        .Field("bannerPosition", &MyAdsManager::bannerPosition)
        .Field("bannerId", &MyAdsManager::bannerId)
        .Field("rectBannerId", &MyAdsManager::rectBannerId)
        .Field("interstitialId", &MyAdsManager::interstitialId)
        .Field("rewardedId", &MyAdsManager::rewardedId)
        .Field("liveBannerId", &MyAdsManager::liveBannerId)
        .Field("liveInterstitialId", &MyAdsManager::liveInterstitialId)
        .Method("ShowInterstitialAd", &MyAdsManager::ShowInterstitialAd)
        .Method("ShowBannerAd", &MyAdsManager::ShowBannerAd)
        .Method("HideBannerAd", &MyAdsManager::HideBannerAd);
  }

 private:
  void InitializeAndLoad();
  void SetAdIds();
  void ListenToBannerAdEvents();
  void ListenToRectBannerAdEvents();
  void RegisterInterstitialAdEvents(const std::shared_ptr<engine::ads::InterstitialAd>& ad);
  void RegisterRewardedAdEvents(const std::shared_ptr<engine::ads::RewardedAd>& ad);
  static void RunPendingReward();
  bool IsLiveInstance() const { return Instance.Get() == this; }

  std::unique_ptr<engine::ads::BannerView> _bannerView;
  std::unique_ptr<engine::ads::BannerView> _rectBannerView;
  std::shared_ptr<engine::ads::InterstitialAd> _interstitialAd;
  std::shared_ptr<engine::ads::RewardedAd> _rewardedAd;
  // Whether the standard banner should be on screen: kept across the banner's re-creation on
  // resume, so a banner that was showing comes back and a hidden one stays hidden.
  bool bannerWanted_ = false;
  int rewardedLoadsInFlight_ = 0;
};

}  // namespace game
