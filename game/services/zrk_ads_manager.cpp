// The ads facade: the remove-ads gate and the hand-off to MyAdsManager::Instance.
#include "game/services/zrk_ads_manager.h"

#include "engine/core/log.h"
#include "game/core/save_data.h"
#include "game/services/my_ads_manager.h"

namespace game {

namespace {

// The manager a gated request may use: none when ads are removed or nothing is there to ask.
MyAdsManager* GatedManager() {
  MyAdsManager* manager = MyAdsManager::Instance.Get();
  const SaveData* save = SaveData::Instance();
  if (!manager || !save || save->RemoveAds) {
    engine::Log::Warning(ZRK_AdsManager::kNotFound);
    return nullptr;
  }
  return manager;
}

MyAdsManager* Manager() {
  MyAdsManager* manager = MyAdsManager::Instance.Get();
  if (!manager) engine::Log::Warning(ZRK_AdsManager::kNotFound);
  return manager;
}

}  // namespace

void ZRK_AdsManager::ShowInterstitial() {
  if (MyAdsManager* manager = GatedManager()) manager->ShowInterstitialAd();
}

void ZRK_AdsManager::ShowBanner() {
  if (MyAdsManager* manager = GatedManager()) manager->ShowBannerAd();
}

void ZRK_AdsManager::ShowRewardedVideo(std::function<void()> rewarded) {
  if (MyAdsManager* manager = Manager()) manager->ShowRewardedVideo(std::move(rewarded));
}

void ZRK_AdsManager::HideBanner() {
  if (MyAdsManager* manager = Manager()) manager->HideBannerAd();
}

void ZRK_AdsManager::RemoveAdvertisements() { HideBanner(); }

}  // namespace game
