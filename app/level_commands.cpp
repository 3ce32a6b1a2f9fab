// Level script commands: set, task-complete, game-loose, expect-save, expect-event.
#include "app/level_commands.h"

#include <fstream>
#include <map>
#include <sstream>

#include <nlohmann/json.hpp>

#include "engine/platform/background_writer.h"
#include "engine/platform/data_folder.h"
#include "engine/sdk/analytics/report.h"
#include "game/core/game_manager.h"
#include "game/core/initialize_game.h"
#include "game/core/save_data.h"
#include "game/core/zrk_save_load.h"
#include "game/replay/replay_system.h"

#include <limits>

#include "app/whole_value.h"

namespace busway {

namespace {

using Args = std::vector<std::string>;

// The bounds are int's own, so a value too large for the int fields set here is refused instead of
// being cut down to fit.
bool ParseInt(const std::string& s, int& out) {
  return ParseWholeInteger(s, std::numeric_limits<int>::min(), std::numeric_limits<int>::max(), out);
}

// Hands back the address of the live field in the GameManager singleton, so the caller writes
// straight into the game state. Null means the name is none of the three, and `set` then tries the
// save fields.
int* GameManagerField(const std::string& name) {
  game::GameManager& gm = game::GameManager::Instance();
  if (name == "CurrentLevel") return &gm.CurrentLevel;
  if (name == "CurrentPlayer") return &gm.CurrentPlayer;
  if (name == "GameMode") return &gm.GameMode;
  return nullptr;
}

// The save record's plain fields; the bus list and the digest are not set by hand.
bool IsSaveField(const std::string& name) {
  if (name == "players" || name == "hashOfSaveData") return false;
  // A default-built record is turned to JSON and its keys are the list of names, so a field that
  // ToJson writes can be set by scripts without being named here.
  return game::SaveData().ToJson().contains(name);
}

// The event names and their counts from the analytics report of the data folder.
bool EventCounts(std::map<std::string, int>& counts, std::string& error) {
  // The counts come from the report's text: it is written to a string and read back line by line.
  // The heading "Event counts:" and the "N NAME" rows must therefore keep their form in the report
  // writer, or no counts are found. When the writer fails, whatever it wrote becomes the error.
  std::ostringstream report;
  if (!engine::analytics::WriteReport(engine::DataFolder::Path() / "analytics.db", report, 1)) {
    error = report.str();
    return false;
  }
  std::istringstream in(report.str());
  std::string line;
  bool inCounts = false;
  while (std::getline(in, line)) {
    if (line == "Event counts:") {
      inCounts = true;
      continue;
    }
    if (!inCounts) continue;
    // The blank line closes the section. Without this stop, a later line that starts with a number
    // would be taken for a count.
    if (line.empty()) break;
    std::istringstream row(line);
    int n = 0;
    std::string name;
    // The number comes first: a row "3 Level_Start" stores 3 under Level_Start. A row that does
    // not begin with a whole number is skipped.
    if (row >> n >> name) counts[name] = n;
  }
  return true;
}

}  // namespace

void RegisterLevelCommands(ScriptCommands& c) {
  c.Register("set", {"set NAME VALUE",
                     "set CurrentLevel, CurrentPlayer or GameMode of the game state, or a save field (CityLevel, Coins, "
                     "RemoveAds, ...) in the record and the file",
                     true, [](ScriptContext&, const Args& a, std::string& e) {
                       if (!NeedArgs(a, 2, "set NAME VALUE", e)) return false;
                       // The GameManager names are tried first and finish here, so they change
                       // memory only and write no save file.
                       if (int* field = GameManagerField(a[0])) {
                         // The comma expression fills the error and yields false, the form the
                         // handlers in this file use to fail with a message.
                         if (!ParseInt(a[1], *field)) return (e = "not a whole number: " + a[1], false);
                         return true;
                       }
                       if (!IsSaveField(a[0])) return (e = "no such field: " + a[0], false);
                       // VALUE is read as JSON with exceptions turned off, so bad text comes back
                       // as a discarded value. 500 and true work as they stand; a string needs its
                       // own double quotes.
                       const nlohmann::json value = nlohmann::json::parse(a[1], nullptr, false);
                       if (value.is_discarded()) return (e = "not a value: " + a[1], false);
                       // The bootstrap first, so the file it reads later does not undo the change.
                       game::InitializeGame();
                       // The record is given an object of one key, such as {"Coins": 500}.
                       // ReadFrom may refuse it and explains why in `e`; the file is written only
                       // after the record has taken the value.
                       if (!game::SaveData::Instance()->ReadFrom(nlohmann::json{{a[0], value}}, &e)) return false;
                       if (!game::ZRK_SaveLoad::SaveProgress()) return (e = "the save file could not be written", false);
                       return true;
                     }});
  c.Register("task-complete", {"task-complete", "report the current objective done (GameManager.TaskComplete)", false,
                               [](ScriptContext& ctx, const Args& a, std::string& e) {
                                 if (!NeedArgs(a, 0, "task-complete", e)) return false;
                                 // Noted before the call, while the world is still as it was when
                                 // the action came; game-loose keeps the same order.
                                 game::ReplaySystem::NoteAction(ctx.world, game::ReplayAction::TaskComplete);
                                 game::GameManager::Instance().TaskComplete();
                                 return true;
                               }});
  c.Register("game-loose", {"game-loose REASON", "lose the level with a game-over reason index (GameManager.GameLoose)",
                            false, [](ScriptContext& ctx, const Args& a, std::string& e) {
                              int reason = 0;
                              if (!NeedArgs(a, 1, "game-loose REASON", e)) return false;
                              if (!ParseInt(a[0], reason)) return (e = "not a whole number: " + a[0], false);
                              // The parsed number is turned back into text, so the noted action
                              // carries the same value that GameLoose receives. Only int's range
                              // is checked here, not whether a reason with that index exists.
                              game::ReplaySystem::NoteAction(ctx.world, game::ReplayAction::GameLoose, std::to_string(reason));
                              game::GameManager::Instance().GameLoose(reason);
                              return true;
                            }});
  c.Register("expect-save", {"expect-save NAME VALUE", "the save file on disk holds VALUE for NAME", false,
                             [](ScriptContext&, const Args& a, std::string& e) {
                               if (!NeedArgs(a, 2, "expect-save NAME VALUE", e)) return false;
                               const nlohmann::json want = nlohmann::json::parse(a[1], nullptr, false);
                               if (want.is_discarded()) return (e = "not a value: " + a[1], false);
                               engine::BackgroundWriter::Flush();  // the file as this run left it
                               std::ifstream in(game::ZRK_SaveLoad::GetSavePath());
                               // A file that cannot be opened parses as discarded too, so a
                               // missing save and a damaged one end in the same message below.
                               const nlohmann::json file = nlohmann::json::parse(in, nullptr, false);
                               if (file.is_discarded() || !file.is_object()) return (e = "no readable save file", false);
                               // This must come before the lookup: indexing a const JSON object
                               // with a key it lacks is undefined.
                               if (!file.contains(a[0])) return (e = "the save file has no " + a[0], false);
                               // JSON values are compared, not text: 5 equals a stored 5.0, but
                               // not the string "5".
                               if (file[a[0]] == want) return true;
                               return (e = a[0] + " is " + file[a[0]].dump(), false);
                             }});
  c.Register("expect-event", {"expect-event NAME [COUNT]",
                              "the analytics store holds the event NAME (COUNT times, or at least once)", false,
                              [](ScriptContext&, const Args& a, std::string& e) {
                                if (a.empty() || a.size() > 2) return (e = "usage: expect-event NAME [COUNT]", false);
                                // -1 stands for no COUNT given. A typed negative is refused below,
                                // so it cannot be mistaken for this.
                                int want = -1;
                                if (a.size() == 2 && (!ParseInt(a[1], want) || want < 0))
                                  return (e = "not a count: " + a[1], false);
                                std::map<std::string, int> counts;
                                if (!EventCounts(counts, e)) return false;
                                const int have = counts.count(a[0]) ? counts[a[0]] : 0;
                                // Without COUNT one record is enough; with it the number must be
                                // exact. COUNT 0 passes only when the event is absent, since a
                                // missing name counts as 0.
                                if (want < 0 ? have > 0 : have == want) return true;
                                return (e = a[0] + " was recorded " + std::to_string(have) + " times", false);
                              }});
}

}  // namespace busway
