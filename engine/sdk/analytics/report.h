// A readable summary of the analytics store, for `busway --analytics-report`.
#pragma once

#include <filesystem>
#include <ostream>

namespace engine::analytics {

// Event counts by name (most frequent first, then by name), the last `lastN` events oldest
// first, and the user properties. Opens the store read-only. False (with a line saying why
// on `out`) when the store is missing or unreadable.
bool WriteReport(const std::filesystem::path& dbPath, std::ostream& out, int lastN = 20);

}  // namespace engine::analytics
