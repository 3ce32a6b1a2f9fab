// The save file: digest, atomic save, checked load and the reset to a new game.
#include "game/core/zrk_save_load.h"

#include <filesystem>
#include <memory>
#include <optional>
#include <system_error>
#include <vector>

#include "engine/core/context.h"
#include "engine/core/log.h"
#include "engine/core/world.h"
#include "engine/platform/background_writer.h"
#include "engine/platform/data_folder.h"
#include "engine/platform/file_io.h"
#include "engine/platform/sha256.h"

namespace game {

using engine::Log;

SaveData* SaveRecordOf(engine::World& world) {
  const SaveSlot* slot = world.context().Find<SaveSlot>();
  return slot ? slot->record.get() : nullptr;
}

bool ZRK_SaveLoad::SavesHeldBack() {
  const SaveSlot* slot = engine::CurrentContext().Find<SaveSlot>();
  return slot && slot->heldBack;
}

void ZRK_SaveLoad::ResetForTests() {
  if (SaveSlot* slot = engine::CurrentContext().Find<SaveSlot>()) slot->heldBack = false;
}

std::string ZRK_SaveLoad::GetSavePath() { return (engine::DataFolder::Path() / "SavedGame.json").string(); }

std::string ZRK_SaveLoad::HashGenerator(std::string_view saveContent) { return engine::Sha256Hex(saveContent); }

SaveData ZRK_SaveLoad::SaveObjectCreator() {
  const SaveData* s = SaveData::Instance();
  if (!s) return SaveData();
  SaveData copy = *s;
  copy.hashOfSaveData.clear();
  return copy;
}

bool ZRK_SaveLoad::HeldBack(const char* what) {
  if (!SavesHeldBack()) return false;
  Log::Warning(std::string(what) + " held back: " + GetSavePath() +
               " could not be read at start, so this run leaves it as it is");
  return true;
}

std::optional<std::string> ZRK_SaveLoad::SaveText() {
  SaveData* record = SaveData::Instance();
  if (!record) {
    Log::Error("SaveProgress called before the save record exists; nothing saved");
    return std::nullopt;
  }
  if (HeldBack("Save")) return std::nullopt;
  // The digest covers a fresh serialisation of the values with the digest member empty.
  record->hashOfSaveData = HashGenerator(SaveObjectCreator().ToText());
  std::string text = record->ToText();
  if (text.size() > kMaxSaveBytes) {
    // The next start would refuse it as damaged and reset: what is on disk stays the save.
    Log::Error("The save record is " + std::to_string(text.size()) + " bytes, more than the " +
               std::to_string(kMaxSaveBytes) + " a save file may hold; " + GetSavePath() + " is kept as it was");
    return std::nullopt;
  }
  return text;
}

namespace {
void SayNotSaved(const std::string& path, const std::string& error) {
  Log::Error("Cannot write the save file " + path + " (" + error +
             "); the previous file is kept and the game goes on with the progress in memory");
}
}  // namespace

bool ZRK_SaveLoad::SaveProgress() {
  const std::optional<std::string> text = SaveText();
  if (!text) return false;
  const std::string path = GetSavePath();
  std::string error;
  if (!engine::WriteFileAtomicInOrder(path, *text, &error)) {
    SayNotSaved(path, error);
    return false;
  }
  return true;
}

bool ZRK_SaveLoad::SaveProgressInBackground() {
  std::optional<std::string> text = SaveText();
  if (!text) return false;
  std::string path = GetSavePath();
  engine::BackgroundWriter::Write(path, std::move(*text), [path](bool ok, const std::string& error) {
    if (!ok) SayNotSaved(path, error);
  });
  return true;
}

void ZRK_SaveLoad::DeleteProgress() {
  if (HeldBack("Delete")) return;
  const std::string path = GetSavePath();
  engine::BackgroundWriter::Flush();  // a queued save must not bring the file back afterwards
  std::error_code ec;
  std::filesystem::remove(path, ec);
  if (ec) Log::Error("Cannot delete the save file " + path + ": " + ec.message());
}

void ZRK_SaveLoad::ResetProgress() {
  SaveData::SetInstance(std::make_unique<SaveData>());
  DeleteProgress();
  SaveProgress();
  Log::Warning("Save file modification detected, Resetting your progress !");
}

void ZRK_SaveLoad::LoadProgress() {
  if (!SaveData::Instance()) SaveData::SetInstance(std::make_unique<SaveData>());
  engine::Context<SaveSlot>().heldBack = false;
  const std::string path = GetSavePath();
  engine::BackgroundWriter::Flush();  // what this run saved is what is read back
  // A save killed half-way leaves only its temporary file behind; it is never the record.
  engine::RemoveStaleTemporaries(path);

  engine::ReadResult read = engine::ReadDataFile(path, kMaxSaveBytes);
  if (read.status == engine::ReadStatus::Missing) {
    Log::Info("New Game Creation Successful --> " + path);
    SaveProgress();
    return;
  }

  if (read.status == engine::ReadStatus::Unreadable) {
    // Not damage: the file may be a good save that a moment's fault keeps from us. Nothing
    // is moved or written over; the run goes on from a new game in memory.
    engine::Context<SaveSlot>().heldBack = true;
    Log::Error("Cannot read the save file (" + read.error +
               "); it is kept as it is and this run plays a new game that is not saved over it");
    return;
  }

  // A file that was read but cannot be taken as a record is kept aside for a person to look
  // at; the player gets a new game, exactly as after a failed digest.
  std::string damage;
  if (!read.ok()) {
    damage = read.error;
  } else if (auto parsed = engine::ParseJsonBounded<nlohmann::json>(read.content, kMaxSaveDepth); !parsed.value) {
    damage = "not valid JSON: " + parsed.error;
  } else if (std::string typeError; !SaveData::Instance()->ReadFrom(*parsed.value, &typeError)) {
    damage = typeError;
  }

  if (!damage.empty()) {
    std::string error;
    if (auto kept = engine::KeepDamagedFile(path, false, kKeptDamagedSaves, &error)) {
      Log::Error("Save file " + path + " is damaged (" + damage + "); moved it aside to " + kept->string());
    } else {
      Log::Error("Save file " + path + " is damaged (" + damage + ") and could not be moved aside: " + error);
    }
    ResetProgress();
  } else {
    const std::string expected = HashGenerator(SaveObjectCreator().ToText());
    if (expected != SaveData::Instance()->hashOfSaveData) {
      // The rules reset the game; the file itself (bit rot, an editor) is kept for a person.
      std::string error;
      if (auto kept = engine::KeepDamagedFile(path, false, kKeptDamagedSaves, &error)) {
        Log::Info("Save file " + path + " does not match its digest; kept it as " + kept->string());
      } else {
        Log::Error("Save file " + path + " does not match its digest and could not be kept aside: " + error);
      }
      ResetProgress();
    } else {
      // A digest-valid file may still hold values the game cannot play (written by another
      // tool, or by an older build): they are brought into range here, after the check.
      const std::vector<std::string> clamped = SaveData::Instance()->ClampToValidRanges();
      for (const std::string& line : clamped) Log::Warning("Save file value out of range, clamped: " + line);
      if (!clamped.empty()) SaveProgress();  // the file follows the record, as after every load
    }
  }
  Log::Info("Game Load Successful --> " + path);
}

}  // namespace game
