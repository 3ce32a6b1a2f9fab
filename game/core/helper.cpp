// The unlock operations: save record changes, the save, and the preference keys the menus read.
#include "game/core/helper.h"

#include "engine/core/context.h"
#include "engine/core/log.h"
#include "engine/platform/player_prefs.h"
#include "game/core/modes.h"
#include "game/core/session.h"
#include "game/core/save_data.h"
#include "game/core/zrk_save_load.h"

namespace game {

namespace {

SaveData* RecordFor(const char* operation) {
  SaveData* save = SaveData::Instance();
  if (!save) engine::Log::Error(std::string(operation) + " called before the save record exists; nothing unlocked");
  return save;
}

void UnlockLevels(SaveData& save) {
  for (const ModeInfo& mode : Modes()) save.*mode.unlocked = CurrentSession().playableLevels;
}

void UnlockPlayers(SaveData& save) {
  for (PlayerSaveableAttributes& player : save.players) player.Locked = false;
}

// The world's (engine/core/context.h), installed by the boot.
struct RemoveAdsHook {
  std::function<void()> call;
};

}  // namespace

void Helper::SetRemoveAdvertisements(std::function<void()> remove) {
  engine::Context<RemoveAdsHook>().call = std::move(remove);
}

void Helper::MarkUnlocked(const std::string& key, bool saved) {
  // A key without the saved unlock behind it would hide the button while the next run
  // starts locked again, with no way to unlock.
  if (!saved) {
    engine::Log::Error("The unlock was not saved; \"" + key + "\" is left unset");
    return;
  }
  engine::PlayerPrefs::SetInt(key, 1);
  engine::PlayerPrefs::Save();
}

void Helper::UnlockAllLevels() {
  SaveData* save = RecordFor("UnlockAllLevels");
  if (!save) return;
  UnlockLevels(*save);
  MarkUnlocked(UnlockAllLevels_str, ZRK_SaveLoad::SaveProgress());
}

void Helper::UnlockAllPlayers() {
  SaveData* save = RecordFor("UnlockAllPlayers");
  if (!save) return;
  UnlockPlayers(*save);
  MarkUnlocked(UnlockAllPlayer_str, ZRK_SaveLoad::SaveProgress());
}

void Helper::UnlockEverything() {
  SaveData* save = RecordFor("UnlockEverything");
  if (!save) return;
  UnlockLevels(*save);
  UnlockPlayers(*save);
  save->RemoveAds = true;
  if (const auto& remove = engine::Context<RemoveAdsHook>().call) remove();
  MarkUnlocked(UnlockAllEverything_str, ZRK_SaveLoad::SaveProgress());
}

}  // namespace game
