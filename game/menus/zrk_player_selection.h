// The garage: one display model per bus, its name, stat bars and lock state; stepping through
// the buses, buying them with coins, and going on to the level selection with the shown bus.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "engine/core/reflection.h"
#include "engine/core/world.h"
#include "engine/ui/widgets.h"
#include "game/core/scenes.h"

namespace game {

// One selectable bus, in the garage's order (the same as the gameplay scene's bus templates).
struct PlayerAttributes {
  std::string Name;
  std::string Info;  // why a level-gated bus is locked
  engine::Ref<engine::GameObject> PlayerObject;
  float PassengerCapacity = 0;
  float FuelCapacity = 0;
  float HighSpeed = 0;
  float PressureBreak = 0;
  bool Locked = false;
  int cashPrice = 0;
  int LevelRequired = -1;  // 1 or more: opens when CityLevel reaches it, never sold

  static void Describe(engine::RecordBuilder<PlayerAttributes>& r) {
    r.Field("Name", &PlayerAttributes::Name)
        .Field("Info", &PlayerAttributes::Info)
        .Field("PlayerObject", &PlayerAttributes::PlayerObject)
        .Field("PassengerCapacity", &PlayerAttributes::PassengerCapacity)
        .Field("FuelCapacity", &PlayerAttributes::FuelCapacity)
        .Field("HighSpeed", &PlayerAttributes::HighSpeed)
        .Field("PressureBreak", &PlayerAttributes::PressureBreak)
        .Field("Locked", &PlayerAttributes::Locked)
        .Field("cashPrice", &PlayerAttributes::cashPrice)
        .Field("LevelRequired", &PlayerAttributes::LevelRequired);
  }
};

struct Selection_Elements {
  engine::Ref<engine::GameObject> LoadingScreen;
  engine::Ref<engine::Text> LoadingPercent_Text;
  engine::Ref<engine::Image> lockedIndicator;
  engine::Ref<engine::Text> availableCashText;
  engine::Ref<engine::Text> nameText;
  engine::Ref<engine::Image> PassengerCapacity_Bar, FuelCapacity_Bar, HighSpeed_Bar, PressureBreak_Bar;
  engine::Ref<engine::Text> InfoText;
  engine::Ref<engine::Button> PlayLevelsBtn;
  engine::Ref<engine::GameObject> NextBtn, PrevBtn;
  engine::Ref<engine::Button> buyBtn;

  static void Describe(engine::RecordBuilder<Selection_Elements>& r) {
    using S = Selection_Elements;
    r.Field("LoadingScreen", &S::LoadingScreen)
        .Field("LoadingPercent_Text", &S::LoadingPercent_Text)
        .Field("lockedIndicator", &S::lockedIndicator)
        .Field("availableCashText", &S::availableCashText)
        .Field("nameText", &S::nameText)
        .Field("PassengerCapacity_Bar", &S::PassengerCapacity_Bar)
        .Field("FuelCapacity_Bar", &S::FuelCapacity_Bar)
        .Field("HighSpeed_Bar", &S::HighSpeed_Bar)
        .Field("PressureBreak_Bar", &S::PressureBreak_Bar)
        .Field("InfoText", &S::InfoText)
        .Field("PlayLevelsBtn", &S::PlayLevelsBtn)
        .Field("NextBtn", &S::NextBtn)
        .Field("PrevBtn", &S::PrevBtn)
        .Field("buyBtn", &S::buyBtn);
  }
};

class ZRK_PlayerSelection : public engine::Component {
 public:
  static constexpr double kPlayDelaySeconds = 3;

  Scenes PreviousScene = Scenes::SplashScreen;
  Scenes NextScene = Scenes::SplashScreen;
  Selection_Elements Selection_UI;
  std::vector<PlayerAttributes> Players;
  engine::Ref<engine::GameObject> UnlockAllPlayersBtn;

  void Start() override;
  void Update() override;

  void Previous();
  void Next();
  void PlayLevels();
  void BackBtn();
  void BuyCurrentPlayerWithCashPrice(engine::GameObject* Panel);
  void UnlockAllPlayers();
  void ShowRewardedVideo();

  int currentIndex() const { return current; }
  bool Loading() const { return loading_; }

  static void Describe(engine::TypeBuilder<ZRK_PlayerSelection>& t);

 private:
  void LocalLoadSavedPlayersData();
  void LocalSavePlayersData();
  void WritePlayersIntoRecord();
  void UpdateUI();
  engine::Routine LoadScene(std::string sceneName);

  std::shared_ptr<engine::AsyncOperation> async;
  int current = 0;
  bool loading_ = false;  // the level selection or the menu is on its way
};

}  // namespace game
