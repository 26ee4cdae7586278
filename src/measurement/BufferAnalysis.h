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

// BufferBytes / 2, held within what AnalysisSamples can take.
[[nodiscard]] int32_t AnalysisSampleCount(const MeasurementState& state);

// Copies BufferBytes / 2 little-endian 16-bit samples from `data` into AnalysisSamples.
SampleRange CopySamples(const std::byte* data, const MeasurementState& state, AnalysisScratch& scratch);

// Band exits in `samples` (BufferBytes / 2 of them) around plus and minus triggerLevel.
[[nodiscard]] int32_t CountCrossings(std::span<const int16_t> samples, int32_t triggerLevel);

// Sets Frequency and RawFrequency from the count, CalibrationFactor and Prescaler.
void ComputeFrequency(int32_t crossingCount, MeasurementState& state);

}  // namespace Tavric
