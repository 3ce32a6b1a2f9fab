// The records file: digest, atomic write, damage kept aside.
#include "game/score/score_records.h"

#include <algorithm>
#include <memory>

#include <nlohmann/json.hpp>

#include "engine/core/log.h"
#include "engine/platform/background_writer.h"
#include "engine/platform/data_folder.h"
#include "engine/platform/file_io.h"
#include "engine/platform/sha256.h"

namespace game {

using engine::Log;

namespace {
std::unique_ptr<ScoreRecords>& Slot() {
  static std::unique_ptr<ScoreRecords> records;
  return records;
}

// The map walks levels in ascending number and ordered_json keeps insertion order, so the same
// bests give the same text, which the digest depends on. Level 2 with 85 points and 3 stars
// becomes "2":{"score":85,"stars":3}.
nlohmann::ordered_json LevelsJson(const std::map<int, LevelRecordBest>& best) {
  nlohmann::ordered_json levels = nlohmann::ordered_json::object();
  for (const auto& [level, b] : best) levels[std::to_string(level)] = {{"score", b.score}, {"stars", b.stars}};
  return levels;
}
}  // namespace

std::filesystem::path ScoreRecords::Path() { return engine::DataFolder::Path() / "Records.json"; }

// The first call builds the table and reads the file; later calls return that same object until
// ResetForTests drops it.
ScoreRecords& ScoreRecords::Instance() {
  auto& s = Slot();
  if (!s) {
    s = std::make_unique<ScoreRecords>();
    s->Load();
  }
  return *s;
}

void ScoreRecords::ResetForTests() { Slot().reset(); }

void ScoreRecords::Load() {
  best_.clear();
  heldBack_ = false;
  loaded_ = true;
  const std::filesystem::path path = Path();
  engine::BackgroundWriter::Flush();  // this run's own new bests are what is read back
  engine::RemoveStaleTemporaries(path);
  const engine::ReadResult read = engine::ReadDataFile(path, kMaxBytes);
  // With no file the table stays empty and heldBack_ stays false, so the first new best creates
  // one.
  if (read.status == engine::ReadStatus::Missing) return;
  if (read.status == engine::ReadStatus::Unreadable) {
    // Stops Save for as long as this table stands; Offer still raises the bests in memory.
    heldBack_ = true;
    Log::Error("Cannot read the records file (" + read.error + "); it is kept as it is and this run's best scores are not saved over it");
    return;
  }
  std::string damage;
  // Filled apart from best_ and moved in only once every entry has passed: one bad level discards
  // the whole table.
  std::map<int, LevelRecordBest> best;
  if (!read.ok()) {
    damage = read.error;
  } else if (auto parsed = engine::ParseJsonBounded<nlohmann::ordered_json>(read.content, 8); !parsed.value) {
    damage = "not valid JSON: " + parsed.error;
  } else {
    const auto& j = *parsed.value;
    if (!j.is_object() || !j.contains("levels") || !j["levels"].is_object() || !j.contains("digest") ||
        !j["digest"].is_string()) {
      damage = "not a records table";
    } else if (engine::Sha256Hex(j["levels"].dump()) != j["digest"].get<std::string>()) {
      damage = "its digest does not match";
    } else {
      for (const auto& [key, value] : j["levels"].items()) {
        // Stays 0 when stoi throws, so the check below rejects the key as damage.
        int level = 0;
        try {
          level = std::stoi(key);
        } catch (...) {
        }
        if (level <= 0 || !value.is_object() || !value.contains("score") || !value.contains("stars") ||
            !value["score"].is_number_integer() || !value["stars"].is_number_integer()) {
          damage = "level \"" + key + "\" is not a level's record";
          break;
        }
        best[level] = {std::clamp(value["score"].get<int>(), 0, 100), std::clamp(value["stars"].get<int>(), 0, 3)};
      }
    }
  }
  if (!damage.empty()) {
    std::string error;
    if (auto kept = engine::KeepDamagedFile(path, false, kKeptDamaged, &error))
      Log::Error("Records file " + path.string() + " is damaged (" + damage + "); moved it aside to " + kept->string() +
                 " and started the best scores afresh");
    else
      Log::Error("Records file " + path.string() + " is damaged (" + damage + ") and could not be moved aside: " + error);
    // best_ is still empty here and saving is still allowed, so the next new best writes a fresh
    // file.
    return;
  }
  best_ = std::move(best);
}

// Score and stars are raised separately, so a record can mix two runs: 80 points with 2 stars,
// offered 75 with 3, becomes 80 with 3. Equalling both is no new best. The result ignores whether
// Save went through.
bool ScoreRecords::Offer(int level, int score, int stars) {
  LevelRecordBest& b = best_[level];
  const bool better = score > b.score || stars > b.stars;
  if (!better) return false;
  b.score = std::max(b.score, score);
  b.stars = std::max(b.stars, stars);
  Save();
  return true;
}

bool ScoreRecords::Save() const {
  const std::filesystem::path path = Path();
  if (heldBack_) {
    Log::Warning("Records not saved: " + path.string() + " could not be read at start, so this run leaves it as it is");
    return false;
  }
  nlohmann::ordered_json j;
  j["levels"] = LevelsJson(best_);
  // Hashed from the compact dump, though the file is indented; Load dumps the parsed levels
  // compactly again, so whitespace does not matter but key order does.
  j["digest"] = engine::Sha256Hex(j["levels"].dump());
  // Off the frame: a new best is offered on the winning frame.
  engine::BackgroundWriter::Write(path, j.dump(2) + "\n", [path](bool ok, const std::string& error) {
    if (!ok) Log::Error("Cannot write the records file " + path.string() + " (" + error + "); the best scores stay in memory");
  });
  // True means only that the write was queued. A later failure reaches just the log, through a
  // callback holding its own copy of the path.
  return true;
}

// A level offered with a score but no stars has an entry, yet still gives null here.
const LevelRecordBest* ScoreRecords::Best(int level) const {
  auto it = best_.find(level);
  return it == best_.end() || it->second.stars == 0 ? nullptr : &it->second;
}

}  // namespace game
