// The coin reward of the menus' rewarded-video buttons.
#pragma once

#include <optional>

namespace game {

inline constexpr int kRewardedVideoCoins = 1000;

// The reward action: adds 1000 coins to the save record and saves. Returns the new total for
// the caller's coin text, or nullopt when there is no save record yet (nothing is paid).
std::optional<int> AddRewardedVideoCoins();

}  // namespace game
