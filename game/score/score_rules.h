// Per-level score data from content/score_levels.json (written by tools/make_score_levels.py):
// the road's speed limit, the star thresholds and the names of the stops in objective order.
#pragma once

#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace game {

struct ScoreLevelRules {
  float speedLimitKmh = 50;
  int twoStars = 60;    // points for two stars
  int threeStars = 85;  // points for three
  std::vector<std::string> stops;
};

struct ScoreRulesTable {
  std::map<int, ScoreLevelRules> levels;
  std::string error;  // why the file could not be read; empty when it was
  const ScoreLevelRules* Of(int level) const {
    auto it = levels.find(level);
    return it == levels.end() ? nullptr : &it->second;
  }
};

ScoreRulesTable LoadScoreRules(const std::filesystem::path& file);
inline constexpr const char* kScoreRulesFile = "score_levels.json";

}  // namespace game
