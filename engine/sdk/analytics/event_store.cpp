// Writing analytics rows with prepared statements: names and values only ever travel as bindings.
#include "engine/sdk/analytics/event_store.h"

#include <sqlite3.h>

#include <cstdio>
#include <ctime>
#include <system_error>

#include "engine/core/log.h"
#include "engine/sdk/analytics/limits.h"

namespace engine::analytics {
namespace {

// Long enough to ride out the report reading the file at the same moment.
constexpr int kBusyTimeoutMs = 2000;

// Run on every open. IF NOT EXISTS keeps the rows of earlier sessions, but it also means that
// editing a column here does not alter a table that already exists in a file.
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
// Keeps one row per property: setting a name again replaces its value and time. The word excluded
// refers to the row that the insert tried to add.
constexpr const char* kUpsertProperty =
    "INSERT INTO user_properties(name, value, updated) VALUES(?1, ?2, ?3)"
    " ON CONFLICT(name) DO UPDATE SET value = excluded.value, updated = excluded.updated";

// The length is passed explicitly because a string_view need not end in a zero byte.
// SQLITE_TRANSIENT makes SQLite take its own copy, so the caller's text may go away after the
// call.
void BindText(sqlite3_stmt* statement, int index, std::string_view text) {
  sqlite3_bind_text(statement, index, text.data(), static_cast<int>(text.size()), SQLITE_TRANSIENT);
}

}  // namespace

std::string IsoTime(std::chrono::system_clock::time_point time) {
  using namespace std::chrono;
  const auto ms = duration_cast<milliseconds>(time.time_since_epoch()).count();
  std::time_t seconds = static_cast<std::time_t>(ms / 1000);
  long millis = static_cast<long>(ms % 1000);
  // Division rounds toward zero, so times before 1970 need a borrow. For -1 ms the parts are 0 s
  // and -1 ms, which become -1 s and 999 ms, giving 1969-12-31T23:59:59.999Z.
  if (millis < 0) millis += 1000, seconds -= 1;
  std::tm utc{};
  gmtime_r(&seconds, &utc);
  char buf[64];
  std::snprintf(buf, sizeof buf, "%04d-%02d-%02dT%02d:%02d:%02d.%03ldZ", utc.tm_year + 1900, utc.tm_mon + 1,
                utc.tm_mday, utc.tm_hour, utc.tm_min, utc.tm_sec, millis);
  return buf;
}

EventStore::EventStore(std::filesystem::path dbPath, Clock clock)
    : path_(std::move(dbPath)), clock_(std::move(clock)) {
  // An empty clock falls back to the system clock here, so the write methods can call it without a
  // check.
  if (!clock_) clock_ = [] { return std::chrono::system_clock::now(); };
  // A failed open does not throw. It leaves db_ null, and both write methods then return false.
  Open();
}

EventStore::~EventStore() { CloseDb(); }

bool EventStore::Open() {
  std::error_code ec;
  // The error code is deliberately not examined: if the folder could not be made, opening the file
  // fails next and is reported there.
  if (path_.has_parent_path()) std::filesystem::create_directories(path_.parent_path(), ec);
  int rc = sqlite3_open_v2(path_.c_str(), &db_, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr);
  auto fail = [&](std::string_view step) {
    // The message is built before CloseDb because SQLite's error text belongs to the handle.
    // SQLite normally returns a handle even when opening fails, and that one must be closed too;
    // it is null only when memory ran out.
    Log::Error("analytics: cannot open the event store \"" + path_.string() + "\" (" + std::string(step) +
               ": " + (db_ ? sqlite3_errmsg(db_) : "out of memory") + "); events will not be recorded");
    CloseDb();
    return false;
  };
  if (rc != SQLITE_OK) return fail("open");
  // Set before the first statement, so that switching the journal mode and creating the tables
  // also wait for a lock instead of failing at once.
  sqlite3_busy_timeout(db_, kBusyTimeoutMs);
  // WAL lets the report read while the game writes; NORMAL sync is safe with WAL and cheap.
  if (sqlite3_exec(db_, "PRAGMA journal_mode=WAL; PRAGMA synchronous=NORMAL;", nullptr, nullptr, nullptr) !=
      SQLITE_OK) {
    return fail("journal");
  }
  if (sqlite3_exec(db_, kSchema, nullptr, nullptr, nullptr) != SQLITE_OK) return fail("schema");
  // Prepared after the schema has run, since SQLite resolves table names while preparing and would
  // fail on a new, empty file.
  if (sqlite3_prepare_v2(db_, kInsertEvent, -1, &insertEvent_, nullptr) != SQLITE_OK) return fail("events table");
  if (sqlite3_prepare_v2(db_, kUpsertProperty, -1, &upsertProperty_, nullptr) != SQLITE_OK) {
    return fail("user_properties table");
  }
  return true;
}

void EventStore::CloseDb() {
  // Statements go before the connection, because sqlite3_close refuses to close while any are
  // left. Finalizing null does nothing, so this also works after a half-finished Open, and the
  // nulling makes a second call harmless.
  sqlite3_finalize(insertEvent_);
  sqlite3_finalize(upsertProperty_);
  insertEvent_ = upsertProperty_ = nullptr;
  if (db_) sqlite3_close(db_);
  db_ = nullptr;
}

bool EventStore::Step(sqlite3_stmt* statement, std::string_view what) {
  int rc = sqlite3_step(statement);
  // These statements return no rows, so a successful one finishes in a single step with
  // SQLITE_DONE.
  bool ok = rc == SQLITE_DONE;
  if (!ok) Log::Error("analytics: " + std::string(what) + " not recorded: " + sqlite3_errmsg(db_));
  // Reset after failures as well as successes, or the statement could not take new bindings for
  // the next call. Resetting keeps the old bindings, so they are cleared separately.
  sqlite3_reset(statement);
  sqlite3_clear_bindings(statement);
  return ok;
}

bool EventStore::LogEvent(std::string_view name, std::string_view parameterName, std::string_view parameterValue) {
  if (!db_) return false;
  std::string problem;
  // Checked in the order event name, parameter name, value, and only the first problem is
  // reported. An empty string from the check means the text is fine.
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
  // The clock is read only for events that passed the checks, and the time is stored in UTC text
  // whose usual four-digit years sort in time order.
  const std::string time = IsoTime(clock_());
  BindText(insertEvent_, 1, time);
  BindText(insertEvent_, 2, name);
  BindText(insertEvent_, 3, parameterName);
  BindText(insertEvent_, 4, parameterValue);
  return Step(insertEvent_, "event " + Quoted(name));
}

// Follows the same path as LogEvent: check, bind, step. A rejected value leaves the previously
// stored one in place, because the statement is not run.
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
  const std::string time = IsoTime(clock_());
  BindText(upsertProperty_, 1, name);
  BindText(upsertProperty_, 2, value);
  BindText(upsertProperty_, 3, time);
  return Step(upsertProperty_, "user property " + Quoted(name));
}

}  // namespace engine::analytics
