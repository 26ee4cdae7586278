/*
 * Counts heap allocations per thread: the malloc, calloc and realloc defined here bump a
 * thread-local count between Start and Stop, then forward to glibc's own functions. Under an
 * address or thread sanitizer these definitions are compiled out, so Stop answers zero.
 */
#include "support/AllocationCounter.h"

#include <cstdlib>

namespace {
// Thread-local, so allocations made by other threads stay out of the count.
thread_local bool Counting = false;
thread_local std::size_t Allocations = 0;
}  // namespace

namespace Tavric::AllocationCounter {

void Start() {
  Allocations = 0;
  Counting = true;
}

std::size_t Stop() {
  Counting = false;
  return Allocations;
}

}  // namespace Tavric::AllocationCounter

#if !defined(__SANITIZE_ADDRESS__) && !defined(__SANITIZE_THREAD__)
extern "C" void* __libc_malloc(std::size_t size);
extern "C" void* __libc_calloc(std::size_t count, std::size_t size);
extern "C" void* __libc_realloc(void* pointer, std::size_t size);

extern "C" void* malloc(std::size_t size) {
  if (Counting) ++Allocations;
  return __libc_malloc(size);
}
extern "C" void* calloc(std::size_t count, std::size_t size) {
  if (Counting) ++Allocations;
  return __libc_calloc(count, size);
}
extern "C" void* realloc(void* pointer, std::size_t size) {
  if (Counting) ++Allocations;
  return __libc_realloc(pointer, size);
}
#endif
