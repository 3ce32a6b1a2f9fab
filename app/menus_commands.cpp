// Front-end script commands: pref, expect-pref, expect-url, clock set, clock advance.
#include "app/menus_commands.h"

#include <chrono>
#include <ctime>

#include "engine/daily/daily_reward.h"
#include "engine/platform/application.h"
#include "engine/platform/player_prefs.h"
#include "game/core/game_manager.h"

#include <limits>

#include "app/whole_value.h"

namespace busway {
namespace {

using Args = std::vector<std::string>;

bool ParsePrefValue(const std::string& s, int& out) {
  return ParseWholeInteger(s, std::numeric_limits<int>::min(), std::numeric_limits<int>::max(), out);
}

// Gives the time in the machine's local zone to the whole second. localtime_r fills the caller's
// own struct, not the static one that localtime shares.
std::string Describe(engine::daily::TimePoint t) {
  const std::time_t tt = std::chrono::system_clock::to_time_t(t);
  std::tm tm{};
  localtime_r(&tt, &tm);
  // A four-digit year takes 19 characters and the terminator, as in 2024-03-01T09:00:00, so 32
  // bytes leave room to spare.
  char buf[32];
  std::strftime(buf, sizeof buf, "%Y-%m-%dT%H:%M:%S", &tm);
  return buf;
}

}  // namespace

void RegisterMenusCommands(ScriptCommands& c) {
  c.Register("expect-game", {"expect-game CurrentLevel|CurrentPlayer|GameMode N", "the menus' choice in GameManager is N",
                             false, [](ScriptContext&, const Args& a, std::string& e) {
                               if (!NeedArgs(a, 2, "expect-game CurrentLevel|CurrentPlayer|GameMode N", e)) return false;
                               const game::GameManager& gm = game::GameManager::Instance();
                               int actual = 0;
                               // An unknown name returns from the last branch, so the comparison
                               // below never runs on the placeholder 0.
                               if (a[0] == "CurrentLevel") actual = gm.CurrentLevel;
                               else if (a[0] == "CurrentPlayer") actual = gm.CurrentPlayer;
                               else if (a[0] == "GameMode") actual = gm.GameMode;
                               else return (e = "no such GameManager field: " + a[0], false);
                               // The two are compared as text, so N must be written as to_string
                               // writes it: 3 matches, 03 does not. An N that is no number simply
                               // fails to match and the message shows the actual value.
                               if (std::to_string(actual) == a[1]) return true;
                               return (e = a[0] + " is " + std::to_string(actual), false);
                             }});
  c.Register("pref", {"pref KEY VALUE", "set the integer preference KEY (IsFirsttime, UnlockAllLevels, ...)", true,
                      [](ScriptContext&, const Args& a, std::string& e) {
                        int value = 0;
                        // The count is checked before a[1] is read, so a short line gives the
                        // usage error and no read past the end.
                        if (!NeedArgs(a, 2, "pref KEY VALUE", e)) return false;
                        if (!ParsePrefValue(a[1], value)) return (e = "not a whole number: " + a[1], false);
                        engine::PlayerPrefs::SetInt(a[0], value);
                        // The value is saved at once, so the command succeeds only when it has
                        // also been written. The right side of || runs only when Save fails, and
                        // then sets the message and yields false.
                        return engine::PlayerPrefs::Save() || (e = "the preferences could not be written", false);
                      }});
  c.Register("expect-pref", {"expect-pref KEY VALUE|none", "the preference KEY holds VALUE (none: it is not set)", false,
                             [](ScriptContext&, const Args& a, std::string& e) {
                               if (!NeedArgs(a, 2, "expect-pref KEY VALUE|none", e)) return false;
                               // HasKey is asked first because GetInt alone could not tell an
                               // unset key from a stored number. A key holding 0 reads "0" and an
                               // unset one reads "none".
                               const bool has = engine::PlayerPrefs::HasKey(a[0]);
                               const std::string actual = has ? std::to_string(engine::PlayerPrefs::GetInt(a[0])) : "none";
                               if (actual == a[1]) return true;
                               return (e = a[0] + " is " + actual, false);
                             }});
  c.Register("expect-url", {"expect-url \"SUBSTRING\"", "the game has asked to open an address containing SUBSTRING",
                            false, [](ScriptContext&, const Args& a, std::string& e) {
                              if (!NeedArgs(a, 1, "expect-url \"SUBSTRING\"", e)) return false;
                              const auto& opened = engine::Application::OpenedURLs();
                              // One match among all the addresses listed is enough, so an address
                              // opened earlier in the run still satisfies a later check. The match
                              // is case-sensitive and may fall anywhere in the address.
                              for (const std::string& url : opened)
                                if (url.find(a[0]) != std::string::npos) return true;
                              // On failure the message lists what was opened, joined with commas,
                              // so a script's log shows whether the address was wrong or none was
                              // opened.
                              std::string list;
                              for (const std::string& url : opened) list += (list.empty() ? "" : ", ") + url;
                              return (e = "no opened address contains \"" + a[0] + "\" (opened: " +
                                          (list.empty() ? "none" : list) + ")",
                                      false);
                            }});
  c.Register("clock", {"clock set ISO-TIME | clock advance DURATION",
                       "set the daily reward's wall clock (2024-03-01T09:00, local time) or move it on (25h, 2d, 90m)",
                       true, [](ScriptContext& ctx, const Args& a, std::string& e) {
                         const std::string usage = "usage: clock set ISO-TIME | clock advance DURATION";
                         // Both forms take exactly two words, so one count check covers them; an
                         // unknown first word falls to the same usage text.
                         if (a.size() != 2) return (e = usage, false);
                         if (a[0] == "set") {
                           // The result is optional and is dereferenced only after the test below,
                           // so a bad time leaves the clock as it was. The advance branch does the
                           // same with its duration.
                           const auto t = engine::daily::ParseIsoTime(a[1]);
                           if (!t) return (e = "not a time: " + a[1] + " (2024-03-01T09:00[:00][Z|+HH:MM])", false);
                           engine::daily::Clock::Set(*t);
                         } else if (a[0] == "advance") {
                           const auto d = engine::daily::ParseDuration(a[1]);
                           if (!d) return (e = "not a duration: " + a[1] + " (90s, 15m, 25h, 2d, 1d12h)", false);
                           engine::daily::Clock::Advance(*d);
                         } else {
                           return (e = usage, false);
                         }
                         // The time is read back from the clock instead of echoing the argument,
                         // so both forms print what the clock now says. It is in local time:
                         // 09:00Z set on a machine one hour ahead of UTC prints as 10:00:00.
                         ctx.out << "clock: " << Describe(engine::daily::Clock::Now()) << std::endl;
                         return true;
                       }});
}

}  // namespace busway
