#pragma once

// The two passes over a buffer in the versions this processor can run, chosen once. Internal
// to the measurement core; the tests hold every version against a plain model.

#include <cstddef>
#include <cstdint>
#include <span>

#include "measurement/BufferAnalysis.h"

namespace Tavric::SampleKernels {

struct Kernel {
  const char* Name;
  // Copies `n` samples in native byte order and gives their extremes, both starting at 0.
  SampleRange (*CopyWithExtremes)(const std::byte* data, int16_t* samples, int32_t n);
  // Changes of side over `samples` (at least one) for a band from -high to high, high from 0
  // to 32767.
  int32_t (*CountSideChanges)(std::span<const int16_t> samples, int32_t high);
};

// The versions this processor runs, the fastest last.
[[nodiscard]] std::span<const Kernel> Supported();

[[nodiscard]] const Kernel& Fastest();

}  // namespace Tavric::SampleKernels
