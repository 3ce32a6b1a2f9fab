// Two tiers of errors. A check is a fault of the content or the caller the game survives: it
// logs (say which object: pass its DebugName or path in the message) and returns. An assert is a
// broken invariant of the engine itself: debug and sanitizer builds stop there so the fault is
// seen where it happened; release builds log it and take the fallback the call site names.
//
//   ENGINE_CHECK(rate > 0, "InvokeRepeating " + name + " on " + DebugName() + ": the rate must be above 0");
//   ENGINE_CHECK_V(go, nullptr, "Instantiate: no original");
//   ENGINE_ASSERT(slot < list.size(), "index slot out of range");           // void fallback: return
//   ENGINE_ASSERT_V(owner, nullptr, "detached object " + Path() + " has no owner list");
#pragma once

#include <string>
#include <string_view>

namespace engine::detail {

// Logs "<message>" as an error.
void CheckFailed(std::string_view message);
// Logs "Engine invariant broken at FILE:LINE: (COND) MESSAGE"; aborts unless NDEBUG.
void AssertFailed(const char* file, int line, const char* condition, std::string_view message);

}  // namespace engine::detail

#define ENGINE_CHECK(cond, message)               \
  do {                                            \
    if (!(cond)) [[unlikely]] {                   \
      ::engine::detail::CheckFailed(message);     \
      return;                                     \
    }                                             \
  } while (0)

#define ENGINE_CHECK_V(cond, retval, message)     \
  do {                                            \
    if (!(cond)) [[unlikely]] {                   \
      ::engine::detail::CheckFailed(message);     \
      return retval;                              \
    }                                             \
  } while (0)

#define ENGINE_ASSERT(cond, message)                                            \
  do {                                                                          \
    if (!(cond)) [[unlikely]] {                                                 \
      ::engine::detail::AssertFailed(__FILE__, __LINE__, #cond, message);       \
      return;                                                                   \
    }                                                                           \
  } while (0)

#define ENGINE_ASSERT_V(cond, retval, message)                                  \
  do {                                                                          \
    if (!(cond)) [[unlikely]] {                                                 \
      ::engine::detail::AssertFailed(__FILE__, __LINE__, #cond, message);       \
      return retval;                                                            \
    }                                                                           \
  } while (0)
