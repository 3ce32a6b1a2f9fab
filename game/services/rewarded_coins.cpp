// The rewarded-video coin payment shared by the menus and the runner.
#include "game/services/rewarded_coins.h"

#include "game/core/coins.h"
#include "game/core/save_data.h"
#include "game/core/zrk_save_load.h"

namespace game {

std::optional<int> AddRewardedVideoCoins() {
  SaveData* save = SaveData::Instance();
  if (!save) return std::nullopt;
  AddCoins(*save, kRewardedVideoCoins);
  ZRK_SaveLoad::SaveProgress();
  return save->Coins;
}

}  // namespace game
