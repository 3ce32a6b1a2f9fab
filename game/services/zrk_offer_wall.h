// The offer panel: a rewarded video in exchange for hiding the banner for the rest of the run.
#pragma once

#include "engine/core/reflection.h"

namespace game {

class ZRK_OfferWall : public engine::Component {
 public:
  bool EnabeOfferWall = false;  // authored switch; nothing reads it
  engine::Ref<engine::GameObject> OfferWall;

  void Start() override;

  // The panel's watch button.
  void ShowRewardedVideo();
  // The reward action: marks the run as served, hides the banner and closes the panel.
  void RewardedVideoCompleted();

  static void Describe(engine::TypeBuilder<ZRK_OfferWall>& t) {
    t.Field("EnabeOfferWall", &ZRK_OfferWall::EnabeOfferWall)
        .Field("OfferWall", &ZRK_OfferWall::OfferWall)
        .Method("ShowRewardedVideo", &ZRK_OfferWall::ShowRewardedVideo)
        .Method("RewardedVideoCompleted", &ZRK_OfferWall::RewardedVideoCompleted);
  }
};

}  // namespace game
