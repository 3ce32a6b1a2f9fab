// SaveData: constructors, the current record, and conversion to and from JSON.
#include "game/core/save_data.h"

#include <algorithm>
#include <cstdint>
#include <limits>

#include "engine/core/context.h"
#include "game/core/modes.h"
#include "game/core/zrk_save_load.h"

namespace game {
namespace {

using Json = nlohmann::json;

// Reads members into a copy; the first wrong type stops it with a reason.
class Reader {
 public:
  explicit Reader(std::string* error) : error_(error) {}
  bool ok() const { return ok_; }

  void Bool(const Json& doc, const char* name, bool& field) {
    const Json* v = Find(doc, name);
    if (!v) return;
    if (!v->is_boolean()) return Fail(name, "a boolean");
    field = v->get<bool>();
  }

  void Int(const Json& doc, const char* name, int& field) {
    const Json* v = Find(doc, name);
    if (!v) return;
    // A non-negative whole number parsed from text is held as unsigned, so it needs its own test.
    // Read as signed, 18446744073709551615 would turn into -1 and pass the range check. 2147483647
    // fits and 2147483648 is refused; so is 5.0, because it is held as a float.
    bool fits = v->is_number_integer() &&
                (v->is_number_unsigned()
                     ? v->get<std::uint64_t>() <= static_cast<std::uint64_t>(std::numeric_limits<int>::max())
                     : v->get<std::int64_t>() >= std::numeric_limits<int>::min() &&
                           v->get<std::int64_t>() <= std::numeric_limits<int>::max());
    if (!fits) return Fail(name, "a whole number that fits in 32 bits");
    field = static_cast<int>(v->get<std::int64_t>());
  }

  void String(const Json& doc, const char* name, std::string& field) {
    const Json* v = Find(doc, name);
    if (!v) return;
    if (!v->is_string()) return Fail(name, "a string");
    field = v->get<std::string>();
  }

  // Builds the list aside and swaps it in only when each entry has been read, so a bad third entry
  // leaves the field with its old list. An entry without "Name" or "Locked" keeps that member's
  // default, an empty name or false.
  void Players(const Json& doc, const char* name, std::vector<PlayerSaveableAttributes>& field) {
    const Json* v = Find(doc, name);
    if (!v) return;
    if (!v->is_array()) return Fail(name, "an array");
    std::vector<PlayerSaveableAttributes> players;
    for (const Json& entry : *v) {
      if (!entry.is_object()) return Fail(name, "an array of objects");
      PlayerSaveableAttributes player;
      String(entry, "Name", player.Name);
      Bool(entry, "Locked", player.Locked);
      // String and Bool record their failure in ok_ rather than returning it, so it has to be
      // tested here before the entry is added.
      if (!ok_) return;
      players.push_back(std::move(player));
    }
    field = std::move(players);
  }

 private:
  // Returns null after a failure as well as for an absent member. Callers can therefore list their
  // reads without testing each one: later reads do nothing, and the first reason is the one that
  // stays in the error text.
  const Json* Find(const Json& doc, const char* name) const {
    if (!ok_) return nullptr;
    auto it = doc.find(name);
    return it == doc.end() ? nullptr : &*it;
  }
  void Fail(const char* name, const char* wanted) {
    ok_ = false;
    if (error_) *error_ = std::string("\"") + name + "\" is not " + wanted;
  }

