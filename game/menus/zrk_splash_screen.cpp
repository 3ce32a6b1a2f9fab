// ZRK_SplashScreen: the loading routine and its bar.
#include "game/menus/zrk_splash_screen.h"

#include <algorithm>
#include <cmath>

#include "engine/core/log.h"
#include "engine/core/world.h"
#include "engine/platform/application.h"
#include "game/menus/menu_common.h"

namespace game {

void ZRK_SplashScreen::Start() {
  BeginMenuScene(world());
  engine::Application::SetScreenSleepTimeout(engine::SleepTimeout::NeverSleep);
  engine::Application::SetTargetFrameRate(60);
  StartCoroutine(LoadAsyncScene(NameOf(NextScene)));
}

float ZRK_SplashScreen::EaseFill(float fill, float progress, double dt) {
  float target = std::isnan(progress) ? 0.0f : std::clamp(progress / 0.9f, 0.0f, 1.0f);
  const float t = float(std::clamp(3 * dt, 0.0, 1.0));
  return fill + (target - fill) * t;
}

void ZRK_SplashScreen::Ease(float progress) {
  if (loadingBar) loadingBar->SetFillAmount(EaseFill(loadingBar->fillAmount(), progress, time().deltaTime));
}

void ZRK_SplashScreen::Fallback(const std::string& why) {
  // A splash that cannot go on would hold the player forever.
  engine::Log::Error(why + "; loading \"" + kFallbackScene + "\" instead");
  world().LoadScene(kFallbackScene);
}

engine::Routine ZRK_SplashScreen::LoadAsyncScene(std::string name) {
  if (name.empty() || !world().SceneExists(name)) {
    Fallback("The splash's next scene \"" + name + "\" is not in the content");
    co_return;
  }
  auto load = world().LoadSceneAsync(name);
  load->allowSceneActivation = false;
  double heldSince = -1;
  while (!load->isDone()) {
    Ease(load->progress());
    if (load->progress() >= 0.9f) {
      // The bar goes on easing through the hold.
      if (heldSince < 0) heldSince = time().time;
      if (time().time - heldSince + 1e-9 >= kHoldSeconds) load->allowSceneActivation = true;
    }
    co_await engine::NextFrame{};
  }
  // Still here: the load ended without replacing the splash.
  Fallback("The splash's next scene \"" + name + "\" could not be loaded");
}

}  // namespace game
