// Reads the per-level score data; every fault names the level and the field.
#include "game/score/score_rules.h"

#include <nlohmann/json.hpp>

#include "engine/platform/file_io.h"

namespace game {

// Turns the score data file into a table keyed by level number, in one pass that stops at the
// first fault. A bounded read and a bounded parse come first; then the entries under "levels" are
// checked one by one and moved into the table. A fault comes back as text in the table's error,
// and levels accepted before it stay in the map, so callers must look at the error first.
ScoreRulesTable LoadScoreRules(const std::filesystem::path& file) {
  ScoreRulesTable table;
  const engine::ReadResult read = engine::ReadFileBounded(file, 1 << 20);
  // The comma expression stores the message and then yields the table, so a fault leaves in one
  // statement.
  if (!read.ok()) return (table.error = file.string() + ": " + read.error, table);
  auto parsed = engine::ParseJsonBounded<nlohmann::json>(read.content, 16);
  if (!parsed.value) return (table.error = file.string() + ": not valid JSON: " + parsed.error, table);
  const nlohmann::json& j = *parsed.value;
  if (!j.is_object() || !j.contains("levels") || !j["levels"].is_object())
    return (table.error = file.string() + ": no \"levels\" object", table);
  for (const auto& [key, v] : j["levels"].items()) {
    const std::string where = file.string() + ": level " + key;
    int level = 0;
    try {
      // A key without a leading number, or one too large for an int, makes stoi throw; level then
      // stays 0 and the check below rejects it.
      level = std::stoi(key);
    } catch (...) {
    }
    if (level <= 0 || !v.is_object()) return (table.error = where + " is not a level number with a record", table);
    ScoreLevelRules r;
    try {
      // at() and get() throw on a missing field or a wrong type; the catch below puts the level in
      // front of the library's message.
      r.speedLimitKmh = v.at("speedLimitKmh").get<float>();
      const auto& stars = v.at("stars");
      if (!stars.is_array() || stars.size() != 2) return (table.error = where + ": \"stars\" is not [two, three]", table);
      r.twoStars = stars[0].get<int>();
      r.threeStars = stars[1].get<int>();
      r.stops = v.at("stops").get<std::vector<std::string>>();
    } catch (const std::exception& e) {
      return (table.error = where + ": " + e.what(), table);
    }
    if (r.speedLimitKmh <= 0) return (table.error = where + ": speedLimitKmh must be above 0", table);
    // Thresholds 60 and 85 pass; 85 and 85 fail, because equal values would leave no score that
    // earns exactly two stars.
    if (r.twoStars < 1 || r.twoStars >= r.threeStars || r.threeStars > 100)
      return (table.error = where + ": the star thresholds must rise within 1..100", table);
    table.levels[level] = std::move(r);
  }
  return table;
}

}  // namespace game
