// The analytics event store: events and user properties recorded in an SQLite file.
#pragma once

#include <chrono>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>

struct sqlite3;
struct sqlite3_stmt;

namespace engine::analytics {

// UTC, millisecond precision: "2024-05-01T12:34:56.789Z".
std::string IsoTime(std::chrono::system_clock::time_point time);

// Tables: events(id, time, name, parameter, value) and user_properties(name, value, updated),
// the latter holding each property's latest value. A store that cannot be opened logs why and
// then records nothing. Names and values breaking the limits are logged and dropped.
//
// The file may come from anywhere (an unpacked shared data folder), so it is opened
// defensively: never through a link (a link, or anything but a file, where the store or its
// journal should be is moved aside), SQLITE_DBCONFIG_DEFENSIVE on, trusted_schema off, and a
// schema holding anything of its own (a trigger, a view, another table or index) is moved aside
// as damage and a fresh store made. Every statement's work is bounded by a progress handler.
// A store removed while the game runs (its folder deleted) is made again, and said once.
class EventStore {
 public:
  using Clock = std::function<std::chrono::system_clock::time_point()>;

  explicit EventStore(std::filesystem::path dbPath, Clock clock = {});
  ~EventStore();
  EventStore(const EventStore&) = delete;
  EventStore& operator=(const EventStore&) = delete;

  bool IsOpen() const { return db_ != nullptr; }
  const std::filesystem::path& Path() const { return path_; }

  // True when the row was written.
  bool LogEvent(std::string_view name, std::string_view parameterName, std::string_view parameterValue);
  bool SetUserProperty(std::string_view name, std::string_view value);

 private:
  bool Open();
  bool OpenOnce(bool& foreign);
  void CloseDb();
  void MoveAside(const std::string& why);
  bool StillThere();
  bool Exec(const char* sql);
  bool Step(sqlite3_stmt* statement, std::string_view what);
  static int Progress(void* self);

  std::filesystem::path path_;
  Clock clock_;
  sqlite3* db_ = nullptr;
  sqlite3_stmt* insertEvent_ = nullptr;
  sqlite3_stmt* upsertProperty_ = nullptr;
  int ticks_ = 0;             // progress-handler calls of the statement running now
  unsigned long long inode_ = 0;  // of the file opened, to notice it removed or replaced
  bool saidRemoved_ = false;
};

// The budget of one statement, in progress-handler calls of kProgressOps virtual-machine steps
// each: far beyond what an insert needs, far short of a hang.
inline constexpr int kProgressOps = 1000;
inline constexpr int kMaxProgressTicks = 20000;

}  // namespace engine::analytics
