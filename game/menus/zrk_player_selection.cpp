// ZRK_PlayerSelection: the bus list and its saved locks, the display, buying and going on.
#include "game/menus/zrk_player_selection.h"

#include "engine/audio/audio_source.h"
#include "engine/core/log.h"
#include "engine/platform/player_prefs.h"
#include "game/core/coins.h"
#include "game/core/session.h"
#include "game/core/helper.h"
#include "game/core/save_data.h"
#include "game/core/zrk_save_load.h"
#include "game/menus/menu_common.h"
#include "game/services/analytics_reporter.h"
#include "game/services/zrk_ads_manager.h"

namespace game {

// Runs the garage scene, where the player steps through the buses, buys them and picks one to
// drive. Players is the working copy of the bus list: Start merges the saved locks into it,
// UpdateUI draws the bus at the current index from it, and a purchase changes it before copying it
// back to the save record. Whatever changes the index or a lock must therefore call UpdateUI
// afterwards. Leaving with PlayLevels stores the index in the session and loads the next scene in
// a coroutine, with loading_ blocking further departures and purchases.
void ZRK_PlayerSelection::Describe(engine::TypeBuilder<ZRK_PlayerSelection>& t) {
  using C = ZRK_PlayerSelection;
  t.Field("PreviousScene", &C::PreviousScene)
      .Field("NextScene", &C::NextScene)
      .Field("Selection_UI", &C::Selection_UI)
      .Field("Players", &C::Players)
      .Field("UnlockAllPlayersBtn", &C::UnlockAllPlayersBtn)
      .Method("Previous", &C::Previous)
      .Method("Next", &C::Next)
      .Method("PlayLevels", &C::PlayLevels)
      .Method("BackBtn", &C::BackBtn)
      .Method("BuyCurrentPlayerWithCashPrice", &C::BuyCurrentPlayerWithCashPrice)
      .Method("UnlockAllPlayers", &C::UnlockAllPlayers)
      .Method("ShowRewardedVideo", &C::ShowRewardedVideo);
}

void ZRK_PlayerSelection::Start() {
  world().time().timeScale = 1;
  engine::AudioListener::SetPause(false);
  Selection_UI.LoadingScreen->SetActive(false);
  BeginMenuScene(world());
  // A bad price is only reported; the bus still appears, and BuyCurrentPlayerWithCashPrice refuses
  // to sell it.
  for (const PlayerAttributes& p : Players)
    if (p.LevelRequired <= 0 && p.cashPrice < 0)
      world().ReportAuthoringError("Bus \"" + p.Name + "\" has the negative price " + std::to_string(p.cashPrice) +
                                   "; it cannot be bought");
  const SaveData* save = SaveData::Instance();
  // A saved list at least as long as the scene's is only read. With 3 saved entries and 5 buses,
  // the other branch merges the two and saves a list of 5.
  if (save && save->players.size() >= Players.size()) LocalLoadSavedPlayersData();
  else LocalSavePlayersData();
  // Has to follow the merge, or the first bus would be drawn with its authored lock.
  UpdateUI();
  AnalyticsReporter::Event("player_selection_started", "player_selection_started", "started");
  if (engine::PlayerPrefs::GetInt(Helper::UnlockAllPlayer_str) == 1 ||
      engine::PlayerPrefs::GetInt(Helper::UnlockAllEverything_str) == 1)
    UnlockAllPlayersBtn->SetActive(false);
}

void ZRK_PlayerSelection::Update() {
  // Runs during a load too; BackBtn itself ignores the press then.
  if (BackKeyPressed(world())) BackBtn();
  if (async) Selection_UI.LoadingPercent_Text->text = LoadPercentText(async->progress());
}

// ---------------------------------------------------------------------------------------------
// The saved bus list

void ZRK_PlayerSelection::LocalLoadSavedPlayersData() {
  const SaveData* save = SaveData::Instance();
  if (!save) return;
  // Only the lock is taken from the save; names, prices and stats stay as authored. Stopping at
  // the shorter list covers a difference in length either way.
  for (size_t i = 0; i < Players.size() && i < save->players.size(); ++i) Players[i].Locked = save->players[i].Locked;
}

// Changes the record in memory only, so the caller must follow it with SaveProgress to keep the
// result.
void ZRK_PlayerSelection::WritePlayersIntoRecord() {
  SaveData* save = SaveData::Instance();
  if (!save) return;
  // Entries the scene has no bus for (a save from a build with more buses) are kept as they are.
  std::vector<PlayerSaveableAttributes> list;
  for (const PlayerAttributes& p : Players) list.push_back({p.Name, p.Locked});
  for (size_t i = Players.size(); i < save->players.size(); ++i) list.push_back(save->players[i]);
  save->players = std::move(list);
}

void ZRK_PlayerSelection::LocalSavePlayersData() {
  // A shorter saved list (a bus was added to the game) keeps what was bought: entries are
  // matched by index, and only the new buses take their authored locks.
  LocalLoadSavedPlayersData();
  WritePlayersIntoRecord();
  ZRK_SaveLoad::SaveProgress();
}

// ---------------------------------------------------------------------------------------------
// Display

void ZRK_PlayerSelection::UpdateUI() {
  // With no buses the clamp below would get an upper bound of -1, under its lower one, which
  // std::clamp doesn't allow.
  if (Players.empty()) return;
  current = std::clamp(current, 0, int(Players.size()) - 1);
  // A reference, not a copy: the level-gated branch below writes the lock back into Players.
  PlayerAttributes& b = Players[size_t(current)];
  Selection_Elements& ui = Selection_UI;
  if (const SaveData* save = SaveData::Instance()) ui.availableCashText->text = std::to_string(save->Coins);
  // Compares addresses, so exactly one entry counts as shown even if two buses share a name.
  for (const PlayerAttributes& p : Players)
    if (p.PlayerObject) p.PlayerObject->SetActive(&p == &b);
  ui.nameText->text = b.Name;
  ui.PassengerCapacity_Bar->SetFillAmount(b.PassengerCapacity);
  ui.FuelCapacity_Bar->SetFillAmount(b.FuelCapacity);
  ui.HighSpeed_Bar->SetFillAmount(b.HighSpeed);
  ui.PressureBreak_Bar->SetFillAmount(b.PressureBreak);
  // Cleared first, so the reason for one bus's lock doesn't stay on screen for the next.
  ui.InfoText->text.clear();

  bool play = false, buy = false;
  // Two kinds of bus: without a required level the stored lock decides and a locked bus is for
  // sale; with one, the city progress decides.
  if (b.LevelRequired <= 0) {
    play = !b.Locked;
    buy = b.Locked;
    if (buy) {
      if (auto* price = ui.buyBtn->gameObject().GetComponentInChildren<engine::Text>(true))
        price->text = std::to_string(b.cashPrice);
    }
  } else {
    const int cityLevel = SaveData::Instance() ? SaveData::Instance()->CityLevel : 1;
    // Worked out again whenever the bus is shown, replacing the loaded lock. With LevelRequired 5,
    // CityLevel 4 keeps it locked and 5 opens it; without a record the level counts as 1.
    b.Locked = cityLevel < b.LevelRequired;
    play = !b.Locked;
    if (b.Locked) ui.InfoText->text = b.Info;
  }
  // A locked level-gated bus gets neither the play nor the buy button, just the lock indicator and
  // its info text.
  ui.PlayLevelsBtn->gameObject().SetActive(play);
  ui.lockedIndicator->gameObject().SetActive(!play);
  ui.buyBtn->gameObject().SetActive(buy);
  ui.PrevBtn->SetActive(current != 0);
  ui.NextBtn->SetActive(current != int(Players.size()) - 1);
}

void ZRK_PlayerSelection::Previous() {
  // Stops at the first bus instead of wrapping round, in line with the hidden PrevBtn.
  if (current > 0) --current;
  UpdateUI();
}

void ZRK_PlayerSelection::Next() {
  if (current + 1 < int(Players.size())) ++current;
  UpdateUI();
}

// ---------------------------------------------------------------------------------------------
// Buying

void ZRK_PlayerSelection::BuyCurrentPlayerWithCashPrice(engine::GameObject* Panel) {
  SaveData* save = SaveData::Instance();
  // Refuses while a scene is loading, so no coins are spent on the way out.
  if (!save || Players.empty() || loading_) return;
  PlayerAttributes& b = Players[size_t(current)];
  // Only a locked bus that is sold for coins; a level-gated or negatively priced one is not.
  if (!b.Locked || b.LevelRequired > 0 || b.cashPrice < 0) return;
  // Exactly the price is enough: 500 coins buy a bus that costs 500 and leave 0. When short,
  // nothing changes but the optional panel.
  if (save->Coins < b.cashPrice) {
    if (Panel) Panel->SetActive(true);
    return;
  }
  engine::Log::Info("Current player index: " + std::to_string(current));
  // The coins and the unlock go into the record together and are saved once, so no crash
  // between two saves can take the coins without the bus.
  AddCoins(*save, -int64_t(b.cashPrice));
  // Must come before WritePlayersIntoRecord, which copies the locks out of Players.
  b.Locked = false;
  WritePlayersIntoRecord();
  ZRK_SaveLoad::SaveProgress();
  UpdateUI();
}

void ZRK_PlayerSelection::UnlockAllPlayers() {
  Helper::UnlockAllPlayers();
  // Players is a copy, so the locks are read back after the helper has run. Stale ones would stay
  // on display, and the next purchase would write them over the record.
  LocalLoadSavedPlayersData();
  UpdateUI();
}

void ZRK_PlayerSelection::ShowRewardedVideo() {
  // The callback holds the text reference rather than this, so it can run after the garage is
  // gone.
  ZRK_AdsManager::ShowRewardedVideo([text = Selection_UI.availableCashText] { PayRewardedVideo(text); });
}

// ---------------------------------------------------------------------------------------------
// Leaving

void ZRK_PlayerSelection::PlayLevels() {
  // Relies on UpdateUI having refreshed the lock of the current bus, which matters for level-gated
  // ones.
  if (loading_ || Players.empty() || Players[size_t(current)].Locked) return;
  loading_ = true;
  // The bus is passed on by its index, so the order of Players is part of the contract with
  // gameplay.
  SessionOf(world()).bus = current;
  StartCoroutine(LoadScene(NameOf(NextScene)));
}

// Takes the name by value because the coroutine goes on after the caller's temporary string is
// destroyed.
engine::Routine ZRK_PlayerSelection::LoadScene(std::string sceneName) {
  Selection_UI.LoadingScreen->SetActive(true);
  // Requested before the wait, so the ad call comes ahead of the load.
  ZRK_AdsManager::ShowInterstitial();
  co_await engine::WaitForSeconds{kPlayDelaySeconds};
  async = world().LoadSceneAsync(sceneName);
  // A second owner of the operation, held by the coroutine until the load is done.
  auto load = async;
  while (!load->isDone()) co_await engine::NextFrame{};
}

void ZRK_PlayerSelection::BackBtn() {
  if (loading_) return;
  // Set before the load so that a repeated back key or a late play press is ignored.
  loading_ = true;
  AnalyticsReporter::Event("player_selection_to_main_menu", "player_selection_to_main_menu", "completed");
  world().LoadScene(NameOf(PreviousScene));
}

}  // namespace game
