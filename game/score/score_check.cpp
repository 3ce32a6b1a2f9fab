// Score data against the levels it scores.
#include "game/score/score_check.h"

#include "game/level/zrk_game_controller.h"
#include "game/score/score_rules.h"

namespace game {

// Checks that each level the controller has also has score rules naming as many stops as it has
// objectives, reporting each mismatch and returning their number, with zero meaning none found.
int CheckScoreRules(const ZRK_GameController& controller, const std::filesystem::path& contentRoot,
                    const std::function<void(const std::string&)>& report) {
  const ScoreRulesTable table = LoadScoreRules(contentRoot / kScoreRulesFile);
  // A table that failed to load counts as one fault and ends the check, since comparing levels
  // against it would only repeat the failure.
  if (!table.error.empty()) {
    report("score rules: " + table.error);
    return 1;
  }
  int faults = 0;
  for (int level = 1; level <= int(controller.Levels.size()); ++level) {
    // Numbers without a level are skipped, so gaps need no rules.
    if (!controller.HasLevel(level)) continue;
    const ScoreLevelRules* rules = table.Of(level);
    // Level numbers start at 1, the vector at 0.
    const size_t stops = controller.Levels[size_t(level - 1)].Objectives.size();
    if (!rules) {
      report("score rules: level " + std::to_string(level) + " has none in " + kScoreRulesFile +
             " (tools/make_score_ui.py writes them)");
      ++faults;
    } else if (rules->stops.size() != stops) {
      report("score rules: level " + std::to_string(level) + " names " + std::to_string(rules->stops.size()) +
             " stops for its " + std::to_string(stops) + " objectives");
      ++faults;
    }
  }
  return faults;
}

}  // namespace game
