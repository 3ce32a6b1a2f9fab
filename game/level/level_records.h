// The authored records of a level: its definition, objectives, items, reward bands, game-over
// reasons, and the user-interface and sound references of the level controller.
#pragma once

#include <string>
#include <vector>

#include "engine/core/reflection.h"
#include "engine/ui/widgets.h"
#include "game/core/scenes.h"

namespace game {

// An object placed at a point when the level starts.
struct ItemSpawner {
  engine::Ref<engine::GameObject> Item;
  engine::Ref<engine::GameObject> SpawnPoint;  // its position and rotation are taken

  static void Describe(engine::RecordBuilder<ItemSpawner>& r) {
    r.Field("Item", &ItemSpawner::Item).Field("SpawnPoint", &ItemSpawner::SpawnPoint);
  }
};

struct Objectives_Info {
  engine::Ref<engine::GameObject> FinishPoint;  // may be unset
  std::string Instruction;

  static void Describe(engine::RecordBuilder<Objectives_Info>& r) {
    r.Field("FinishPoint", &Objectives_Info::FinishPoint).Field("Instruction", &Objectives_Info::Instruction);
  }
};

struct Reward_Info {
  RewardTypes RewardType = RewardTypes::Coins;
  int RewardAmount = 0;

  static void Describe(engine::RecordBuilder<Reward_Info>& r) {
    r.Field("RewardType", &Reward_Info::RewardType).Field("RewardAmount", &Reward_Info::RewardAmount);
  }
};

// One time band: inclusive bounds on the whole percentage of the limit left at the win.
struct Reward_Data {
  int MinTime = 0;
  int MaxTime = 0;
  std::vector<Reward_Info> RewardInfo;

  static void Describe(engine::RecordBuilder<Reward_Data>& r) {
    r.Field("MinTime", &Reward_Data::MinTime).Field("MaxTime", &Reward_Data::MaxTime)
        .Field("RewardInfo", &Reward_Data::RewardInfo);
  }
};

struct GameOver {
  engine::AssetPath Icon;
  std::string Reason;

  static void Describe(engine::RecordBuilder<GameOver>& r) {
    r.Field("Icon", &GameOver::Icon).Field("Reason", &GameOver::Reason);
  }
};

// The longest clock a level may have: a day. Past it (or with a negative part) the level is played
// untimed and the limit reported; Minutes * 60 past an int is no clock at all.
inline constexpr long long kMaxTimeLimitSeconds = 24 * 60 * 60;

struct Level_Data {
  engine::Ref<engine::GameObject> LevelObject;       // the level's scenery, route and finish points
  engine::Ref<engine::GameObject> playerSpawnPoint;  // position and rotation of the spawned bus
  std::vector<ItemSpawner> Items;
  std::vector<Objectives_Info> Objectives;
  bool isTimeBased = false;
  int Minutes = 0;
  int Seconds = 0;
  bool GiveReward = false;
  std::vector<Reward_Data> RewardLevels;

  // Seconds + 60 x Minutes, without overflow; -1 when a part is negative or the sum is past a day.
  long long TimeLimitSeconds() const {
    if (Minutes < 0 || Seconds < 0) return -1;
    const long long t = 60LL * Minutes + Seconds;
    return t <= kMaxTimeLimitSeconds ? t : -1;
  }

  static void Describe(engine::RecordBuilder<Level_Data>& r) {
    r.Field("LevelObject", &Level_Data::LevelObject)
        .Field("playerSpawnPoint", &Level_Data::playerSpawnPoint)
        .Field("Items", &Level_Data::Items)
        .Field("Objectives", &Level_Data::Objectives)
        .Field("isTimeBased", &Level_Data::isTimeBased)
        .Field("Minutes", &Level_Data::Minutes)
        .Field("Seconds", &Level_Data::Seconds)
        .Field("GiveReward", &Level_Data::GiveReward)
        .Field("RewardLevels", &Level_Data::RewardLevels);
  }
};

struct Game_Dialogues {
  engine::Ref<engine::GameObject> unlockEverythingDialog, LevelComplete, FinalComplete, LevelFailed, ReasonObject,
      GameExit, PauseMenu, HelpScreen, LoadingScreen, Timer;
  // The completion panel's next-level and unlock-offer buttons: hidden on a won level with no
  // next level to play, where they would lead nowhere.
  engine::Ref<engine::GameObject> NextLevel_Btn, UnlockEverything_Btn;
  engine::Ref<engine::Image> GameOverLogo;
  engine::Ref<engine::Text> GameOverText, Timer_txt, InstructionText, CurrentLevelReward_Text, TotalReward_Text,
      CurrentLevel_Text;

