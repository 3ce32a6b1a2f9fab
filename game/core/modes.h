// The game's modes, one row each: what the save record, the level selection, the level
// controller and the gameplay scene need to know about a mode. A new mode is a row here, its
// two save fields (save_data.h names them, so the file keeps one member per mode) and its content.
#pragma once

#include <array>
#include <span>
#include <string>

namespace game {

class SaveData;

// Each mode owns a block of 20 global level numbers: city 1-20, highway 21-40, off-road 41-60.
inline constexpr int kLevelsPerModeBlock = 20;
// What a won level pays: this many coins times its number in its mode.
inline constexpr int kCoinsPerLevelInMode = 300;
// Rows in the table (modes.cpp checks it).
inline constexpr int kModeCount = 3;

struct ModeInfo {
  int id;                      // GameManager.GameMode, the order of the mode buttons
  const char* name;            // in log lines
  const char* menuName;        // the prefix of its level selection objects (CityMode_Button, ...)
  const char* unlockedKey;     // the save file's member of the highest level unlocked
  const char* clearedKey;      // and of the levels cleared
  int SaveData::*unlocked;     // the record's fields under those keys
  int SaveData::*cleared;
  int firstGlobalLevel;        // the global number of its level 1
  // The gameplay scene's GameEnvironments and SkyBoxes entry the mode shows.
  int environment;
  // The minimap camera pulled back (its local z) to show the long tracks; 0 keeps it.
  float minimapCameraZ;

  // Coins a win pays: 300 x the global number, less this.
  constexpr int rewardOffset() const { return kCoinsPerLevelInMode * (firstGlobalLevel - 1); }
  constexpr int GlobalLevel(int levelInMode) const { return firstGlobalLevel - 1 + levelInMode; }
  constexpr int LevelInMode(int globalLevel) const { return globalLevel - (firstGlobalLevel - 1); }
};

// In id order: Modes()[id].id == id.
std::span<const ModeInfo> Modes();
// The mode with this id, or null (GameMode is a script and scene field, so any int may arrive).
const ModeInfo* FindMode(int id);
// The table as JSON, for the Python tools: {"levelsPerMode": 20, "coinsPerLevel": 300, "modes": [...]}.
std::string ModesJson();

inline constexpr int GlobalLevelNumber(int gameMode, int levelInMode) {
  return levelInMode + kLevelsPerModeBlock * gameMode;
}
inline constexpr int LevelNumberInMode(int globalLevel, int gameMode) {
  return globalLevel - kLevelsPerModeBlock * gameMode;
}

}  // namespace game
