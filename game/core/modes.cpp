// The mode table.
#include "game/core/modes.h"

#include <nlohmann/json.hpp>

#include "game/core/save_data.h"

namespace game {
namespace {

// A row's position must equal its id, because FindMode indexes by it. The member pointers let one
// loop reach each mode's own fields in a save record, as `save.*mode.unlocked` does.
constexpr std::array<ModeInfo, kModeCount> kModes{{
    {0, "city", "City", "CityLevel", "Cleared_CityLevel", &SaveData::CityLevel, &SaveData::Cleared_CityLevel,
     GlobalLevelNumber(0, 1), 0, 0},
    {1, "highway", "HighWay", "HighWayLevel", "Cleared_HighWayLevel", &SaveData::HighWayLevel, &SaveData::Cleared_HighWayLevel,
     GlobalLevelNumber(1, 1), 1, 0},
    {2, "off-road", "OffRoad", "OffRoadLevel", "Cleared_OffRoadLevel", &SaveData::OffRoadLevel, &SaveData::Cleared_OffRoadLevel,
     GlobalLevelNumber(2, 1), 2, -250},
}};

constexpr bool IdsInOrder() {
  for (size_t i = 0; i < kModes.size(); ++i)
    if (kModes[i].id != int(i)) return false;
  return true;
}
static_assert(IdsInOrder(), "the mode table is indexed by id");
// Pins two offsets at compile time, so an edit that shifts either one stops the build.
static_assert(kModes[1].rewardOffset() == 6000 && kModes[2].rewardOffset() == 12000);

}  // namespace

// The span views static storage, so it stays valid for the whole run.
std::span<const ModeInfo> Modes() { return kModes; }

// ordered_json keeps keys in insertion order, so reordering these assignments changes the text
// produced.
std::string ModesJson() {
  nlohmann::ordered_json modes = nlohmann::ordered_json::array();
  for (const ModeInfo& m : kModes) {
    nlohmann::ordered_json j;
    j["id"] = m.id;
    j["name"] = m.name;
    j["menuName"] = m.menuName;
    j["unlockedKey"] = m.unlockedKey;
    j["clearedKey"] = m.clearedKey;
    j["firstGlobalLevel"] = m.firstGlobalLevel;
    j["rewardOffset"] = m.rewardOffset();
    modes.push_back(std::move(j));
  }
  nlohmann::ordered_json doc;
  doc["levelsPerMode"] = kLevelsPerModeBlock;
  doc["coinsPerLevel"] = kCoinsPerLevelInMode;
  doc["modes"] = std::move(modes);
  return doc.dump(2) + "\n";
}

// Ids 0 to 2 give a row; -1 or 3 gives null, which callers must check for.
const ModeInfo* FindMode(int id) { return id >= 0 && size_t(id) < kModes.size() ? &kModes[size_t(id)] : nullptr; }

}  // namespace game
