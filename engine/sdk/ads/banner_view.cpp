// A banner view's operations, forwarded to the network that lays it out and loads it.
#include "engine/sdk/ads/banner_view.h"

#include "engine/core/log.h"
#include "engine/sdk/ads/network.h"

namespace engine::ads {

BannerView::BannerView(std::string unitId, AdSize size, AdPosition position)
    : id_(0), unitId_(std::move(unitId)), size_(size), position_(position) {
  id_ = Network::RegisterBanner(this);
}

BannerView::~BannerView() { Destroy(); }

void BannerView::LoadAd(const AdRequest&) {
  if (destroyed_) {
    Log::Warning("ads: load of a destroyed banner view ignored");
    return;
  }
  Network::LoadBanner(id_);
}

void BannerView::Show() {
  if (!destroyed_) Network::SetBannerVisible(id_, true);
}

void BannerView::Hide() {
  if (!destroyed_) Network::SetBannerVisible(id_, false);
}

void BannerView::Destroy() {
  if (destroyed_) return;
  destroyed_ = true;
  Network::UnregisterBanner(id_);
}

}  // namespace engine::ads
