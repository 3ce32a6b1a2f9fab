// DailyRewardPanel.
#include "game/menus/daily_reward_panel.h"

#include <algorithm>

#include "engine/core/log.h"
#include "engine/core/world.h"
#include "engine/platform/data_folder.h"
#include "game/core/coins.h"
#include "game/core/save_data.h"
#include "game/core/zrk_save_load.h"

namespace game {

// Shows the day's reward and pays it into the saved coins. Start loads the reward state for a
// ladder without negative prizes and checks it against the clock; the resulting offer fills the
// texts, marks a tile and decides whether the panel opens. Claim has the same state object pay
// through a callback that adds the coins and saves, then closes the panel whatever the outcome.
void DailyRewardPanel::Start() {
  std::vector<int> ladder = Prizes;
  for (int& prize : ladder)
    if (prize < 0) {
      world().ReportAuthoringError("DailyRewardPanel on " + gameObject().Path() + " has a negative prize " +
                                   std::to_string(prize) + "; it pays nothing");
      prize = 0;
    }
  reward_ = std::make_unique<engine::daily::DailyReward>(engine::DataFolder::Path() / kStateFile, ladder);
  reward_->Load();
  offer_ = reward_->Check(engine::daily::Clock::Now());
  // Rungs count from 0 and the shown days from 1, so index 2 reads "Day 3"; a text beyond the
  // ladder's end shows "-".
  for (size_t i = 0; i < DayTexts.size(); ++i)
    if (DayTexts[i])
      DayTexts[i]->text = "Day " + std::to_string(i + 1) + "\n" + (i < ladder.size() ? std::to_string(ladder[i]) : "-");
  for (size_t i = 0; i < DayTiles.size(); ++i)
    if (DayTiles[i]) DayTiles[i]->color = int(i) == offer_.rung ? TodayColor : DayColor;
  if (PrizeText) PrizeText->text = "+" + std::to_string(offer_.prize) + " coins";
  if (ClaimBtn) ClaimBtn->interactable = offer_.due;
  Panel->SetActive(offer_.due);
}

void DailyRewardPanel::Claim() {
  if (claimed_ || !reward_) return;
  // Set before the payment, so a second press returns at the guard above.
  claimed_ = true;
  if (ClaimBtn) ClaimBtn->interactable = false;
  // The coins are saved before the claim is recorded: a kill in between leaves the day to claim
  // again, never a claimed day without its coins.
  const std::optional<int> prize = reward_->Claim(engine::daily::Clock::Now(), [](int amount) {
    SaveData* save = SaveData::Instance();
    if (amount <= 0 || !save) return true;
    const int before = save->Coins;
    AddCoins(*save, amount);
    if (ZRK_SaveLoad::SaveProgress()) return true;
    save->Coins = before;  // not saved: not paid, and the claim stays open
    return false;
  });
  if (prize && *prize > 0) {
    engine::Log::Info("Daily reward day " + std::to_string(offer_.rung + 1) + ": " + std::to_string(*prize) + " coins");
  }
  Close();
}

void DailyRewardPanel::Close() { Panel->SetActive(false); }

}  // namespace game
