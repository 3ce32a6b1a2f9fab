// The one coin add: every grant, reward, claim and price goes through it and cannot wrap.
#include "game/core/coins.h"

#include <gtest/gtest.h>

#include "game/core/save_data.h"

namespace {

TEST(Coins, AddsSaturatingAtBothEnds) {
  struct Case {
    int coins;
    int64_t amount;
    int want;
  } cases[] = {
      {100, 500, 600},
      {2147483000, 1000, 2147483647},
      {2147483647, 2147483647, 2147483647},
      {5000, -5000, 0},
      {10, -4000, 0},
      {0, INT64_MIN, 0},
      {0, INT64_MAX, 2147483647},
      {-50, 20, 0},  // a balance that went negative elsewhere comes back into range
  };
  for (const Case& c : cases) {
    game::SaveData save;
    save.Coins = c.coins;
    EXPECT_EQ(game::AddCoins(save, c.amount), c.want) << c.coins << " + " << c.amount;
    EXPECT_EQ(save.Coins, c.want);
  }
}

}  // namespace
