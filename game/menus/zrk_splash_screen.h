// The splash: screen and frame-rate policy, the bootstrap, and the next scene loaded behind an
// easing loading bar, held for 1 s once loaded.
#pragma once

#include "engine/core/reflection.h"
#include "engine/ui/widgets.h"
#include "game/core/scenes.h"

namespace game {

class ZRK_SplashScreen : public engine::Component {
 public:
  Scenes NextScene = Scenes::MainMenu;
  engine::Ref<engine::Image> loadingBar;

  static constexpr double kHoldSeconds = 1;
  static constexpr const char* kFallbackScene = "MainMenu";

  void Start() override;

  // One frame of the bar: fill + (target - fill) x clamp(3 dt, 0, 1), target = progress / 0.9
  // clamped to 0..1.
  static float EaseFill(float fill, float progress, double dt);

  static void Describe(engine::TypeBuilder<ZRK_SplashScreen>& t) {
    t.Field("NextScene", &ZRK_SplashScreen::NextScene).Field("loadingBar", &ZRK_SplashScreen::loadingBar);
  }

 private:
  engine::Routine LoadAsyncScene(std::string name);
  void Ease(float progress);
  void Fallback(const std::string& why);
};

}  // namespace game
