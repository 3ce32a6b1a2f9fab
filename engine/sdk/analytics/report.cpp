// Reading the analytics store back for people: counts, the latest events, user properties.
#include "engine/sdk/analytics/report.h"

#include <sqlite3.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

namespace engine::analytics {
namespace {

// Control characters would garble the terminal; show them escaped.
std::string Printable(const unsigned char* text) {
  std::string out;
  if (!text) return out;
  for (const unsigned char* p = text; *p; ++p) {
    if (*p < 0x20 || *p == 0x7F) {
      // The buffer holds the four characters and the terminator: an escape byte 0x1B becomes \x1b.
      char buf[8];
      std::snprintf(buf, sizeof buf, "\\x%02x", *p);
      out += buf;
    } else {
      // Bytes from 0x80 up pass unchanged, so multi-byte UTF-8 text stays whole.
      out += static_cast<char>(*p);
    }
  }
  return out;
}

// Owns the connection and restricts it before the first query. WriteReport hands over the handle
// even when the open failed, so that the destructor closes it and Error can still say why.
class Reader {
 public:
  explicit Reader(sqlite3* db) : db_(db) {
    if (!db_) return;
    // The file may be anyone's: nothing in it runs, and no query runs for ever.
    sqlite3_db_config(db_, SQLITE_DBCONFIG_DEFENSIVE, 1, nullptr);
    sqlite3_db_config(db_, SQLITE_DBCONFIG_TRUSTED_SCHEMA, 0, nullptr);
    sqlite3_db_config(db_, SQLITE_DBCONFIG_ENABLE_TRIGGER, 0, nullptr);
    sqlite3_db_config(db_, SQLITE_DBCONFIG_ENABLE_VIEW, 0, nullptr);
    // SQLite calls Progress every 1000 virtual-machine steps, and a non-zero result interrupts the
    // running statement. The handler keeps this raw pointer, so a Reader must stay where it was
    // built.
    sqlite3_progress_handler(db_, 1000, &Reader::Progress, this);
  }
  // The close succeeds only once every statement is finalized, which Query does before it returns;
  // a null handle is a no-op.
  ~Reader() { sqlite3_close(db_); }
  Reader(const Reader&) = delete;
  Reader& operator=(const Reader&) = delete;

  // Runs `sql` with an optional integer binding; each row's columns as printable text.
  bool Query(const char* sql, std::vector<std::vector<std::string>>& rows, int bind = -1) {
    sqlite3_stmt* statement = nullptr;
    // Each query gets its own budget; without the reset a later one would start with the ticks of
    // those before it.
    ticks_ = 0;
    if (sqlite3_prepare_v2(db_, sql, -1, &statement, nullptr) != SQLITE_OK) return false;
    if (bind >= 0) sqlite3_bind_int(statement, 1, bind);
    int rc;
    const int columns = sqlite3_column_count(statement);
    // Rows are added as they arrive, so a query that fails midway leaves some in `rows`; the
    // caller must check the result.
    while ((rc = sqlite3_step(statement)) == SQLITE_ROW) {
      std::vector<std::string> row;
      for (int c = 0; c < columns; ++c) row.push_back(Printable(sqlite3_column_text(statement, c)));
      rows.push_back(std::move(row));
    }
    sqlite3_finalize(statement);
    return rc == SQLITE_DONE;
  }
  const char* Error() const { return sqlite3_errmsg(db_); }

 private:
  // A report reads every row: a generous bound (about a billion steps), still not for ever.
  static int Progress(void* self) { return ++static_cast<Reader*>(self)->ticks_ > 1000000; }

