// Shows the offline ad network's house ads and banners as widgets on a top-most canvas, so the
// window draws them and the full-screen panel takes every click while it is up.
#pragma once

#include <vector>

#include "engine/core/reflection.h"
#include "engine/sdk/ads/network.h"

namespace engine {
class GameObject;
class Text;
class Button;
}  // namespace engine

namespace game {

class HouseAdView : public engine::Component {
 public:
  void Awake() override;
  void LateUpdate() override;

  static void Describe(engine::TypeBuilder<HouseAdView>&) {}

 private:
  engine::GameObject* MakeBanner();
  engine::Ref<engine::GameObject> panel_;
  engine::Ref<engine::Text> kind_, title_, countdown_;
  engine::Ref<engine::Button> close_;
  std::vector<engine::Ref<engine::GameObject>> banners_;
  std::vector<int> bannerIds_;
  std::vector<engine::ads::BannerState> shown_;  // this frame's banners, its storage kept frame to frame
};

// A persistent object holding the view; the app makes one at start-up.
engine::GameObject& CreateHouseAdView(engine::World& world);

}  // namespace game
