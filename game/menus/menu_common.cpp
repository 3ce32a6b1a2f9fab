// Shared front-end helpers.
#include "game/menus/menu_common.h"

#include <cmath>

#include "engine/audio/audio_source.h"
#include "engine/core/world.h"
#include "engine/sdk/ads/network.h"
#include "engine/ui/widgets.h"
#include "game/core/session.h"
#include "game/core/initialize_game.h"
#include "game/services/rewarded_coins.h"

namespace game {

// Small helpers for menu scenes, holding no state of their own. BeginMenuScene clears a pause left
// by an earlier scene and runs InitializeGame only while the session is not marked initialized.
void BeginMenuScene(engine::World& world) {
  world.time().timeScale = 1;
  engine::AudioListener::SetPause(false);
  if (!SessionOf(world).initialized) InitializeGame();
}

// Taking the floor keeps the fraction in 0..1 for negatives too: -2.5 gives -3 and 0.5, and since
// -3 is odd the result is -2.
double RoundHalfToEven(double value) {
  const double down = std::floor(value);
  const double fraction = value - down;
  if (fraction > 0.5) return down + 1;
  if (fraction < 0.5) return down;
  return std::fmod(down, 2.0) == 0 ? down : down + 1;
}

int LoadPercent(double progress) {
  // NaN would pass both clamp comparisons below, and converting it to int is undefined.
  if (std::isnan(progress)) return 0;
  // A progress of 0.45 gives 0.5 and so 50; 0.9 already gives 100.
  double fraction = progress / 0.9;
  fraction = fraction < 0 ? 0 : fraction > 1 ? 1 : fraction;
  return int(RoundHalfToEven(fraction * 100));
}

std::string LoadPercentText(double progress) { return std::to_string(LoadPercent(progress)) + "%"; }

bool BackKeyPressed(engine::World& world) {
  // While a full-screen ad is up, Escape closes the ad (HouseAdView), not the menu under it.
  return world.input().GetKeyDown("Escape") && !engine::ads::Network::CurrentFullScreenAd();
}

std::optional<int> ParseLevelNumber(std::string_view name) {
  // Six digits at most keep n within 999999, so the sum below cannot overflow.
  if (name.empty() || name.size() > 6) return std::nullopt;
  int n = 0;
  for (char c : name) {
    if (c < '0' || c > '9') return std::nullopt;
    n = n * 10 + (c - '0');
  }
  return n;
}

void PayRewardedVideo(engine::Ref<engine::Text> coinsText) {
  const std::optional<int> total = AddRewardedVideoCoins();
  if (total && coinsText) coinsText->text = std::to_string(*total);
}

}  // namespace game
