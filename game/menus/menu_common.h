// What the front-end controllers share: the start-of-scene duties, the load percentage, the
// back key, the coin payments into a scene's text, and level-button names.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "engine/core/object.h"

namespace engine {
class World;
class Text;
}  // namespace engine

namespace game {

// Time scale 1, the audio listener un-paused, and the bootstrap if this run has not had it.
void BeginMenuScene(engine::World& world);

// Rounds to the nearest whole number, halves to the even neighbour (12.5 -> 12, 13.5 -> 14).
double RoundHalfToEven(double value);
// The load percentage of an asynchronous load: progress / 0.9, clamped to 0..1, x 100,
// rounded half to even; NaN counts as 0.
int LoadPercent(double progress);
// LoadPercent as the loading screens show it, e.g. "45%".
std::string LoadPercentText(double progress);

// The back key (Escape) went down this frame. Held keys do not repeat it.
bool BackKeyPressed(engine::World& world);

// A decimal level number ("7"), or nullopt for anything else ("07" is 7; "", "x1", "1.5" are not).
std::optional<int> ParseLevelNumber(std::string_view name);

// The rewarded-video payment of the menus: 1000 coins, saved, and shown in `coinsText` if that
// text still exists (the video may end after its scene is gone).
void PayRewardedVideo(engine::Ref<engine::Text> coinsText);

}  // namespace game
