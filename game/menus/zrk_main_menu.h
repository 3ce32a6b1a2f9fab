// The main menu: coins, the banner, play, rewarded coins, remove ads, the store links, help,
// the exit dialog on the back key, the unlock operations, a coin grant and a progress reset.
#pragma once

#include <string>

#include "engine/core/reflection.h"
#include "engine/ui/widgets.h"
#include "game/core/scenes.h"

namespace game {

// The store addresses of content/config.json: "rateUsUrl" (with "{identifier}" standing for the
// application's package identifier) and "moreGamesUrl".
struct StoreLinks {
  std::string rateUsUrl;
  std::string moreGamesUrl;
  // Reads them from a config file; what is missing stays empty (and is logged when used).
  static StoreLinks FromConfig(const std::string& configPath);
  std::string RateUsAddress() const;  // rateUsUrl with the identifier put in
};

class ZRK_MainMenu : public engine::Component {
 public:
  Scenes NextScene = Scenes::PlayerSelection;
  engine::Ref<engine::GameObject> HelpScreen;
  engine::Ref<engine::GameObject> ExitDialogue;
  engine::Ref<engine::Text> Coins_Text;

  void Start() override;
  void Update() override;

  void PlayBtn();
  void ShowRewardedVideo();
  void RemoveAds();
  void ShowRateUs();
  void MoreFunBtn();
  void ShowExit();
  void Exit();
  void ResetSaveData();
  void UnlockEveryThing();
  void UnlockAllLevels();
  void UnlockAllPlayers();
  void GiveCoins(int Amount);

  static void Describe(engine::TypeBuilder<ZRK_MainMenu>& t) {
    t.Field("NextScene", &ZRK_MainMenu::NextScene)
        .Field("HelpScreen", &ZRK_MainMenu::HelpScreen)
        .Field("ExitDialogue", &ZRK_MainMenu::ExitDialogue)
        .Field("Coins_Text", &ZRK_MainMenu::Coins_Text)
        .Method("PlayBtn", &ZRK_MainMenu::PlayBtn)
        .Method("ShowRewardedVideo", &ZRK_MainMenu::ShowRewardedVideo)
        .Method("RemoveAds", &ZRK_MainMenu::RemoveAds)
        .Method("ShowRateUs", &ZRK_MainMenu::ShowRateUs)
        .Method("MoreFunBtn", &ZRK_MainMenu::MoreFunBtn)
        .Method("ShowExit", &ZRK_MainMenu::ShowExit)
        .Method("Exit", &ZRK_MainMenu::Exit)
        .Method("ResetSaveData", &ZRK_MainMenu::ResetSaveData)
        .Method("UnlockEveryThing", &ZRK_MainMenu::UnlockEveryThing)
        .Method("UnlockAllLevels", &ZRK_MainMenu::UnlockAllLevels)
        .Method("UnlockAllPlayers", &ZRK_MainMenu::UnlockAllPlayers)
        .Method("GiveCoins", &ZRK_MainMenu::GiveCoins);
  }

 private:
  void Open(const std::string& address, const char* what);
  StoreLinks links_;
  bool leaving_ = false;  // play was pressed: the garage is on its way
};

}  // namespace game
