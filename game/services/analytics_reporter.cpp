// Analytics reporting: the dependency check at creation, Event, and the level event table.
#include "game/services/analytics_reporter.h"

#include <array>

#include "engine/core/log.h"
#include "engine/sdk/analytics/analytics.h"
#include "game/core/session.h"

namespace game {

namespace analytics = engine::analytics;

namespace {

// Sends analytics events and builds the texts of the level events. SendLevelEvent takes the level
// from the current session, builds the name from a fixed table and hands it to Event, which sets a
// user property before it logs the event. Name and value are read from the same table row, so they
// stay paired for a kind. Awake starts the SDK's dependency check, and collection is enabled from
// that check's callback.
struct LevelEventText {
  const char* prefix;
  const char* suffix;
  const char* value;
};

// Indexed by LevelEvent. "startlevel_" and "gameplay_" end in an underscore; the other
// prefixes run straight into the number.
constexpr std::array<LevelEventText, 6> kLevelEvents = {{
    {"startlevel_", "_gameplaylevel", "_startgameplaylevel"},
    {"gameplay_to_replay_level", "_replay", "_levelreplay"},
    {"gameplay_to_next_level", "_nextlevel", "_nextlevel"},
    {"gameplay_to_main_menu", "_mainmenu", "_mainmenu"},
    {"gameplay_", "_failed", "_gameplayfailed"},
    {"gameplay_completed", "_completed", "_gameplaycompleted"},
}};

// The enum's value is the row index, with no range check: rows must keep the enum's order, and a
// new kind needs a row of its own. Failed is 4 and picks the "gameplay_" row.
const LevelEventText& TextOf(LevelEvent kind) { return kLevelEvents[static_cast<std::size_t>(kind)]; }

}  // namespace

void AnalyticsReporter::Awake() {
  analytics::Analytics::CheckAndFixDependenciesAsync([](analytics::DependencyStatus status) {
    // A failed check is logged and nothing more; the callback goes on to enable collection either
    // way.
    if (status != analytics::DependencyStatus::Available) {
      engine::Log::Error(std::string("Could not resolve all analytics dependencies: ") +
                         analytics::DependencyStatusName(status));
    }
    analytics::Analytics::SetAnalyticsCollectionEnabled(true);
  });
}

void AnalyticsReporter::Event(const std::string& SceneName, const std::string& Identifier, const std::string& value) {
  analytics::Analytics::SetUserProperty(Identifier, value);
  analytics::Analytics::LogEvent(SceneName, Identifier, value);
}

std::string AnalyticsReporter::LevelEventName(LevelEvent kind, int globalLevel) {
  const LevelEventText& text = TextOf(kind);
  // Failed at level 12 gives "gameplay_12_failed"; Replay at level 3 gives
  // "gameplay_to_replay_level3_replay".
  return text.prefix + std::to_string(globalLevel) + text.suffix;
}

const char* AnalyticsReporter::LevelEventValue(LevelEvent kind) { return TextOf(kind).value; }

void AnalyticsReporter::SendLevelEvent(LevelEvent kind) {
  const std::string name = LevelEventName(kind, CurrentSession().level);
  // Passing the name twice also makes it the user property's name, so the property differs from
  // level to level.
  Event(name, name, LevelEventValue(kind));
}

}  // namespace game
