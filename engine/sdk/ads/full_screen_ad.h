// Interstitial and rewarded ads: loaded through the network, shown once as a full-screen panel.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "engine/sdk/ads/ad_types.h"

namespace engine::ads {

class Network;

// What both full-screen formats share: the notifications and the one-show life.
// Notifications of a show keep coming after Destroy(): a caller that drops the ad right after
// showing it still hears paid and closed.
class FullScreenAd : public std::enable_shared_from_this<FullScreenAd> {
 public:
  virtual ~FullScreenAd() = default;
  FullScreenAd(const FullScreenAd&) = delete;
  FullScreenAd& operator=(const FullScreenAd&) = delete;

  AdFormat Format() const { return format_; }
  const std::string& UnitId() const { return unitId_; }

  // True while the ad is loaded and neither shown (or tried) nor destroyed; an interstitial also
  // waits out the network's interstitial cap.
  bool CanShowAd() const;
  // Releases the ad: it can no longer be shown. A show in progress runs to its close.
  void Destroy();
  bool IsDestroyed() const { return destroyed_; }

  Event<const AdValue&> OnAdPaid;
  Event<> OnAdClicked;
  Event<> OnAdImpressionRecorded;
  Event<> OnAdFullScreenContentOpened;
  Event<> OnAdFullScreenContentClosed;
  Event<const AdError&> OnAdFullScreenContentFailed;

 protected:
  FullScreenAd(AdFormat format, std::string unitId, std::uint64_t generation)
      : format_(format), unitId_(std::move(unitId)), generation_(generation) {}
  void RequestShow(std::function<void(const Reward&)> onReward);

 private:
  friend class Network;
  AdFormat format_;
  std::string unitId_;
  std::uint64_t generation_;  // the network reset this ad belongs to
  bool used_ = false;         // a show was attempted (shown or failed to open)
  bool destroyed_ = false;
};

class InterstitialAd : public FullScreenAd {
 public:
  using LoadCallback = std::function<void(std::shared_ptr<InterstitialAd>, std::optional<LoadAdError>)>;

  // The callback runs from a later Network::Tick with the ad or an error, never from inside Load.
  static void Load(const std::string& unitId, const AdRequest& request, LoadCallback callback);

  void Show() { RequestShow(nullptr); }

 private:
  friend class Network;
  InterstitialAd(std::string unitId, std::uint64_t generation)
      : FullScreenAd(AdFormat::Interstitial, std::move(unitId), generation) {}
};

class RewardedAd : public FullScreenAd {
 public:
  using LoadCallback = std::function<void(std::shared_ptr<RewardedAd>, std::optional<LoadAdError>)>;
  using RewardCallback = std::function<void(const Reward&)>;

  static void Load(const std::string& unitId, const AdRequest& request, LoadCallback callback);

  // onReward runs once, when the countdown completes while the ad is still open.
  void Show(RewardCallback onReward) { RequestShow(std::move(onReward)); }

 private:
  friend class Network;
  RewardedAd(std::string unitId, std::uint64_t generation)
      : FullScreenAd(AdFormat::Rewarded, std::move(unitId), generation) {}
};

}  // namespace engine::ads
