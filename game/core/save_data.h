// The persisted record of progress and settings, and its JSON form.
#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

namespace game {

struct PlayerSaveableAttributes {
  std::string Name;
  bool Locked = false;
};

// The file text is nlohmann::ordered_json in declaration order, dump(4): four-space
// indent, ": " after names, "," at line ends, "\n" line ends, no final newline, UTF-8
// written as is. That is byte for byte Python's json.dumps(obj, indent=4, ensure_ascii=False).
// The default record reads:
//
// {
//     "RemoveAds": false,
//     "CityLevel": 1,
//     "HighWayLevel": 1,
//     "OffRoadLevel": 1,
//     "Cleared_CityLevel": 0,
//     "Cleared_HighWayLevel": 0,
//     "Cleared_OffRoadLevel": 0,
//     "Coins": 0,
//     "players": [],
//     "hashOfSaveData": "",
//     "Sounds": false,
//     "Musics": false,
//     "Quality": 1,
//     "Controls": 0
// }
//
// and a bus entry in "players" is written as
//
//     "players": [
//         {
//             "Name": "City Bus",
//             "Locked": true
//         }
//     ],
//
// The digest is the SHA-256 of exactly this text with "hashOfSaveData" as "", so it
// fixes the layout: a file passes its check whatever its whitespace or member order,
// because the check re-serialises the values in this layout.
// The per-mode fields are the mode table's (modes.h): the record reads, writes and clamps them by
// looping over it.
class SaveData {
 public:
  bool RemoveAds = false;
  int CityLevel = 1;
  int HighWayLevel = 1;
  int OffRoadLevel = 1;
  int Cleared_CityLevel = 0;
  int Cleared_HighWayLevel = 0;
  int Cleared_OffRoadLevel = 0;
  int Coins = 0;
  std::vector<PlayerSaveableAttributes> players;
  std::string hashOfSaveData;
  bool Sounds = false;
  bool Musics = false;
  int Quality = 1;
  int Controls = 0;

  SaveData() = default;
  // Every field but the digest, which stays empty.
  SaveData(bool ads, bool sound, bool music, int quality, int controls, int citylevels, int highwaylevels,
           int offroadlevels, int clearedcitylevel, int clearedhighwaylevel, int clearedoffroadlevel, int coins,
           std::vector<PlayerSaveableAttributes> players);

  // The current world's record, which the save component keeps in the world's context
  // (SaveSlot, zrk_save_load.h): null before the first bootstrap, always set after it.
  static SaveData* Instance();
  static void SetInstance(std::unique_ptr<SaveData> record);

  nlohmann::ordered_json ToJson() const;
  // The file's text, in the layout above.
  std::string ToText() const;

  // Overwrites the fields whose members `doc` has, ignoring other members. On a member
  // of the wrong type nothing is changed and false is returned with the reason.
  bool ReadFrom(const nlohmann::json& doc, std::string* error);

  // More bus entries than any garage authors; a longer list read from a file is cut here, so
  // a small file of empty entries cannot grow into a save too big to load again.
  static constexpr std::size_t kMaxBuses = 64;

  // Brings each field into the range the game can play: Coins 0 or more, unlocked levels
  // 1..20 and cleared levels 0..20 per mode, Quality and Controls 0..2, at most kMaxBuses
  // buses. Returns one line per field it changed ("Coins -5 -> 0"); empty when the record
  // was already in range.
  std::vector<std::string> ClampToValidRanges();
};

}  // namespace game
