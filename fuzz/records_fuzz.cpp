// The records file on any bytes: no crash; whatever it read, the save beside it is never touched,
// the best it keeps are in range, and what it leaves on disk loads back cleanly to the same table.
// An input starting with '{' is also tried as the "levels" table with its digest made right, so
// the per-level reading is reached and not only the digest check.
#include <fstream>
#include <iterator>

#include <nlohmann/json.hpp>

#include "engine/platform/background_writer.h"
#include "engine/platform/file_io.h"
#include "engine/platform/sha256.h"
#include "fuzz/fuzz_support.h"
#include "game/score/score_records.h"

namespace {

const char kSave[] = "{\"untouched\": true}";

std::string Read(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void Check(const fuzz::Scratch& dir) {
  game::ScoreRecords::ResetForTests();
  game::ScoreRecords& records = game::ScoreRecords::Instance();
  for (const auto& [level, best] : records.All())
    if (level <= 0 || best.score < 0 || best.score > 100 || best.stars < 0 || best.stars > 3)
      fuzz::Violated("a record out of range was kept");
  // A result is kept (the file is written unless it was held back) and reads back as it was kept.
  records.Offer(7, 64, 2);
  engine::BackgroundWriter::Flush();  // the new best is written off the caller's thread
  const auto kept = records.All();
  if (Read(dir / "SavedGame.json") != kSave) fuzz::Violated("the records touched the save");

  std::error_code ec;
  if (!std::filesystem::exists(game::ScoreRecords::Path(), ec)) return;  // held back: nothing written
  engine::LogCapture log;
  game::ScoreRecords::ResetForTests();
  const auto& again = game::ScoreRecords::Instance().All();
  for (const auto& e : log.Entries())
    if (e.level != engine::LogLevel::Info) fuzz::Violated("the records file left by a load does not load cleanly: " + e.message);
  if (again.size() != kept.size()) fuzz::Violated("the records read back differ from those written");
  for (const auto& [level, best] : kept) {
    auto it = again.find(level);
    if (it == again.end() || it->second.score != best.score || it->second.stars != best.stars)
      fuzz::Violated("the records read back differ from those written");
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static fuzz::Scratch dir;
  std::error_code ec;
  for (const auto& entry : std::filesystem::directory_iterator(dir.path(), ec)) std::filesystem::remove_all(entry.path(), ec);
  fuzz::WriteFile(dir / "SavedGame.json", reinterpret_cast<const uint8_t*>(kSave), sizeof kSave - 1);

  fuzz::WriteFile(game::ScoreRecords::Path(), data, size);
  Check(dir);

  if (size > 0 && data[0] == '{') {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    auto levels = engine::ParseJsonBounded<nlohmann::ordered_json>(text, 8);
    if (levels.value) {
      nlohmann::ordered_json file;
      file["levels"] = *levels.value;
      file["digest"] = engine::Sha256Hex((*levels.value).dump());
      const std::string written = file.dump(2);
      fuzz::WriteFile(game::ScoreRecords::Path(), reinterpret_cast<const uint8_t*>(written.data()), written.size());
      Check(dir);
    }
  }
  return 0;
}
