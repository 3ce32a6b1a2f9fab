// The counting allocator: glibc's own malloc underneath (__libc_malloc and friends), so
// operator new, new[] and the libraries' C allocations all pass through here exactly once.
#include "bench/alloc_hook/alloc_hook.h"

#include <atomic>
#include <cstddef>

#if defined(__SANITIZE_ADDRESS__)
#define BUSWAY_ALLOC_HOOK 0
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define BUSWAY_ALLOC_HOOK 0
#endif
#endif
#ifndef BUSWAY_ALLOC_HOOK
#define BUSWAY_ALLOC_HOOK 1
#endif

#if BUSWAY_ALLOC_HOOK
#include <execinfo.h>
#include <unistd.h>

extern "C" {
void* __libc_malloc(size_t);
void* __libc_calloc(size_t, size_t);
void* __libc_realloc(void*, size_t);
}
#endif

namespace busway_alloc {
namespace {
std::atomic<long long> gCount{0};
thread_local bool tTrace = false;
thread_local bool tInTrace = false;  // backtrace() may allocate the first time it runs

#if BUSWAY_ALLOC_HOOK
void Counted() {
  gCount.fetch_add(1, std::memory_order_relaxed);
  if (!tTrace || tInTrace) return;
  tInTrace = true;
  void* frames[24];
  const int n = backtrace(frames, 24);
  (void)!write(2, "ALLOC\n", 6);
  backtrace_symbols_fd(frames, n, 2);
  tInTrace = false;
}
#endif
}  // namespace

bool Counting() { return BUSWAY_ALLOC_HOOK != 0; }
long long Count() { return gCount.load(std::memory_order_relaxed); }
void SetTrace(bool on) { tTrace = on; }

}  // namespace busway_alloc

#if BUSWAY_ALLOC_HOOK
extern "C" {
void* malloc(size_t n) {
  busway_alloc::Counted();
  return __libc_malloc(n);
}
void* calloc(size_t count, size_t n) {
  busway_alloc::Counted();
  return __libc_calloc(count, n);
}
void* realloc(void* p, size_t n) {
  busway_alloc::Counted();
  return __libc_realloc(p, n);
}
}
#endif
