#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

#include "measurement/MeasurementState.h"

namespace Tavric {

struct SampleRange {
  int32_t MinSample = 0;  // never above 0
  int32_t MaxSample = 0;  // never below 0
};

// BufferBytes / 2, held within one second of samples.
[[nodiscard]] int32_t AnalysisSampleCount(const MeasurementState& state);

struct SampleCount {
  SampleRange Range;
  int32_t CrossingCount = 0;
};

// The extremes of the BufferBytes / 2 little-endian 16-bit samples at `data`, and their exits
// from the band around plus and minus triggerLevel, read in place in one pass.
[[nodiscard]] SampleCount CountSamples(const std::byte* data, int32_t triggerLevel,
                                       const MeasurementState& state);

// Band exits in `samples` around plus and minus triggerLevel.
[[nodiscard]] int32_t CountCrossings(std::span<const int16_t> samples, int32_t triggerLevel);

// Sets Frequency and RawFrequency from the count, CalibrationFactor and Prescaler.
void ComputeFrequency(int32_t crossingCount, MeasurementState& state);

}  // namespace Tavric
