// The analytics SDK: one per world (its store lives in the world's context and closes with it),
// recording events and user properties into the event store.
#pragma once

#include <filesystem>
#include <functional>
#include <string_view>

#include "engine/core/system.h"
#include "engine/sdk/analytics/event_store.h"

namespace engine::analytics {

enum class DependencyStatus {
  Available,
  UnavailableDisabled,
  UnavailableInvalid,
  UnavailableMissing,  // the SDK was never started
  UnavailablePermission,
  UnavailableUpdateRequired,
  UnavailableUpdating,
  UnavailableOther,    // the event store could not be opened
};
const char* DependencyStatusName(DependencyStatus status);

// Main thread only. Results of asynchronous calls are delivered from Tick.
class Analytics {
 public:
  struct Options {
    bool collectionEnabled = true;  // as platform SDKs do, collection is on until switched off
    EventStore::Clock clock;        // the system clock when empty
  };

  // Opens (or creates) the store, e.g. <data folder>/"analytics.db". Replaces a running store.
  static void Start(const std::filesystem::path& dbPath, Options options);
  static void Start(const std::filesystem::path& dbPath) { Start(dbPath, Options{}); }
  // Closes the store and forgets pending callbacks and the collection switch.
  static void Stop();
  static bool IsStarted();
  static bool IsRecording();  // started, and the store is open

  // The frame loop calls this once per frame: it resolves pending dependency checks.
  static void Tick();

  // The callback runs once, from the next Tick, with the status at that moment.
  static void CheckAndFixDependenciesAsync(std::function<void(DependencyStatus)> callback);

  // While off, events and user properties are dropped without a word.
  static void SetAnalyticsCollectionEnabled(bool enabled);
  static bool IsCollectionEnabled();

  static void SetUserProperty(std::string_view name, std::string_view value);
  static void LogEvent(std::string_view name, std::string_view parameterName, std::string_view parameterValue);
};

// Resolves pending dependency checks at the start of each frame.
class AnalyticsSystem final : public System {
 public:
  std::string_view Name() const override { return "Analytics"; }
  void OnCreated() override;
  void Run(Phase phase, double dt) override;
};

}  // namespace engine::analytics