  static void Describe(engine::RecordBuilder<Game_Dialogues>& r) {
    r.Field("unlockEverythingDialog", &Game_Dialogues::unlockEverythingDialog)
        .Field("LevelComplete", &Game_Dialogues::LevelComplete)
        .Field("FinalComplete", &Game_Dialogues::FinalComplete)
        .Field("LevelFailed", &Game_Dialogues::LevelFailed)
        .Field("ReasonObject", &Game_Dialogues::ReasonObject)
        .Field("GameExit", &Game_Dialogues::GameExit)
        .Field("PauseMenu", &Game_Dialogues::PauseMenu)
        .Field("HelpScreen", &Game_Dialogues::HelpScreen)
        .Field("LoadingScreen", &Game_Dialogues::LoadingScreen)
        .Field("Timer", &Game_Dialogues::Timer)
        .Field("NextLevel_Btn", &Game_Dialogues::NextLevel_Btn)
        .Field("UnlockEverything_Btn", &Game_Dialogues::UnlockEverything_Btn)
        .Field("GameOverLogo", &Game_Dialogues::GameOverLogo)
        .Field("GameOverText", &Game_Dialogues::GameOverText)
        .Field("Timer_txt", &Game_Dialogues::Timer_txt)
        .Field("InstructionText", &Game_Dialogues::InstructionText)
        .Field("CurrentLevelReward_Text", &Game_Dialogues::CurrentLevelReward_Text)
        .Field("TotalReward_Text", &Game_Dialogues::TotalReward_Text)
        .Field("CurrentLevel_Text", &Game_Dialogues::CurrentLevel_Text);
  }
};

struct SFX_Objects {
  std::vector<engine::Ref<engine::GameObject>> BGMusicLoops;
  engine::AssetPath LevelCompleteSFX;
  engine::AssetPath LevelFailedSFX;
  engine::Ref<engine::GameObject> CountDown;  // plays the last-seconds countdown while active

  static void Describe(engine::RecordBuilder<SFX_Objects>& r) {
    r.Field("BGMusicLoops", &SFX_Objects::BGMusicLoops)
        .Field("LevelCompleteSFX", &SFX_Objects::LevelCompleteSFX)
        .Field("LevelFailedSFX", &SFX_Objects::LevelFailedSFX)
        .Field("CountDown", &SFX_Objects::CountDown);
  }
};

// A level's definition as its own prefab holds it (see LevelDefinition). Copied into each
// controller entry that names it once its references are resolved, so the order of the objects
// in the scene file does not matter.
struct LevelRecord {
  Level_Data data;
  bool resolved = true;              // false between reading the record and resolving its references
  std::vector<Level_Data*> waiting;  // entries named while unresolved; only used during one scene build
};

}  // namespace game

namespace engine {

// A `Levels` entry is a record, null (a level number with no definition), or a reference to the
// LevelDefinition of a level prefab: "@Levels/City_01:LevelDefinition".
template <>
struct FieldCodec<game::Level_Data> {
  static const char* TypeName() { return "level record or LevelDefinition reference"; }
  static void Read(const Json& v, game::Level_Data& out, LoadContext& ctx);
  static Json Write(const game::Level_Data& v, const SaveContext& ctx) {
    return WriteFields(RecordFields<game::Level_Data>(), &v, ctx);
  }
};

template <>
struct FieldCodec<game::LevelRecord> {
  static const char* TypeName() { return "level record"; }
  static void Read(const Json& v, game::LevelRecord& out, LoadContext& ctx);
  static Json Write(const game::LevelRecord& v, const SaveContext& ctx) {
    return FieldCodec<game::Level_Data>::Write(v.data, ctx);
  }
};

}  // namespace engine
