// Durable file writes off the frame: finished bytes handed to a worker thread that does the
// atomic replace (WriteFileAtomic), so a frame that saves never waits for the disk.
#pragma once

#include <filesystem>
#include <functional>
#include <string>
#include <string_view>

namespace engine {

// One process-wide worker. Writes land in the order they were queued; a newer write of a file
// still waiting replaces the older one (the older never lands, both hear the newer's result).
// Results are reported on the thread that calls Poll or Flush (the game's), never on the worker:
// the log and the game's state are not the worker's to touch.
class BackgroundWriter {
 public:
  // Called with the write's outcome once it finished (`error` says why when !ok).
  using Done = std::function<void(bool ok, const std::string& error)>;

  // Queues `bytes` to replace `target`. Without `done` a failure is logged as "Cannot write ...".
  static void Write(std::filesystem::path target, std::string bytes, Done done = {});
  // Waits until every queued write landed (or failed), then reports them. Call before reading a
  // written file back, before removing one and before the process ends.
  static void Flush();
  // Reports the writes finished since the last call. Costs one atomic load when there are none.
  static void Poll();
  // Nothing queued or being written, and nothing left to report.
  static bool Idle();
};

// The synchronous replace for callers that need the result now, in order with the queued
// writes: those land first, so an older queued write never replaces this one afterwards.
bool WriteFileAtomicInOrder(const std::filesystem::path& target, std::string_view bytes, std::string* error = nullptr);

}  // namespace engine
