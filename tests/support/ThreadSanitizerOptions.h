#pragma once

// Read by ThreadSanitizer before main; unused in other builds. Included once, by the test main.
extern "C" const char* __tsan_default_options() {
  return "suppressions=" TAVRIC_TSAN_SUPPRESSIONS;
}
