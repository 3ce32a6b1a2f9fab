// The two tiers of errors: a check logs, an assert stops debug builds and logs in release ones.
#include "engine/core/check.h"

#include <cstdlib>

#include "engine/core/log.h"

namespace engine::detail {

void CheckFailed(std::string_view message) { Log::Error(message); }

void AssertFailed(const char* file, int line, const char* condition, std::string_view message) {
  std::string where = file;
  if (const auto slash = where.rfind("engine/"); slash != std::string::npos) where = where.substr(slash);
  Log::Error("Engine invariant broken at " + where + ":" + std::to_string(line) + ": (" + condition + ") " +
             std::string(message));
#ifndef NDEBUG
  std::abort();
#endif
}

}  // namespace engine::detail
