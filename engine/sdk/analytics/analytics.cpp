// The analytics SDK's process-wide state: the store, the collection switch, pending checks.
#include "engine/sdk/analytics/analytics.h"

#include <memory>
#include <vector>


#include "engine/core/context.h"
#include "engine/core/log.h"
#include "engine/core/world.h"

namespace engine::analytics {
namespace {

// A null store means the SDK is not started. A store that failed to open stays here too, so that
// the two cases can be told apart.
struct State {
  std::unique_ptr<EventStore> store;
  bool collectionEnabled = true;
  std::vector<std::function<void(DependencyStatus)>> pendingChecks;
  bool warnedNotStarted = false;
};

// The world's (context.h): its store closes with the world.
State& S() { return Context<State>(); }

DependencyStatus CurrentStatus() {
  const State& s = S();
  if (!s.store) return DependencyStatus::UnavailableMissing;
  return s.store->IsOpen() ? DependencyStatus::Available : DependencyStatus::UnavailableOther;
}

// Once per start, so a game that never started analytics does not flood the log.
bool Ready(const char* call) {
  State& s = S();
  if (s.store) return true;
  if (!s.warnedNotStarted) {
    Log::Warning(std::string("analytics: ") + call + " before the SDK was started; ignored");
    s.warnedNotStarted = true;
  }
  return false;
}

}  // namespace

// The switch has no default, so compilers that check enum switches can point out a missing value.
// The last return covers numbers outside the enum.
const char* DependencyStatusName(DependencyStatus status) {
  switch (status) {
    case DependencyStatus::Available: return "Available";
    case DependencyStatus::UnavailableDisabled: return "UnavailableDisabled";
    case DependencyStatus::UnavailableInvalid: return "UnavailableInvalid";
    case DependencyStatus::UnavailableMissing: return "UnavailableMissing";
    case DependencyStatus::UnavailablePermission: return "UnavailablePermission";
    case DependencyStatus::UnavailableUpdateRequired: return "UnavailableUpdateRequired";
    case DependencyStatus::UnavailableUpdating: return "UnavailableUpdating";
    case DependencyStatus::UnavailableOther: return "UnavailableOther";
  }
  return "?";
}

void Analytics::Start(const std::filesystem::path& dbPath, Options options) {
  State& s = S();
  s.store.reset();  // close the old file before opening a new one (it may be the same file)
  s.store = std::make_unique<EventStore>(dbPath, std::move(options.clock));
  // Overwrites the switch, so a SetAnalyticsCollectionEnabled call made before Start does not
  // last. Pass the choice in the options instead. Pending checks are left alone and will report on
  // the new store.
  s.collectionEnabled = options.collectionEnabled;
  s.warnedNotStarted = false;
}

// Replacing the state destroys the store, which closes the database. It also re-arms the warning
// about calls made before a start.
void Analytics::Stop() { S() = State{}; }

bool Analytics::IsStarted() { return S().store != nullptr; }
// Does not look at the collection switch, so it can be true while events are being dropped.
bool Analytics::IsRecording() { return S().store && S().store->IsOpen(); }

void Analytics::Tick() {
  State& s = S();
  if (s.pendingChecks.empty()) return;
  // Checks requested from inside a callback wait for the next tick.
  auto checks = std::move(s.pendingChecks);
  s.pendingChecks.clear();
  // Read once for the whole batch: every callback gets the same status, even if an earlier one
  // stops the SDK.
  const DependencyStatus status = CurrentStatus();
  for (auto& callback : checks) {
    // Caught per callback, so one that throws does not keep the others from getting their answer.
    try {
      callback(status);
    } catch (const std::exception& e) {
      Log::Error(std::string("analytics: a dependency-check callback threw: ") + e.what());
    } catch (...) {
      Log::Error("analytics: a dependency-check callback threw");
    }
  }
}

void Analytics::CheckAndFixDependenciesAsync(std::function<void(DependencyStatus)> callback) {
  // Empty callbacks are dropped here, so Tick can call each entry without checking it.
  if (callback) S().pendingChecks.push_back(std::move(callback));
}

void Analytics::SetAnalyticsCollectionEnabled(bool enabled) { S().collectionEnabled = enabled; }
bool Analytics::IsCollectionEnabled() { return S().collectionEnabled; }

void Analytics::SetUserProperty(std::string_view name, std::string_view value) {
  // Readiness is tested first, so a missing start is still warned about when collection is off. It
  // also guarantees a store for the call below.
  if (!Ready("SetUserProperty") || !S().collectionEnabled) return;
  S().store->SetUserProperty(name, value);
}

void Analytics::LogEvent(std::string_view name, std::string_view parameterName, std::string_view parameterValue) {
  if (!Ready("LogEvent") || !S().collectionEnabled) return;
  // The store's result is not passed on. Rejected events and failed writes show up only in the
  // log.
  S().store->LogEvent(name, parameterName, parameterValue);
}

void AnalyticsSystem::OnCreated() { world().RunIn(*this, Phase::FrameStart); }
void AnalyticsSystem::Run(Phase, double) { Analytics::Tick(); }

}  // namespace engine::analytics
