// A banner view: a strip (or medium rectangle) anchored to a screen position, loaded and shown.
#pragma once

#include <string>

#include "engine/sdk/ads/ad_types.h"

namespace engine::ads {

// Registered with the network for its whole life; destroying it (or the object) drops its
// queued notifications. A loaded banner stays hidden until Show().
class BannerView {
 public:
  BannerView(std::string unitId, AdSize size, AdPosition position);
  ~BannerView();
  BannerView(const BannerView&) = delete;
  BannerView& operator=(const BannerView&) = delete;

  // The result arrives from a later Network::Tick as OnBannerAdLoaded or OnBannerAdLoadFailed.
  void LoadAd(const AdRequest& request);
  void Show();
  void Hide();
  void Destroy();

  int Id() const { return id_; }
  const std::string& UnitId() const { return unitId_; }
  AdSize Size() const { return size_; }
  AdPosition Position() const { return position_; }
  bool IsDestroyed() const { return destroyed_; }

  Event<> OnBannerAdLoaded;
  Event<const LoadAdError&> OnBannerAdLoadFailed;
  Event<> OnAdClicked;
  Event<> OnAdImpressionRecorded;
  Event<const AdValue&> OnAdPaid;

 private:
  int id_;
  std::string unitId_;
  AdSize size_;
  AdPosition position_;
  bool destroyed_ = false;
};

}  // namespace engine::ads
