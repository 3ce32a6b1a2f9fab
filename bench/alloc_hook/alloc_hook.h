// Counts every heap allocation of the process: the C allocator's malloc, calloc and realloc
// (which operator new, Bullet's and Detour's allocators and the C libraries all come down to).
// Linked into a binary (the busway_alloc_hook object library), it replaces those entry points
// for the whole process; a sanitizer build keeps its own allocator and counts nothing.
#pragma once

namespace busway_alloc {

// Whether this build counts (false under AddressSanitizer, whose allocator stays in charge).
bool Counting();
// Allocations since the process started, all threads together.
long long Count();
// While on, every allocation of this thread writes "ALLOC" and its backtrace to stderr
// (addr2line -f -C -i -e BINARY turns the offsets into names).
void SetTrace(bool on);

}  // namespace busway_alloc
