#pragma once

#include <cstdlib>

// Read by ThreadSanitizer before main; unused in other builds. Included once, by the test main.
extern "C" const char* __tsan_default_options() {
  return "suppressions=" TAVRIC_TSAN_SUPPRESSIONS;
}

// The programs a test starts (the window, tavric-count) are built with the sanitizer too and
// need the same suppressions; they inherit them through the environment.
inline void PassThreadSanitizerOptionsOn() {
#if defined(__SANITIZE_THREAD__)
  setenv("TSAN_OPTIONS", "suppressions=" TAVRIC_TSAN_SUPPRESSIONS, 0);
#endif
}
