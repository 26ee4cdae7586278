#pragma once

// The per-buffer work without the drawing: count, compute, history, reading and input level. The main window
// and the command-line counter both run buffers through this.

#include <cstddef>
#include <cstdint>

#include "measurement/BufferAnalysis.h"
#include "measurement/LevelBands.h"
#include "measurement/MeasurementState.h"
#include "measurement/ReadingFormat.h"

namespace Tavric {

struct BufferResult {
  SampleRange Range;
  InputLevel Level;
  int32_t CrossingCount = 0;
  bool Averaged = false;
  Tavric::Reading Reading;
};

// `clockScale` is the sound card's true sample rate over its nominal one, as a reference tone
// measured on the same samples tells it: the frequencies are scaled by it before they enter the
// history, so the average, the reading and the recorder all see the card's clock taken out.
[[nodiscard]] BufferResult AnalyseBuffer(const std::byte* data, int32_t triggerLevel, MeasurementState& state,
                                         AveragingState& averaging, char decimalSeparator,
                                         double clockScale = 1);

// The steps after the count: frequency, history, reading and input level.
[[nodiscard]] BufferResult ResultOfCount(const SampleCount& count, MeasurementState& state,
                                         AveragingState& averaging, char decimalSeparator,
                                         double clockScale = 1);

}  // namespace Tavric
