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
  void CloseDb();
  bool Step(sqlite3_stmt* statement, std::string_view what);

  std::filesystem::path path_;
  Clock clock_;
  sqlite3* db_ = nullptr;
  sqlite3_stmt* insertEvent_ = nullptr;
  sqlite3_stmt* upsertProperty_ = nullptr;
};

}  // namespace engine::analytics
