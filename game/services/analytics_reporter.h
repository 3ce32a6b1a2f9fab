// The game's one analytics call, the component that readies the analytics SDK, and the names of
// the events that concern a level.
#pragma once

#include <string>

#include "engine/core/reflection.h"

namespace game {

// The level events, one per call site kind. Each is sent as prefix + the global level number
// + suffix, the same text as event name and parameter name.
enum class LevelEvent {
  StartLevel,  // "startlevel_" N "_gameplaylevel" = "_startgameplaylevel"
  Replay,      // "gameplay_to_replay_level" N "_replay" = "_levelreplay"
  NextLevel,   // "gameplay_to_next_level" N "_nextlevel" = "_nextlevel" (N: the level just played)
  MainMenu,    // "gameplay_to_main_menu" N "_mainmenu" = "_mainmenu"
  Failed,      // "gameplay_" N "_failed" = "_gameplayfailed"
  Completed,   // "gameplay_completed" N "_completed" = "_gameplaycompleted"
};

class AnalyticsReporter : public engine::Component {
 public:
  // Starts the SDK's dependency check; collection is switched on when it answers.
  void Awake() override;

  // Sets the user property `Identifier` to `value`, then logs the event `SceneName` with the
  // one parameter `Identifier` = `value`. The SDK drops (and logs) what breaks its limits.
  static void Event(const std::string& SceneName, const std::string& Identifier, const std::string& value);

  // The one place level event names are built.
  static std::string LevelEventName(LevelEvent kind, int globalLevel);
  static const char* LevelEventValue(LevelEvent kind);
  // Sends `kind` for the session's level.
  static void SendLevelEvent(LevelEvent kind);

  static void Describe(engine::TypeBuilder<AnalyticsReporter>& t) { t.ExecutionOrder(-1000); }
};

}  // namespace game
