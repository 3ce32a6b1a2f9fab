// The analytics store on any file in its place (a real SQLite file as input, mutated): no crash, no
// hang (libFuzzer's -timeout), and a store the game keeps open holds nothing that runs code:
// no trigger and no view, only its own schema.
#include <sqlite3.h>

#include <chrono>
#include <filesystem>

#include "engine/core/log.h"
#include "engine/sdk/analytics/event_store.h"
#include "fuzz/fuzz_support.h"

namespace {

// Whether the file at `path` holds a trigger or a view, read without running anything of it.
bool HoldsCode(const std::filesystem::path& path) {
  sqlite3* db = nullptr;
  bool found = false;
  if (sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
    sqlite3_stmt* statement = nullptr;
    if (sqlite3_prepare_v2(db, "SELECT count(*) FROM sqlite_schema WHERE type IN ('trigger', 'view')", -1, &statement,
                           nullptr) == SQLITE_OK &&
        sqlite3_step(statement) == SQLITE_ROW)
      found = sqlite3_column_int(statement, 0) > 0;
    sqlite3_finalize(statement);
  }
  sqlite3_close(db);
  return found;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static fuzz::Scratch dir;
  std::error_code ec;
  for (const auto& e : std::filesystem::directory_iterator(dir.path(), ec)) std::filesystem::remove_all(e.path(), ec);
  const auto path = dir / "analytics.db";
  fuzz::WriteFile(path, data, size);
  const auto clock = [] { return std::chrono::system_clock::time_point(std::chrono::seconds(1700000000)); };
  {
    engine::analytics::EventStore store(path, clock);
    store.LogEvent("main_menu_started", "main_menu_started", "started");
    store.SetUserProperty("main_menu_started", "started");
    store.LogEvent("gameplay_completed1_completed", "gameplay_completed1_completed", "completed");
    if (store.IsOpen() && HoldsCode(path)) fuzz::Violated("the open store holds a trigger or a view");
  }
  // And as the next run finds what this one left.
  engine::analytics::EventStore again(path, clock);
  again.LogEvent("main_menu_started", "main_menu_started", "started");
  return 0;
}
