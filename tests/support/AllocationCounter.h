#pragma once

// Counts the heap allocations of the calling thread, Qt's included, by replacing malloc, calloc
// and realloc for the whole test program: link tavric_test_allocation_counter into a program of
// its own. Under a sanitizer, which owns malloc itself, nothing is counted.

#include <cstddef>

namespace Tavric::AllocationCounter {

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
inline constexpr bool Works = false;
#else
inline constexpr bool Works = true;
#endif

// Starts counting this thread's allocations from zero.
void Start();
// Stops counting and answers how many there were since Start.
std::size_t Stop();

}  // namespace Tavric::AllocationCounter
