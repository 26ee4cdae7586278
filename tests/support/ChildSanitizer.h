#pragma once

// Under AddressSanitizer, a program that a test starts gets full stacks, so that what the sound
// libraries keep for the life of the process is told apart from ours by the suppressions.
// The including test defines TAVRIC_SOURCE_DIR.

#include <string>

namespace Tavric::Testing {

// Goes before the program on a shell command line; empty in other builds.
inline std::string ChildSanitizerSettings() {
#if defined(__SANITIZE_ADDRESS__)
  return "ASAN_OPTIONS=fast_unwind_on_malloc=0 LSAN_OPTIONS=suppressions='" TAVRIC_SOURCE_DIR
         "/tests/ui/lsan-third-party.supp':print_suppressions=0 ";
#else
  return "";
#endif
}

}  // namespace Tavric::Testing
