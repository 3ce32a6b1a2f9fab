// The one way coins change: a saturating add, so no grant, reward or price can wrap the balance.
#pragma once

#include <cstdint>

namespace game {

class SaveData;

inline constexpr int kMaxCoins = 2147483647;

// `coins + amount`, clamped to 0..kMaxCoins (a negative amount spends).
int SaturatingCoins(int coins, int64_t amount);
// Changes SaveData.Coins of `save` by `amount` that way; the caller saves. Returns the new total.
int AddCoins(SaveData& save, int64_t amount);

}  // namespace game
