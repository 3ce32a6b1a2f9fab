// The level controller's references, named as the scene file names them.
#include "game/level/checks/reference_check.h"

#include "engine/minimap/minimap.h"
#include "engine/vehicle/vehicle_controller.h"
#include "game/level/zrk_game_controller.h"

namespace game {

// Walks the controller's references in a fixed order: panels and labels, sounds, fade image and
// minimap, then the bus list, then the level definitions. Nothing stops at the first fault, so one
// call gives the full list. Reports go through two local helpers that share one counter, so the
// returned number equals the number of calls made to report. The controller is only read.
int CheckControllerReferences(const ZRK_GameController& c, int level,
                              const std::function<void(const std::string&)>& report) {
  int faults = 0;
  auto fault = [&](const std::string& what) {
    ++faults;
    report("Scene authoring error: the level controller's " + what);
  };
  // Takes a plain bool so that references to different types can share one wording; the caller
  // does the conversion.
  auto needSet = [&](bool set, const std::string& field) {
    if (!set) fault(field + " is not set; the level plays without it");
  };
  const Game_Dialogues& g = c.Game_Elements;
  // Pairs each reference with its field name, since the name in the message has to be spelled out
  // by hand. A renamed or added panel must be changed here too.
  const std::pair<const engine::Ref<engine::GameObject>*, const char*> panels[] = {
      {&g.unlockEverythingDialog, "unlockEverythingDialog"},
      {&g.LevelComplete, "LevelComplete"},
      {&g.FinalComplete, "FinalComplete"},
      {&g.LevelFailed, "LevelFailed"},
      {&g.ReasonObject, "ReasonObject"},
      {&g.GameExit, "GameExit"},
      {&g.PauseMenu, "PauseMenu"},
      {&g.HelpScreen, "HelpScreen"},
      {&g.LoadingScreen, "LoadingScreen"},
      {&g.Timer, "Timer"},
  };
  for (const auto& [ref, name] : panels) needSet(bool(*ref), std::string("Game_Elements.") + name);
  const std::pair<const engine::Ref<engine::Text>*, const char*> labels[] = {
      {&g.GameOverText, "GameOverText"},
      {&g.Timer_txt, "Timer_txt"},
      {&g.InstructionText, "InstructionText"},
      {&g.CurrentLevelReward_Text, "CurrentLevelReward_Text"},
      {&g.TotalReward_Text, "TotalReward_Text"},
      {&g.CurrentLevel_Text, "CurrentLevel_Text"},
  };
  for (const auto& [ref, name] : labels) needSet(bool(*ref), std::string("Game_Elements.") + name);
  needSet(bool(g.GameOverLogo), "Game_Elements.GameOverLogo");
  needSet(bool(c.SFX_Elements.CountDown), "SFX_Elements.CountDown");
  for (size_t i = 0; i < c.SFX_Elements.BGMusicLoops.size(); ++i)
    needSet(bool(c.SFX_Elements.BGMusicLoops[i]), "SFX_Elements.BGMusicLoops[" + std::to_string(i) + "]");
  needSet(bool(c.FadeImage), "FadeImage");
  // Three outcomes: unset gets the common wording, set without the component gets its own, and a
  // complete one stays silent.
  if (const engine::GameObject* map = c.MiniMap.Get()) {
    if (!map->GetComponent<engine::MiniMap>())
      fault("MiniMap " + map->Path() + " has no MiniMap component; the level plays without a minimap");
  } else {
    needSet(false, "MiniMap");
  }
  // The loop below would pass silently over an empty list, so that case is reported here.
  if (c.allPlayers.empty()) fault("allPlayers is empty; no bus can be spawned");
  for (size_t i = 0; i < c.allPlayers.size(); ++i) {
    const std::string field = "allPlayers[" + std::to_string(i) + "]";
    if (const engine::GameObject* bus = c.allPlayers[i].Get()) {
      if (!bus->GetComponent<engine::VehicleController>())
        fault(field + " " + bus->Path() + " has no VehicleController; that bus cannot be spawned");
    } else {
      fault(field + " is not set; that bus cannot be spawned");
    }
  }
  // Levels count from 1 but are stored from 0: level 3 is Levels[2]. Bus and item indexes in the
  // messages stay zero-based.
  for (int n = 1; n <= int(c.Levels.size()); ++n) {
    if ((level != 0 && n != level) || !c.HasLevel(n)) continue;
    const Level_Data& l = c.Levels[size_t(n - 1)];
    const std::string at = "level " + std::to_string(n) + " ";
    if (!l.playerSpawnPoint) fault(at + "playerSpawnPoint is not set; the bus starts at the level's origin");
    // A negative result marks an unusable limit; zero passes.
    if (l.TimeLimitSeconds() < 0)
      fault(at + "time limit " + std::to_string(l.Minutes) + " min " + std::to_string(l.Seconds) +
            " s is not between 0 and a day; it is played untimed");
    // An item counts once even with both references unset: it is reported as having no Item, and
    // the missing SpawnPoint shows only once Item is set.
    for (size_t i = 0; i < l.Items.size(); ++i)
      if (!l.Items[i].Item || !l.Items[i].SpawnPoint)
        fault(at + "Items[" + std::to_string(i) + "] has no " + (l.Items[i].Item ? "SpawnPoint" : "Item") +
              "; it is not placed");
  }
  return faults;
}

}  // namespace game