  std::string* error_;
  bool ok_ = true;
};

}  // namespace

// The initialisers follow the order the members are declared in, not the parameter order. Eight of
// the parameters are neighbouring ints, so two swapped arguments still compile.
SaveData::SaveData(bool ads, bool sound, bool music, int quality, int controls, int citylevels, int highwaylevels,
                   int offroadlevels, int clearedcitylevel, int clearedhighwaylevel, int clearedoffroadlevel,
                   int coins, std::vector<PlayerSaveableAttributes> players)
    : RemoveAds(ads),
      CityLevel(citylevels),
      HighWayLevel(highwaylevels),
      OffRoadLevel(offroadlevels),
      Cleared_CityLevel(clearedcitylevel),
      Cleared_HighWayLevel(clearedhighwaylevel),
      Cleared_OffRoadLevel(clearedoffroadlevel),
      Coins(coins),
      players(std::move(players)),
      Sounds(sound),
      Musics(music),
      Quality(quality),
      Controls(controls) {}

// Looks the slot up without making one, so asking for the record before the first SetInstance
// gives null and leaves the context unchanged.
SaveData* SaveData::Instance() {
  const SaveSlot* slot = engine::CurrentContext().Find<SaveSlot>();
  return slot ? slot->record.get() : nullptr;
}

// Makes the slot if there is none. The record it held is destroyed, so a pointer taken from
// Instance before this call must not be used after it. The slot's heldBack flag is left alone.
void SaveData::SetInstance(std::unique_ptr<SaveData> record) {
  engine::Context<SaveSlot>().record = std::move(record);
}

// The order of the assignments below is the order of the members in the file, because ordered_json
// keeps insertion order. Moving or adding one changes the digest computed for files already saved,
// which would then fail their check and be reset.
nlohmann::ordered_json SaveData::ToJson() const {
  nlohmann::ordered_json list = nlohmann::ordered_json::array();
  for (const auto& p : players) {
    nlohmann::ordered_json entry;
    entry["Name"] = p.Name;
    entry["Locked"] = p.Locked;
    list.push_back(std::move(entry));
  }
  nlohmann::ordered_json doc;
  doc["RemoveAds"] = RemoveAds;
  // Every mode's unlocked level, then every mode's cleared count: the file's member order.
  for (const ModeInfo& mode : Modes()) doc[mode.unlockedKey] = this->*mode.unlocked;
  for (const ModeInfo& mode : Modes()) doc[mode.clearedKey] = this->*mode.cleared;
  doc["Coins"] = Coins;
  doc["players"] = std::move(list);
  // Written as it stands. For the digest itself the caller serialises a copy with this member
  // cleared.
  doc["hashOfSaveData"] = hashOfSaveData;
  doc["Sounds"] = Sounds;
  doc["Musics"] = Musics;
  doc["Quality"] = Quality;
  doc["Controls"] = Controls;
  return doc;
}

std::string SaveData::ToText() const {
  // A bus name that is not valid UTF-8 is written with U+FFFD rather than throwing.
  return ToJson().dump(4, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
}

std::vector<std::string> SaveData::ClampToValidRanges() {
  std::vector<std::string> changed;
  // Notes the old value before clamping, so an unlocked level of 25 becomes 20 and is reported as
  // "OffRoadLevel 25 -> 20", while a field already in range adds no line.
  auto clamp = [&](const char* name, int& field, int lo, int hi) {
    const int was = field;
    field = std::clamp(field, lo, hi);
    if (field != was) changed.push_back(std::string(name) + " " + std::to_string(was) + " -> " + std::to_string(field));
  };
  clamp("Coins", Coins, 0, std::numeric_limits<int>::max());
  for (const ModeInfo& mode : Modes()) clamp(mode.unlockedKey, this->*mode.unlocked, 1, kLevelsPerModeBlock);
  for (const ModeInfo& mode : Modes()) clamp(mode.clearedKey, this->*mode.cleared, 0, kLevelsPerModeBlock);
  clamp("Quality", Quality, 0, 2);
  clamp("Controls", Controls, 0, 2);
  // Keeps the first kMaxBuses entries in their order: 70 entries are cut to 64, and the last six
  // are dropped.
  if (players.size() > kMaxBuses) {
    changed.push_back("players " + std::to_string(players.size()) + " entries -> " + std::to_string(kMaxBuses));
    players.resize(kMaxBuses);
  }
  return changed;
}

bool SaveData::ReadFrom(const nlohmann::json& doc, std::string* error) {
  if (!doc.is_object()) {
    if (error) *error = "not a JSON object";
    return false;
  }
  // All reads go into this copy. It starts from the current values, so members missing from the
  // document keep them, and a failure part of the way through leaves the record untouched.
  SaveData read = *this;
  Reader r(error);
  r.Bool(doc, "RemoveAds", read.RemoveAds);
  for (const ModeInfo& mode : Modes()) r.Int(doc, mode.unlockedKey, read.*mode.unlocked);
  for (const ModeInfo& mode : Modes()) r.Int(doc, mode.clearedKey, read.*mode.cleared);
  r.Int(doc, "Coins", read.Coins);
  r.Players(doc, "players", read.players);
  r.String(doc, "hashOfSaveData", read.hashOfSaveData);
  r.Bool(doc, "Sounds", read.Sounds);
  r.Bool(doc, "Musics", read.Musics);
  r.Int(doc, "Quality", read.Quality);
  r.Int(doc, "Controls", read.Controls);
  if (!r.ok()) return false;
  *this = std::move(read);
  return true;
}

}  // namespace game
