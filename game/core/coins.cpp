// The saturating coin add.
#include "game/core/coins.h"

#include <algorithm>

#include "game/core/save_data.h"

namespace game {

int SaturatingCoins(int coins, int64_t amount) {
  // Both fit in 33 bits, so the sum cannot overflow int64 before the clamp.
  const int64_t sum = int64_t(coins) + std::clamp<int64_t>(amount, -int64_t(kMaxCoins) * 2, int64_t(kMaxCoins) * 2);
  return int(std::clamp<int64_t>(sum, 0, kMaxCoins));
}

int AddCoins(SaveData& save, int64_t amount) {
  save.Coins = SaturatingCoins(save.Coins, amount);
  return save.Coins;
}

}  // namespace game
