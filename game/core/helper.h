// The unlock operations of the menus and the level's unlock offer: all levels, all buses, everything.
#pragma once

#include <functional>
#include <string>

namespace game {

class Helper {
 public:
  // Preference keys: 1 once their operation has run; never cleared.
  static inline const std::string UnlockAllLevels_str = "UnlockAllLevels";
  static inline const std::string UnlockAllPlayer_str = "UnlockAllPlayers";
  static inline const std::string UnlockAllEverything_str = "UnlockEverything";

  // Each changes the save record, saves it and sets its key. Without a save record they do
  // nothing; when the save fails the key is left unset, so the unlock button stays offered.
  static void UnlockAllLevels();
  static void UnlockAllPlayers();
  static void UnlockEverything();

  // How UnlockEverything reaches the ads facade (which lives above this layer), for the
  // current world; the boot installs ZRK_AdsManager::RemoveAdvertisements.
  static void SetRemoveAdvertisements(std::function<void()> removeAdvertisements);

 private:
  static void MarkUnlocked(const std::string& key, bool saved);
};

}  // namespace game
