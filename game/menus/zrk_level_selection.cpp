// ZRK_LevelSelection: modes, level grids, the level load and the way back to the garage.
#include "game/score/score_records.h"
#include "game/menus/zrk_level_selection.h"

#include <algorithm>
#include <iterator>

#include "engine/core/log.h"
#include "engine/tween/tween.h"
#include "engine/platform/player_prefs.h"
#include "game/core/modes.h"
#include "game/core/session.h"
#include "game/core/helper.h"
#include "game/core/save_data.h"
#include "game/core/zrk_save_load.h"
#include "game/menus/menu_common.h"
#include "game/services/analytics_reporter.h"
#include "game/services/zrk_ads_manager.h"

namespace game {
namespace {

// Runs the level-selection scene. Start puts the shared state in order and sizes the mode buttons.
// A mode button press then stores the mode in the session, and ShowModesLevel opens that mode's
// screen, where CacheButtons wires the buttons and LevelsInit sets their state from the saved
// progress. A level press writes the global level number into the session and starts a coroutine
// that loads the next scene, while Update shows its progress. The per-mode records returned by Set
// tie these steps together, and loading_ lets one departure start and blocks the rest.
struct ModeProgress {
  int unlocked;
  int cleared;
};

// The mode table holds pointers to SaveData members, so one function serves each mode. Without a
// save record the player counts as new: level 1 open, none cleared.
ModeProgress ProgressOf(engine::World& world, const ModeInfo& mode) {
  const SaveData* s = SaveRecordOf(world);
  if (!s) return {1, 0};
  return {s->*mode.unlocked, s->*mode.cleared};
}

// A level button may lack one of its labels; a null text is skipped so the rest of the grid still
// fills in.
void SetText(engine::Text* text, const std::string& value) {
  if (text) text->text = value;
}

}  // namespace

void ZRK_LevelSelection::Describe(engine::TypeBuilder<ZRK_LevelSelection>& t) {
  using C = ZRK_LevelSelection;
  t.Field("PreviousScene", &C::PreviousScene)
      .Field("NextScene", &C::NextScene)
      .Field("Locked", &C::Locked)
      .Field("PlayableLevels", &C::PlayableLevels)
      .Field("UnlockAllLevelsBtn", &C::UnlockAllLevelsBtn)
      .Field("LoadingScreen", &C::LoadingScreen)
      .Field("City_LevelsPanel", &C::City_LevelsPanel)
      .Field("HighWay_LevelsPanel", &C::HighWay_LevelsPanel)
      .Field("OffRoad_LevelsPanel", &C::OffRoad_LevelsPanel)
      .Field("Coins_Text", &C::Coins_Text)
      .Field("LoadingPercent_Text", &C::LoadingPercent_Text)
      .Field("ButtonClick", &C::ButtonClick)
      .Field("ModeSelection_Panel", &C::ModeSelection_Panel)
      .Field("CityMode_Levels", &C::CityMode_Levels)
      .Field("HighWayMode_Levels", &C::HighWayMode_Levels)
      .Field("OffRoadMode_Levels", &C::OffRoadMode_Levels)
      .Field("CityMode_Button", &C::CityMode_Button)
      .Field("HighWayMode_Button", &C::HighWayMode_Button)
      .Field("OffRoadMode_Button", &C::OffRoadMode_Button)
      .Field("ClearedLevel_Sprite", &C::ClearedLevel_Sprite)
      .Method("CityMode_BtnPress", &C::CityMode_BtnPress)
      .Method("HighWayMode_BtnPress", &C::HighWayMode_BtnPress)
      .Method("OffRoadMode_BtnPress", &C::OffRoadMode_BtnPress)
      .Method("ShowModesLevel", &C::ShowModesLevel)
      .Method("CityMode", &C::CityMode)
      .Method("HighWayMode", &C::HighWayMode)
      .Method("OffRoadMode", &C::OffRoadMode)
      .Method("PlayLevel", &C::PlayLevel)
      .Method("BackBtn", &C::BackBtn)
      .Method("ShowRewardedVideo", &C::ShowRewardedVideo)
      .Method("UnlockAllLevels", &C::UnlockAllLevels);
}

ZRK_LevelSelection::ModeSet& ZRK_LevelSelection::Set(int mode) {
  // The authored fields keep their per-mode names; the records point at them by mode id.
  if (!modesBound_) {
    // Bound on first use, so Set works whichever method calls it first. The records hold addresses
    // of this object's own fields, so they are good only while the component stays where it is; a
    // copied one would still point into the original.
    modesBound_ = true;
    using Field = engine::Ref<engine::GameObject> ZRK_LevelSelection::*;
    struct Authored {
      Field panel, screen, button;
    };
    static constexpr Authored kAuthored[] = {
        {&ZRK_LevelSelection::City_LevelsPanel, &ZRK_LevelSelection::CityMode_Levels, &ZRK_LevelSelection::CityMode_Button},
        {&ZRK_LevelSelection::HighWay_LevelsPanel, &ZRK_LevelSelection::HighWayMode_Levels,
         &ZRK_LevelSelection::HighWayMode_Button},
        {&ZRK_LevelSelection::OffRoad_LevelsPanel, &ZRK_LevelSelection::OffRoadMode_Levels,
         &ZRK_LevelSelection::OffRoadMode_Button}};
    static_assert(std::size(kAuthored) == size_t(kModeCount), "one authored panel, screen and button per mode");
    for (size_t i = 0; i < std::size(kAuthored); ++i)
      modes_[i].panel = &(this->*kAuthored[i].panel), modes_[i].screen = &(this->*kAuthored[i].screen),
      modes_[i].button = &(this->*kAuthored[i].button);
  }
  // The mode id doubles as the array index, so an id the table doesn't know has to be replaced
  // before indexing.
  return modes_[size_t(FindMode(mode) ? mode : 0)];
}

// ---------------------------------------------------------------------------------------------
// Scene start and frames

void ZRK_LevelSelection::Start() {
  // The scene before this one may have left time stopped or the sound paused.
  world().time().timeScale = 1;
  engine::AudioListener::SetPause(false);
  LoadingScreen->SetActive(false);
  BeginMenuScene(world());
  if (PlayableLevels < 1 || PlayableLevels > kMaxPlayableLevels) {
    // Outside one mode's block the global numbers would run into the next mode.
    const int clamped = std::clamp(PlayableLevels, 1, kMaxPlayableLevels);
    // The scene goes on with the nearest allowed count: an authored 25 becomes 20, and 0 becomes
    // 1.
    world().ReportAuthoringError("ZRK_LevelSelection.PlayableLevels " + std::to_string(PlayableLevels) +
                                 " is outside 1.." + std::to_string(kMaxPlayableLevels) + "; using " +
                                 std::to_string(clamped));
    PlayableLevels = clamped;
  }
  // Stored after the clamp, so the session gets the corrected count.
  SessionOf(world()).playableLevels = PlayableLevels;
  // Either flag is enough: the levels alone were unlocked, or everything was.
  if (engine::PlayerPrefs::GetInt(Helper::UnlockAllLevels_str) == 1 ||
      engine::PlayerPrefs::GetInt(Helper::UnlockAllEverything_str) == 1)
    UnlockAllLevelsBtn->SetActive(false);
  ZRK_AdsManager::HideBanner();
  // The session starts on the first mode and the buttons are sized to match without a tween: mode
  // 0 at 1.0, the others at 0.8.
  SessionOf(world()).mode = 0;
  for (const ModeInfo& mode : Modes()) {
    const float scale = ModeButtonScale(mode.id, 0);
    (*Set(mode.id).button)->transform().SetLocalScale({scale, scale, 0});
  }
  AnalyticsReporter::Event("level_selection_started", "level_selection_started", "started");
}

void ZRK_LevelSelection::Update() {
  // The back key does nothing once a departure has begun, so it can't start a second load over the
  // first.
  if (BackKeyPressed(world()) && !loading_) {
    loading_ = true;
    world().LoadScene(NameOf(PreviousScene));
  }
  // Null until a coroutine has started its load, so the percentage stands still during the delay
  // after a level press.
  if (async) LoadingPercent_Text->text = LoadPercentText(async->progress());
  // Read anew each frame, so a reward or any other change to the coins shows without a
  // notification.
  if (const SaveData* save = SaveRecordOf(world())) Coins_Text->text = std::to_string(save->Coins);
}

// ---------------------------------------------------------------------------------------------
// Modes

void ZRK_LevelSelection::CityMode_BtnPress() { SelectMode(0); }
void ZRK_LevelSelection::HighWayMode_BtnPress() { SelectMode(1); }
void ZRK_LevelSelection::OffRoadMode_BtnPress() { SelectMode(2); }

// Only selects: the grid stays closed until ShowModesLevel reads the mode back from the session.
void ZRK_LevelSelection::SelectMode(int selected) {
  SessionOf(world()).mode = selected;
  // A new press replaces the running tweens and starts from where the buttons are now.
  for (const ModeInfo& mode : Modes()) {
    const float value = ModeButtonScale(mode.id, selected);
    // A button object that is gone is passed over, and the remaining ones still animate.
    if (engine::GameObject* button = Set(mode.id).button->Get())
      engine::Tween::ScaleLocal(*button, {value, value, 0}, kModeTweenSeconds, engine::Ease::Linear);
  }
}

void ZRK_LevelSelection::ShowModesLevel() {
  const int mode = SessionOf(world()).mode;
  // Set would turn an unknown id into the first mode; returning here keeps the wrong grid from
  // opening.
  if (!FindMode(mode)) return;
  ShowMode(mode);
}

void ZRK_LevelSelection::ShowMode(int mode) {
  ModeSelection_Panel->SetActive(false);
  (*Set(mode).screen)->SetActive(true);
  // Reopening a screen reuses its grid. Preparing it again would add a second set of click
  // listeners to the same buttons.
  if (Set(mode).prepared) return;
  Set(mode).prepared = true;
  PrepareMode(mode);
}

void ZRK_LevelSelection::CityMode() { PrepareMode(0); }
void ZRK_LevelSelection::HighWayMode() { PrepareMode(1); }
void ZRK_LevelSelection::OffRoadMode() { PrepareMode(2); }

// The order matters: CacheButtons appends to the list, so it must be emptied first, and LevelsInit
// walks the list that CacheButtons has just filled.
void ZRK_LevelSelection::PrepareMode(int mode) {
  SessionOf(world()).mode = mode;
  Set(mode).buttons.clear();
  CacheButtons(mode);
  LevelsInit(mode);
}

// The number in a button's name only decides its place; the level it plays is its position in the
// sorted list. Buttons named 7, 3 and 5 become levels 3, 1 and 2, so a gap in the names leaves no
// gap in the levels.
void ZRK_LevelSelection::CacheButtons(int mode) {
  struct Entry {
    int number;
    engine::Button* button;
  };
  std::vector<Entry> entries;
  for (engine::Button* b : (*Set(mode).panel)->GetComponentsInChildren<engine::Button>(false)) {
    const std::optional<int> number = ParseLevelNumber(b->gameObject().name());
    if (!number) {
      world().ReportAuthoringError("Level button " + b->gameObject().Path() +
                                   " is not named by its level number; it is left out of the grid");
      // A button left out gets no listener and no state, and the buttons after it move up one
      // level.
      continue;
    }
    entries.push_back({*number, b});
  }
  // Stable, so two buttons with the same number keep the order they were found in and get
  // consecutive levels.
  std::stable_sort(entries.begin(), entries.end(), [](const Entry& a, const Entry& b) { return a.number < b.number; });
  auto& list = Set(mode).buttons;
  for (size_t i = 0; i < entries.size(); ++i) {
    engine::Button* b = entries[i].button;
    list.emplace_back(b);
    const int level = int(i) + 1;
    // The level is captured by value, so each button keeps its own number after the loop moves on.
    b->onClick.AddListener([this, level] { PlayLevel(level); });
    // A separate listener, so the click sound doesn't depend on whether PlayLevel accepts the
    // press.
    b->onClick.AddListener([this] {
      if (ButtonClick) ButtonClick->Play();
    });
  }
}

// The best driving score and stars from the records file, under the level's button.
static void ShowBest(engine::GameObject& button, int level) {
  engine::GameObject* stars = button.FindChild("Stars");
  auto* text = stars ? stars->GetComponent<engine::Text>() : nullptr;
  // A button without a "Stars" child, or whose child has no text, is left as it is.
  if (!text) return;
  const LevelRecordBest* best = ScoreRecords::Instance().Best(level);
  // A score of 850 with 2 stars reads "850  **-". The min keeps the subtraction from going below
  // zero, which as a size_t would ask for an enormous string. A level with no record gets an empty
  // text.
  text->text = best ? std::to_string(best->score) + "  " + std::string(size_t(best->stars), '*') +
                          std::string(size_t(3 - std::min(best->stars, 3)), '-')
                    : "";
}

// Changes only labels, sprites and pressability, not listeners, so it can be run again on a
// prepared grid whenever the progress changes.
void ZRK_LevelSelection::LevelsInit(int mode) {
  const ModeInfo* info = FindMode(mode);
  const ModeProgress progress = ProgressOf(world(), info ? *info : Modes()[0]);
  const auto& list = Set(mode).buttons;
  for (size_t i = 0; i < list.size(); ++i) {
    engine::Button* b = list[i].Get();
    if (!b) continue;
    const int n = int(i) + 1;
    engine::GameObject& go = b->gameObject();
    engine::Text* number = go.GetComponentInChildren<engine::Text>(true);
    // The status label is looked up under the child at index 1, while the number is the first text
    // found under the button, so the order of a button's children matters.
    engine::GameObject* statusObject = go.GetChild(1);
    engine::Text* status = statusObject ? statusObject->GetComponentInChildren<engine::Text>(true) : nullptr;
    SetText(number, std::to_string(n));
    // Best results are kept by global level number, whereas the label and the progress counts use
    // the number within the mode.
    ShowBest(go, GlobalLevelNumber(mode, n));
    // With Locked off the saved progress plays no part: levels up to PlayableLevels are open and
    // none is marked cleared.
    if (!Locked) {
      b->interactable = n <= PlayableLevels;
      SetText(status, n <= PlayableLevels ? "AVAILABLE" : "LOCKED");
      continue;
    }
    b->interactable = false;
    SetText(status, "LOCKED");
    // Both limits apply. With 4 unlocked, 3 cleared and 6 playable, levels 1 to 3 read CLEARED, 4
    // reads AVAILABLE and 5 onwards LOCKED; the first four can be pressed.
    if (n <= progress.unlocked && n <= PlayableLevels) {
      b->interactable = true;
      SetText(status, "AVAILABLE");
    }
    // Overrides the label only. A cleared level beyond PlayableLevels reads CLEARED but still
    // can't be pressed.
    if (n <= progress.cleared) {
      SetText(status, "CLEARED");
      if (auto* image = go.GetComponent<engine::Image>()) image->sprite = ClearedLevel_Sprite;
    }
  }
}

// ---------------------------------------------------------------------------------------------
// Leaving

void ZRK_LevelSelection::PlayLevel(int level) {
  if (loading_) return;
  // Stays set for the rest of this component's life, as the scene is about to be replaced.
  loading_ = true;
  Session& session = SessionOf(world());
  // Turns the number within the mode into the global one; with an unknown mode the session keeps
  // its earlier level.
  if (const ModeInfo* mode = FindMode(session.mode)) session.level = mode->GlobalLevel(level);
  // Shown at once, to cover the delay before StartLevel begins loading.
  LoadingScreen->SetActive(true);
  StartCoroutine(StartLevel());
  AnalyticsReporter::Event("level_selection_completed", "level_selection_completed", "completed");
}

engine::Routine ZRK_LevelSelection::StartLevel() {
  co_await engine::WaitForSeconds{kPlayDelaySeconds};
  // Assigning the member is what makes Update start showing the percentage.
  async = world().LoadSceneAsync(NameOf(NextScene));
  // The coroutine's own shared pointer keeps the operation alive across its waits, whatever
  // happens to the member.
  auto load = async;
  while (!load->isDone()) co_await engine::NextFrame{};
}

void ZRK_LevelSelection::BackBtn() {
  if (loading_) return;
  loading_ = true;
  // Set and saved before the load begins, so the flag is in place by the time the next scene
  // starts.
  engine::PlayerPrefs::SetInt(kShowGarageKey, 1);
  engine::PlayerPrefs::Save();
  LoadingScreen->SetActive(true);
  AnalyticsReporter::Event("level_selection_to_player_selection", "level_selection_to_player_selection", "completed");
  StartCoroutine(GoBack());
}

engine::Routine ZRK_LevelSelection::GoBack() {
  async = world().LoadSceneAsync(NameOf(PreviousScene));
  auto load = async;
  while (!load->isDone()) co_await engine::NextFrame{};
}

void ZRK_LevelSelection::ShowRewardedVideo() {
  // Captures the text reference and not this, so the reward callback doesn't need this component
  // to be alive.
  ZRK_AdsManager::ShowRewardedVideo([text = Coins_Text] { PayRewardedVideo(text); });
}

void ZRK_LevelSelection::UnlockAllLevels() {
  // Must come first, because LevelsInit reads the progress again. Modes not yet opened pick up the
  // change when they are prepared.
  Helper::UnlockAllLevels();
  // Every grid this visit has prepared shows the unlock at once, not only the city one.
  for (const ModeInfo& mode : Modes())
    if (Set(mode.id).prepared) LevelsInit(mode.id);
}

}  // namespace game
