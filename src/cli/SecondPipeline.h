#pragma once

// The seconds of a file read and counted on several threads, and handed on in order.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <span>

#include "cli/SoundSeconds.h"
#include "measurement/BufferAnalysis.h"
#include "measurement/MeasurementState.h"

namespace Tavric {

struct SecondsCounted {
  int64_t Seconds = 0;  // whole seconds handed on
  size_t LeftOver = 0;  // frames of a last, partial second
};

// Takes each whole second's count and samples, in order, on the thread that called CountSeconds.
using CountedSecond = std::function<void(const SampleCount& count, std::span<const int16_t> samples)>;

// Reads the seconds of `source` and counts them with `triggerLevel` on `jobs` threads (the calling
// thread and jobs - 1 of its own), and hands each whole second to `take` in order, with its
// samples when `keepSamples` (else perhaps none: a thread's one buffer for a second then stays in
// its cache). Each second is counted by itself, so the counts do not depend on `jobs`. Nothing is
// allocated per second.
[[nodiscard]] SecondsCounted CountSeconds(SoundSeconds& source, int32_t jobs, int32_t triggerLevel,
                                          const MeasurementState& state, bool keepSamples,
                                          const CountedSecond& take);

}  // namespace Tavric