  sqlite3* db_;
  int ticks_ = 0;
};

std::string PadRight(std::string text, std::size_t width) {
  if (text.size() < width) text.append(width - text.size(), ' ');
  return text;
}

std::size_t Widest(const std::vector<std::vector<std::string>>& rows, std::size_t column) {
  std::size_t width = 0;
  for (auto& row : rows) width = std::max(width, row[column].size());
  return width;
}

}  // namespace

bool WriteReport(const std::filesystem::path& givenPath, std::ostream& out, int lastN) {
  // SQLite reads a negative LIMIT as no limit, and Query takes a negative as nothing to bind. At 0
  // the event list is simply empty.
  lastN = std::max(lastN, 0);
  std::error_code ec;
  // The folder's own links are the player's; below it, SQLITE_OPEN_NOFOLLOW follows none.
  std::filesystem::path dbPath = givenPath;
  // Only the parent folder is resolved; the file name is joined on as given, so a link there is
  // still refused by the open. If the folder cannot be resolved, the path stays unchanged.
  if (auto folder = std::filesystem::canonical(givenPath.parent_path(), ec); !ec) dbPath = folder / givenPath.filename();
  if (!std::filesystem::exists(dbPath, ec)) {
    out << "No analytics store at " << dbPath.string() << "\n";
    return false;
  }
  sqlite3* db = nullptr;
  int rc = sqlite3_open_v2(dbPath.c_str(), &db, SQLITE_OPEN_READONLY | SQLITE_OPEN_NOFOLLOW, nullptr);
  Reader reader(db);
  if (rc != SQLITE_OK) {
    out << "Cannot open the analytics store " << dbPath.string() << ": " << reader.Error() << "\n";
    return false;
  }
  sqlite3_busy_timeout(db, 2000);

  std::vector<std::vector<std::string>> counts, events, properties;
  // The && chain stops at the first failure, so Error reports that query. The inner SELECT takes
  // the newest ids and the outer one puts them back in order: of ids 1 to 50 with lastN 20, it
  // yields 31 to 50.
  bool ok = reader.Query("SELECT name, COUNT(*) AS n FROM events GROUP BY name ORDER BY n DESC, name ASC", counts) &&
            reader.Query("SELECT time, name, parameter, value FROM"
                         " (SELECT id, time, name, parameter, value FROM events ORDER BY id DESC LIMIT ?1)"
                         " ORDER BY id ASC",
                         events, lastN) &&
            reader.Query("SELECT name, value, updated FROM user_properties ORDER BY name ASC", properties);
  if (!ok) {
    out << "Cannot read the analytics store " << dbPath.string() << ": " << reader.Error() << "\n";
    return false;
  }

  long total = 0;
  for (auto& row : counts) total += std::stol(row[1]);
  out << "Analytics store: " << dbPath.string() << "\n";
  out << "Events: " << total << " in total, " << counts.size() << (counts.size() == 1 ? " name" : " names") << "\n";

  out << "\nEvent counts:\n";
  if (counts.empty()) out << "  (none)\n";
  // Counts are right-aligned: with 120 and 7 the width is 3, and the 7 gets two spaces before it.
  // The widest entry sets the width, so the unsigned subtraction below cannot wrap.
  const std::size_t countWidth = counts.empty() ? 1 : Widest(counts, 1);
  for (auto& row : counts) {
    out << "  " << std::string(countWidth - row[1].size(), ' ') << row[1] << "  " << row[0] << "\n";
  }

  out << "\nLast " << events.size() << (events.size() == 1 ? " event" : " events") << " (oldest first):\n";
  if (events.empty()) out << "  (none)\n";
  const std::size_t nameWidth = events.empty() ? 0 : Widest(events, 1);
  for (auto& row : events) {
    out << "  " << row[0] << "  " << PadRight(row[1], nameWidth) << "  " << row[2] << " = " << row[3] << "\n";
  }

  out << "\nUser properties (" << properties.size() << "):\n";
  if (properties.empty()) out << "  (none)\n";
  const std::size_t propertyWidth = properties.empty() ? 0 : Widest(properties, 0);
  for (auto& row : properties) {
    out << "  " << PadRight(row[0], propertyWidth) << " = " << row[1] << "  (updated " << row[2] << ")\n";
  }
  return true;
}

}  // namespace engine::analytics
