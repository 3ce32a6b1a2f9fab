// The offer panel's start, watch button and reward.
#include "game/services/zrk_offer_wall.h"

#include "engine/core/log.h"
#include "game/core/session.h"
#include "game/services/zrk_ads_manager.h"

namespace game {

namespace {

// What the run keeps of a paid offer video, panel or not.
void MarkServed() {
  CurrentSession().sessionAd = true;
  ZRK_AdsManager::HideBanner();
}

}  // namespace

void ZRK_OfferWall::Start() {
  if (!OfferWall) {
    engine::Log::Error("ZRK_OfferWall on " + gameObject().Path() + ": OfferWall is not set");
    return;
  }
  OfferWall->SetActive(false);
}

void ZRK_OfferWall::ShowRewardedVideo() {
  engine::Ref<ZRK_OfferWall> self = this;
  ZRK_AdsManager::ShowRewardedVideo([self] {
    // The video may end after this scene has gone; the run is served all the same.
    if (ZRK_OfferWall* wall = self.Get()) {
      wall->RewardedVideoCompleted();
    } else {
      MarkServed();
    }
  });
}

void ZRK_OfferWall::RewardedVideoCompleted() {
  MarkServed();
  if (OfferWall) OfferWall->SetActive(false);
}

}  // namespace game
