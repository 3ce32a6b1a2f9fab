// Writing analytics rows with prepared statements: names and values only ever travel as bindings.
#include "engine/sdk/analytics/event_store.h"

#include <sqlite3.h>

#include <sys/stat.h>

#include <cstdio>
#include <ctime>
#include <set>
#include <system_error>
#include <tuple>

#include "engine/core/log.h"
#include "engine/platform/file_io.h"
#include "engine/sdk/analytics/limits.h"

namespace engine::analytics {
namespace {

// Long enough to ride out the report reading the file at the same moment.
constexpr int kBusyTimeoutMs = 2000;

// Run on each open, where IF NOT EXISTS leaves existing tables alone. The text matters beyond
// that: SQLite records it and OpenOnce compares it with OwnSchema, so changing a column, or even
// the spacing inside the brackets, makes existing stores count as foreign and be moved aside.
constexpr const char* kSchema =
    "CREATE TABLE IF NOT EXISTS events("
    " id INTEGER PRIMARY KEY AUTOINCREMENT,"
    " time TEXT NOT NULL,"
    " name TEXT NOT NULL,"
    " parameter TEXT NOT NULL,"
    " value TEXT NOT NULL);"
    "CREATE TABLE IF NOT EXISTS user_properties("
    " name TEXT PRIMARY KEY,"
    " value TEXT NOT NULL,"
    " updated TEXT NOT NULL);";

constexpr const char* kInsertEvent = "INSERT INTO events(time, name, parameter, value) VALUES(?1, ?2, ?3, ?4)";
// Keeps one row per property: setting a name again overwrites its value and time instead of adding
// a row.
constexpr const char* kUpsertProperty =
    "INSERT INTO user_properties(name, value, updated) VALUES(?1, ?2, ?3)"
    " ON CONFLICT(name) DO UPDATE SET value = excluded.value, updated = excluded.updated";

using SchemaRow = std::tuple<std::string, std::string, std::string, std::string>;  // type, name, table, sql

// Collects the schema as a set, so that stores can be compared whatever order SQLite lists the
// entries in. ok ends up false if the query cannot be prepared or stops on anything but
// SQLITE_DONE, so a partial list is not taken for the whole.
std::set<SchemaRow> ReadSchema(sqlite3* db, bool& ok) {
  std::set<SchemaRow> rows;
  sqlite3_stmt* statement = nullptr;
  // Automatic indexes, such as the one behind the TEXT primary key of user_properties, have a NULL
  // sql column; coalesce makes it an empty string.
  ok = sqlite3_prepare_v2(db, "SELECT type, name, tbl_name, coalesce(sql, '') FROM sqlite_schema", -1, &statement,
                          nullptr) == SQLITE_OK;
  int rc = SQLITE_DONE;
  while (ok && (rc = sqlite3_step(statement)) == SQLITE_ROW) {
    auto text = [&](int c) {
      const unsigned char* t = sqlite3_column_text(statement, c);
      // SQLite's pointer holds only until the next step, so the text is copied.
      return t ? std::string(reinterpret_cast<const char*>(t)) : std::string();
    };
    rows.emplace(text(0), text(1), text(2), text(3));
  }
  ok = ok && rc == SQLITE_DONE;
  sqlite3_finalize(statement);
  return rows;
}

// The schema our own statements make, as SQLite records it: worked out once in memory.
const std::set<SchemaRow>& OwnSchema() {
  static const std::set<SchemaRow> rows = [] {
    sqlite3* db = nullptr;
    std::set<SchemaRow> made;
    if (sqlite3_open_v2(":memory:", &db, SQLITE_OPEN_READWRITE, nullptr) == SQLITE_OK &&
        sqlite3_exec(db, kSchema, nullptr, nullptr, nullptr) == SQLITE_OK) {
      bool ok = false;
      made = ReadSchema(db, ok);
    }
    // A failed open can still leave a handle that needs closing, and closing null does nothing, so
    // this runs on both paths.
    sqlite3_close(db);
    return made;
  }();
  return rows;
}

void BindText(sqlite3_stmt* statement, int index, std::string_view text) {
  // SQLITE_TRANSIENT makes SQLite take its own copy, so the text need not outlive this call. The
  // length is passed because a string_view need not end in a zero.
  sqlite3_bind_text(statement, index, text.data(), static_cast<int>(text.size()), SQLITE_TRANSIENT);
}

}  // namespace

std::string IsoTime(std::chrono::system_clock::time_point time) {
  using namespace std::chrono;
  const auto ms = duration_cast<milliseconds>(time.time_since_epoch()).count();
  std::time_t seconds = static_cast<std::time_t>(ms / 1000);
  long millis = static_cast<long>(ms % 1000);
  // Division rounds towards zero, so times before 1970 leave a negative remainder: -1 ms gives 0 s
  // and -1 ms, which becomes -1 s and 999 ms, or 1969-12-31T23:59:59.999Z.
  if (millis < 0) millis += 1000, seconds -= 1;
  std::tm utc{};
  gmtime_r(&seconds, &utc);
  char buf[64];
  // Fields of fixed width make the stored text sort in time order for four-digit years.
  std::snprintf(buf, sizeof buf, "%04d-%02d-%02dT%02d:%02d:%02d.%03ldZ", utc.tm_year + 1900, utc.tm_mon + 1,
                utc.tm_mday, utc.tm_hour, utc.tm_min, utc.tm_sec, millis);
  return buf;
}

EventStore::EventStore(std::filesystem::path dbPath, Clock clock)
    : path_(std::move(dbPath)), clock_(std::move(clock)) {
  if (!clock_) clock_ = [] { return std::chrono::system_clock::now(); };
  // If opening fails, db_ stays null, and LogEvent and SetUserProperty then return false without
  // doing anything.
  Open();
}

EventStore::~EventStore() { CloseDb(); }

// SQLite calls this at intervals of about kProgressOps instructions while a statement runs. ticks_
// adds up over calls, so it must be set to zero before each piece of work, or earlier statements
// would use up the allowance of later ones.
int EventStore::Progress(void* self) {
  // Non-zero interrupts the statement: a crafted store cannot make one run for ever.
  return ++static_cast<EventStore*>(self)->ticks_ > kMaxProgressTicks;
}

bool EventStore::Exec(const char* sql) {
  ticks_ = 0;
  return sqlite3_exec(db_, sql, nullptr, nullptr, nullptr) == SQLITE_OK;
}

void EventStore::MoveAside(const std::string& why) {
  // The journals move along with the database: left behind, SQLite could take them for those of
  // the new file with the same name.
  for (const std::string suffix : {"", "-wal", "-shm", "-journal"}) {
    const std::filesystem::path file = path_.string() + suffix;
    if (KindOf(file) == EntryKind::Missing) continue;
    std::string error;
    if (auto kept = KeepDamagedFile(file, false, 3, &error)) {
      Log::Error("analytics: the event store " + Quoted(file.string()) + " " + why + "; moved it aside to " +
                 Quoted(kept->string()) + " and started a new one");
    } else {
      Log::Error("analytics: the event store " + Quoted(file.string()) + " " + why + " and could not be moved aside: " +
                 error);
    }
  }
}

bool EventStore::Open() {
  std::error_code ec;
  if (path_.has_parent_path()) {
    std::filesystem::create_directories(path_.parent_path(), ec);
    // The folder's own links are the player's choice; below it SQLite must follow none, and with
    // SQLITE_OPEN_NOFOLLOW it refuses a path holding any.
    const std::filesystem::path folder = std::filesystem::canonical(path_.parent_path(), ec);
    // Only the folder is resolved. The file name is kept as it is, so a link in the store's place
    // is still seen as a link below.
    if (!ec) path_ = folder / path_.filename();
  }
  // Checked here too: a link where a journal should be is not SQLite's to refuse.
  for (const char* suffix : {"", "-wal", "-shm", "-journal"}) {
    const EntryKind kind = KindOf(path_.string() + suffix);
    // The suffix is empty for the database itself, so there only a link counts here; for a
    // journal, an entry of another kind counts too.
    if (kind == EntryKind::Link || (kind == EntryKind::Other && *suffix)) {
      MoveAside(kind == EntryKind::Link ? "is a symbolic link" : "has something else in its journal's place");
      // MoveAside goes through all four names itself, so the first find is enough.
      break;
    }
  }
  bool foreign = false;
  if (OpenOnce(foreign)) return true;
  // Only a foreign schema earns a second try with a new file. After another failure, such as a
  // locked database, the file stays where it is.
  if (!foreign) return false;
  MoveAside("holds a schema of its own");
  return OpenOnce(foreign);
}

bool EventStore::OpenOnce(bool& foreign) {
  foreign = false;
  int rc = sqlite3_open_v2(path_.c_str(), &db_, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOFOLLOW,
                           nullptr);
  // The message is put together before CloseDb, as sqlite3_errmsg needs the handle. A null handle
  // means SQLite could not allocate one.
  auto fail = [&](std::string_view step) {
    Log::Error("analytics: cannot open the event store \"" + path_.string() + "\" (" + std::string(step) +
               ": " + (db_ ? sqlite3_errmsg(db_) : "out of memory") + "); events will not be recorded");
    CloseDb();
    return false;
  };
  if (rc != SQLITE_OK) return fail("open");
  // Nothing the file holds may run code of its own or write the file behind SQLite's back.
  sqlite3_db_config(db_, SQLITE_DBCONFIG_DEFENSIVE, 1, nullptr);
  sqlite3_db_config(db_, SQLITE_DBCONFIG_TRUSTED_SCHEMA, 0, nullptr);
  sqlite3_db_config(db_, SQLITE_DBCONFIG_ENABLE_TRIGGER, 0, nullptr);
  sqlite3_db_config(db_, SQLITE_DBCONFIG_ENABLE_VIEW, 0, nullptr);
  // Installed before the first statement, so reading the schema of an unknown file is already
  // bounded.
  sqlite3_progress_handler(db_, kProgressOps, &EventStore::Progress, this);
  sqlite3_busy_timeout(db_, kBusyTimeoutMs);
  if (!Exec("PRAGMA trusted_schema=OFF;")) return fail("trusted_schema");
  // Only our own tables, as our statements make them.
  ticks_ = 0;
  bool read = false;
  const std::set<SchemaRow> schema = ReadSchema(db_, read);
  if (!read) return fail("schema");
  // A row must match in all four fields: a table named events with other columns is foreign. A new
  // file has no rows and passes, and missing tables are made below. sqlite_sequence is SQLite's
  // own table for AUTOINCREMENT.
  for (const SchemaRow& row : schema)
    if (!OwnSchema().count(row) && std::get<1>(row) != "sqlite_sequence") {
      Log::Warning("analytics: the event store holds a " + std::get<0>(row) + " of its own: " + Quoted(std::get<1>(row)));
      foreign = true;
    }
  if (foreign) {
    CloseDb();
    return false;
  }
  // WAL lets the report read while the game writes; NORMAL sync is safe with WAL and cheap.
  if (!Exec("PRAGMA journal_mode=WAL; PRAGMA synchronous=NORMAL;")) return fail("journal");
  // Comes after the schema check, so our tables are not added to a foreign file, and before the
  // prepares, which fail if the tables do not exist.
  if (!Exec(kSchema)) return fail("schema");
  if (sqlite3_prepare_v2(db_, kInsertEvent, -1, &insertEvent_, nullptr) != SQLITE_OK) return fail("events table");
  if (sqlite3_prepare_v2(db_, kUpsertProperty, -1, &upsertProperty_, nullptr) != SQLITE_OK) {
    return fail("user_properties table");
  }
  struct stat st {};
  // Remembered so that StillThere can tell this file from another one later put under the same
  // path.
  inode_ = ::stat(path_.c_str(), &st) == 0 ? static_cast<unsigned long long>(st.st_ino) : 0;
  return true;
}

// The store's file removed (its folder deleted while the game runs): rows would go into a file
// nobody can reach. Made again, and said once.
bool EventStore::StillThere() {
  struct stat st {};
  // lstat looks at the path itself, so a link put there later shows its own inode and does not
  // match.
  if (::lstat(path_.c_str(), &st) == 0 && static_cast<unsigned long long>(st.st_ino) == inode_) return true;
  if (!saidRemoved_) {
    saidRemoved_ = true;
    Log::Warning("analytics: the event store " + Quoted(path_.string()) +
                 " was removed while the game ran; starting a new one there");
  }
  // This finalizes both prepared statements and Open makes new ones, so callers must bind only
  // after StillThere has returned true.
  CloseDb();
  return Open();
}

void EventStore::CloseDb() {
  // Statements go first, as sqlite3_close refuses to close a database that still has some.
  // Finalizing null does nothing, so a store that opened only halfway can pass through here too.
  sqlite3_finalize(insertEvent_);
  sqlite3_finalize(upsertProperty_);
  insertEvent_ = upsertProperty_ = nullptr;
  if (db_) sqlite3_close(db_);
  db_ = nullptr;
}

bool EventStore::Step(sqlite3_stmt* statement, std::string_view what) {
  ticks_ = 0;
  int rc = sqlite3_step(statement);
  // Neither statement returns rows, so SQLITE_DONE is the only success.
  bool ok = rc == SQLITE_DONE;
  if (!ok) Log::Error("analytics: " + std::string(what) + " not recorded: " + sqlite3_errmsg(db_));
  // Done after a failure as well, so that the statement can be used again and no old value stays
  // bound.
  sqlite3_reset(statement);
  sqlite3_clear_bindings(statement);
  return ok;
}

bool EventStore::LogEvent(std::string_view name, std::string_view parameterName, std::string_view parameterValue) {
  if (!db_) return false;
  std::string problem;
  // The first problem found is the one reported. The checks come before StillThere, so a rejected
  // event neither touches the file nor makes a removed one again.
  if (auto bad = NameProblem(name); !bad.empty()) {
    problem = "event name " + bad;
  } else if (auto badParameter = NameProblem(parameterName); !badParameter.empty()) {
    problem = "parameter name " + badParameter;
  } else if (auto badValue = ValueProblem(parameterValue); !badValue.empty()) {
    problem = "value " + badValue;
  }
  if (!problem.empty()) {
    Log::Warning("analytics: event " + Quoted(name) + " (" + Quoted(parameterName) + " = " + Quoted(parameterValue) +
                 ") dropped: " + problem);
    return false;
  }
  if (!StillThere()) return false;
  const std::string time = IsoTime(clock_());
  BindText(insertEvent_, 1, time);
  BindText(insertEvent_, 2, name);
  BindText(insertEvent_, 3, parameterName);
  BindText(insertEvent_, 4, parameterValue);
  return Step(insertEvent_, "event " + Quoted(name));
}

bool EventStore::SetUserProperty(std::string_view name, std::string_view value) {
  if (!db_) return false;
  std::string problem;
  if (auto bad = NameProblem(name); !bad.empty()) {
    problem = "name " + bad;
  } else if (auto badValue = ValueProblem(value); !badValue.empty()) {
    problem = "value " + badValue;
  }
  if (!problem.empty()) {
    Log::Warning("analytics: user property " + Quoted(name) + " = " + Quoted(value) + " dropped: " + problem);
    return false;
  }
  if (!StillThere()) return false;
  const std::string time = IsoTime(clock_());
  // The order follows the upsert's parameters, with the time last, while the event insert has it
  // first.
  BindText(upsertProperty_, 1, name);
  BindText(upsertProperty_, 2, value);
  BindText(upsertProperty_, 3, time);
  return Step(upsertProperty_, "user property " + Quoted(name));
}

}  // namespace engine::analytics
