// The level selection: three modes with animated mode buttons, a grid of level buttons per
// mode whose states follow the saved progress, and the load of the chosen level.
#pragma once

#include <array>
#include <memory>
#include <vector>

#include "engine/audio/audio_source.h"
#include "engine/core/reflection.h"
#include "engine/core/world.h"
#include "engine/ui/widgets.h"
#include "game/core/modes.h"
#include "game/core/scenes.h"

namespace game {

class ZRK_LevelSelection : public engine::Component {
 public:
  static constexpr const char* kShowGarageKey = "SHOW_GARAGE";
  static constexpr int kMaxPlayableLevels = 20;  // one mode's block of global level numbers
  static constexpr float kModeTweenSeconds = 0.5f;
  static constexpr double kPlayDelaySeconds = 2;

  // ---- authored ----
  Scenes PreviousScene = Scenes::SplashScreen;
  Scenes NextScene = Scenes::SplashScreen;
  bool Locked = false;
  int PlayableLevels = 6;
  engine::Ref<engine::GameObject> UnlockAllLevelsBtn;
  engine::Ref<engine::GameObject> LoadingScreen;
  engine::Ref<engine::GameObject> City_LevelsPanel, HighWay_LevelsPanel, OffRoad_LevelsPanel;
  engine::Ref<engine::Text> Coins_Text;
  engine::Ref<engine::Text> LoadingPercent_Text;
  engine::Ref<engine::AudioSource> ButtonClick;
  engine::Ref<engine::GameObject> ModeSelection_Panel;
  engine::Ref<engine::GameObject> CityMode_Levels, HighWayMode_Levels, OffRoadMode_Levels;
  engine::Ref<engine::GameObject> CityMode_Button, HighWayMode_Button, OffRoadMode_Button;
  engine::AssetPath ClearedLevel_Sprite;

  void Start() override;
  void Update() override;

  void CityMode_BtnPress();
  void HighWayMode_BtnPress();
  void OffRoadMode_BtnPress();
  void ShowModesLevel();
  void CityMode();
  void HighWayMode();
  void OffRoadMode();
  void LevelsInit_City() { LevelsInit(0); }
  void LevelsInit_HighWay() { LevelsInit(1); }
  void LevelsInit_OffRoad() { LevelsInit(2); }
  void PlayLevel(int level);
  void BackBtn();
  void ShowRewardedVideo();
  void UnlockAllLevels();

  // The prepared buttons of a mode (0 city, 1 highway, 2 off-road), ordered by level number.
  const std::vector<engine::Ref<engine::Button>>& LevelButtons(int mode) const {
    return const_cast<ZRK_LevelSelection*>(this)->Set(mode).buttons;
  }
  bool Loading() const { return loading_; }

  static void Describe(engine::TypeBuilder<ZRK_LevelSelection>& t);

 private:
  // One record per mode of the mode table (game/core/modes.h).
  struct ModeSet {
    engine::Ref<engine::GameObject>* panel = nullptr;   // City_LevelsPanel, ...: the grid's buttons
    engine::Ref<engine::GameObject>* screen = nullptr;  // CityMode_Levels, ...: the mode's screen
    engine::Ref<engine::GameObject>* button = nullptr;  // CityMode_Button, ...: its mode button
    std::vector<engine::Ref<engine::Button>> buttons;   // City_LevelButtons, ...
    bool prepared = false;                              // CityLevel_Load, ...
  };
  // The record of a mode id (an id outside the table: the first mode's).
  ModeSet& Set(int mode);
  // The chosen mode in the session, its button grown and the others shrunk.
  void SelectMode(int mode);
  static float ModeButtonScale(int mode, int selected) { return mode == selected ? 1.0f : 0.8f; }
  void ShowMode(int mode);
  void PrepareMode(int mode);
  void CacheButtons(int mode);
  void LevelsInit(int mode);
  engine::Routine StartLevel();
  engine::Routine GoBack();

  std::array<ModeSet, size_t(kModeCount)> modes_;
  bool modesBound_ = false;
  std::shared_ptr<engine::AsyncOperation> async;
  bool loading_ = false;  // a level or the garage is loading: further presses are ignored
};

}  // namespace game
