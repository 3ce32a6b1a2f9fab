// Writing, reading and deleting the save file "SavedGame.json", with its SHA-256 self-check.
#pragma once

#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "game/core/save_data.h"

namespace engine {
class World;
}

namespace game {

// The save component's entry in the world's context: this run's record (SaveData::Instance) and
// whether its saves are held back. Nothing of it outlives the world.
struct SaveSlot {
  std::unique_ptr<SaveData> record;
  bool heldBack = false;
};

// The record of `world`: null before its first bootstrap (SaveData::Instance is the current world's).
SaveData* SaveRecordOf(engine::World& world);

class ZRK_SaveLoad {
 public:
  // A save file bigger or deeper than this is damaged, not progress.
  static constexpr std::size_t kMaxSaveBytes = 1 << 20;
  static constexpr int kMaxSaveDepth = 64;
  // Damaged files kept aside ("SavedGame.json.corrupt-N"); older ones are removed.
  static constexpr int kKeptDamagedSaves = 3;

  // Digests the current record, stores the digest in it and replaces the file atomically.
  // When the file cannot be written the error is logged, the old file stays as it was
  // and false is returned; the game goes on with the record in memory.
  static bool SaveProgress();
  // The same save off the frame (the outcome of a level): the bytes are made now, the write is
  // the background writer's, and a failure is logged as SaveProgress logs it once it finished.
  // False only when nothing was queued (no record, held back, too big).
  static bool SaveProgressInBackground();
  // Reads the file into the current record and checks its digest; a missing file starts a
  // new game, a mismatch resets the progress (the file kept aside as "SavedGame.json.corrupt-N"
  // first), and a damaged file (not JSON, wrong types,
  // too big or too deep, not a file, a link) is moved aside to "SavedGame.json.corrupt-N" before the
  // reset. A file that exists but cannot be read now (permissions, I/O error, too many open
  // files) is not damage: it is left untouched and this run plays a new game in memory whose
  // saves are held back, so they never replace it.
  static void LoadProgress();
  // Deletes the file; held back too while the file could not be read.
  static void DeleteProgress();
  // True while this run's saves are held back from a file it could not read.
  static bool SavesHeldBack();
  // As at a run's start: nothing held back.
  static void ResetForTests();
  static std::string GetSavePath();
  // A copy of the current record with an empty digest.
  static SaveData SaveObjectCreator();
  // SHA-256 of the UTF-8 bytes, 64 lowercase hexadecimal characters.
  static std::string HashGenerator(std::string_view saveContent);

 private:
  static void ResetProgress();
  // The file's bytes with a fresh digest, or nothing (said why) when there is nothing to save.
  static std::optional<std::string> SaveText();
  static bool HeldBack(const char* what);
};

}  // namespace game
