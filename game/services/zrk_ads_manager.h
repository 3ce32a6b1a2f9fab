// The static facade through which the game asks for ads: applies the remove-ads flag, then
// forwards to the live ads manager.
#pragma once

#include <functional>

namespace game {

class ZRK_AdsManager {
 public:
  // Gated by SaveData.RemoveAds.
  static void ShowInterstitial();
  static void ShowBanner();
  // Not gated: a player who removed ads can still watch a video for a reward.
  static void ShowRewardedVideo(std::function<void()> rewarded);
  static void HideBanner();
  static void RemoveAdvertisements();

  // The warning for a request that is dropped: ads removed, or no manager to ask.
  static constexpr const char* kNotFound = "Ads Instance Not Found !";
};

}  // namespace game
