#pragma once

// A property every input must keep; a broken one ends the run as a crash, with its words.

#include <cstdio>
#include <cstdlib>

namespace Tavric::Fuzz {

inline void Require(bool holds, const char* what) {
  if (holds) return;
  std::fprintf(stderr, "broken: %s\n", what);
  std::abort();
}

}  // namespace Tavric::Fuzz
