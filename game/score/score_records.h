// Each level's best score and stars, kept in "Records.json" in the data folder, apart from the
// save file so the save keeps its layout and digest. Written as the save is: atomically, with a
// SHA-256 digest; a damaged file is moved aside ("Records.json.corrupt-N") and the records start
// empty; a missing one is an empty table. Nothing here ever reads or writes the save.
#pragma once

#include <cstddef>
#include <filesystem>
#include <map>
#include <string>

namespace game {

struct LevelRecordBest {
  int score = 0;
  int stars = 0;
};

class ScoreRecords {
 public:
  static constexpr std::size_t kMaxBytes = 256 * 1024;
  static constexpr int kKeptDamaged = 3;

  static std::filesystem::path Path();  // in the data folder
  // Reads the file (see above). A file that exists but cannot be read now is left alone and this
  // run's records are not written over it.
  void Load();
  // Keeps the better of the stored and this result; writes the file when it changed. True when
  // this result is a new best.
  bool Offer(int level, int score, int stars);
  // Queues the file's write on the background writer (a failure is logged when it finished);
  // false when held back.
  bool Save() const;
  const LevelRecordBest* Best(int level) const;
  const std::map<int, LevelRecordBest>& All() const { return best_; }

  // The run's records, loaded on first use (the level grid and the meter share them).
  static ScoreRecords& Instance();
  static void ResetForTests();

 private:
  std::map<int, LevelRecordBest> best_;
  bool heldBack_ = false;
  bool loaded_ = false;
};

}  // namespace game
