// Loading and showing interstitial and rewarded ads through the network.
#include "engine/sdk/ads/full_screen_ad.h"

#include "engine/core/log.h"
#include "engine/sdk/ads/network.h"

namespace engine::ads {

// Covers most of what Network::RequestShow checks, but not whether another full-screen ad is
// already up, so true here can still end in a failed show.
bool FullScreenAd::CanShowAd() const {
  if (format_ == AdFormat::Interstitial && Network::InterstitialCapped()) return false;
  // The generation is the one current when the load was requested, so an ad from before a
  // Network::Reset never becomes showable again.
  return !used_ && !destroyed_ && generation_ == Network::Generation();
}

void FullScreenAd::Destroy() { destroyed_ = true; }

void FullScreenAd::RequestShow(std::function<void(const Reward&)> onReward) {
  // The network's queued notifications hold this shared pointer, which keeps the ad alive until
  // they have run.
  Network::RequestShow(shared_from_this(), std::move(onReward));
}

void InterstitialAd::Load(const std::string& unitId, const AdRequest&, LoadCallback callback) {
  if (!callback) {
    Log::Warning("ads: interstitial load without a callback ignored");
    return;
  }
  Network::RequestFullScreenLoad(AdFormat::Interstitial, unitId,
                                 [callback](std::shared_ptr<FullScreenAd> ad, std::optional<LoadAdError> error) {
                                   // RequestFullScreenLoad builds an InterstitialAd for this
                                   // format, so the downcast holds; on an error the null pointer
                                   // casts to null.
                                   callback(std::static_pointer_cast<InterstitialAd>(ad), std::move(error));
                                 });
}

void RewardedAd::Load(const std::string& unitId, const AdRequest&, LoadCallback callback) {
  if (!callback) {
    Log::Warning("ads: rewarded load without a callback ignored");
    return;
  }
  Network::RequestFullScreenLoad(AdFormat::Rewarded, unitId,
                                 [callback](std::shared_ptr<FullScreenAd> ad, std::optional<LoadAdError> error) {
                                   callback(std::static_pointer_cast<RewardedAd>(ad), std::move(error));
                                 });
}

}  // namespace engine::ads
