#pragma once

// The pass over a buffer in the versions this processor can run, chosen once. Internal to the
// measurement core; the tests hold every version against a plain model.

#include <cstddef>
#include <cstdint>
#include <span>

#include "measurement/BufferAnalysis.h"

namespace Tavric::SampleKernels {

// A sample leaves the band when it is below Below or above Above.
struct SampleBand {
  int16_t Below = 0;
  int16_t Above = 0;
};

struct Kernel {
  const char* Name;
  // The extremes (both starting at 0) of `n` samples in native byte order at `data`, and the
  // changes of side over them.
  SampleCount (*Count)(const std::byte* data, size_t n, SampleBand band);
};

// The versions this processor runs, the fastest last.
[[nodiscard]] std::span<const Kernel> Supported();

[[nodiscard]] const Kernel& Fastest();

}  // namespace Tavric::SampleKernels
