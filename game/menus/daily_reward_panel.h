// The main menu's daily-reward panel: opens by itself when a claim is due, shows the ladder
// with today's rung marked, and its claim step adds the prize to the coins and saves.
#pragma once

#include <memory>
#include <vector>

#include "engine/core/reflection.h"
#include "engine/daily/daily_reward.h"
#include "engine/ui/widgets.h"

namespace game {

class DailyRewardPanel : public engine::Component {
 public:
  static constexpr const char* kStateFile = "daily_reward.json";

  std::vector<int> Prizes;  // the ladder, one prize per day
  engine::Ref<engine::GameObject> Panel;
  std::vector<engine::Ref<engine::Text>> DayTexts;    // one per rung: "Day 3" and its prize
  std::vector<engine::Ref<engine::Image>> DayTiles;   // one per rung; today's is highlighted
  engine::Ref<engine::Text> PrizeText;
  engine::Ref<engine::Button> ClaimBtn;
  engine::Color TodayColor{1, 0.78f, 0.2f, 1};
  engine::Color DayColor{0.22f, 0.27f, 0.36f, 1};

  void Start() override;
  // Pays today's prize once, however often it is pressed; then the panel closes.
  void Claim();
  void Close();

  const engine::daily::Offer& offer() const { return offer_; }

  static void Describe(engine::TypeBuilder<DailyRewardPanel>& t) {
    t.Field("Prizes", &DailyRewardPanel::Prizes)
        .Field("Panel", &DailyRewardPanel::Panel)
        .Field("DayTexts", &DailyRewardPanel::DayTexts)
        .Field("DayTiles", &DailyRewardPanel::DayTiles)
        .Field("PrizeText", &DailyRewardPanel::PrizeText)
        .Field("ClaimBtn", &DailyRewardPanel::ClaimBtn)
        .Field("TodayColor", &DailyRewardPanel::TodayColor)
        .Field("DayColor", &DailyRewardPanel::DayColor)
        .Method("Claim", &DailyRewardPanel::Claim)
        .Method("Close", &DailyRewardPanel::Close);
  }

 private:
  std::unique_ptr<engine::daily::DailyReward> reward_;
  engine::daily::Offer offer_;
  bool claimed_ = false;
};

}  // namespace game
