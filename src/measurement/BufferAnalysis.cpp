#include "measurement/BufferAnalysis.h"

#include <algorithm>
#include <bit>
#include <cmath>

#include "measurement/SampleKernels.h"

namespace Tavric {

int32_t AnalysisSampleCount(const MeasurementState& state) {
  return std::clamp(state.BufferBytes / 2, 0, AnalysisCapacity);
}

SampleRange CopySamples(const std::byte* data, const MeasurementState& state, AnalysisScratch& scratch) {
  const int32_t n = AnalysisSampleCount(state);
  if (n == 0) return {};
  int16_t* samples = scratch.AnalysisSamples.data();
  if constexpr (std::endian::native == std::endian::little) {
    return SampleKernels::Fastest().CopyWithExtremes(data, samples, n);
  } else {
    SampleRange range;
    for (int32_t i = 0; i < n; ++i) {
      const auto low = static_cast<uint16_t>(data[2 * i]);
      const auto high = static_cast<uint16_t>(data[2 * i + 1]);
      samples[i] = static_cast<int16_t>(static_cast<uint16_t>(low | (high << 8)));
      range.MinSample = std::min<int32_t>(range.MinSample, samples[i]);
      range.MaxSample = std::max<int32_t>(range.MaxSample, samples[i]);
    }
    return range;
  }
}

int32_t CountCrossings(std::span<const int16_t> samples, int32_t triggerLevel) {
  // No sample lies beyond a level of 32768 or more. A negative level would make the two sides
  // overlap; it counts as an empty band.
  if (samples.empty() || triggerLevel > 32767) return 0;
  return SampleKernels::Fastest().CountSideChanges(samples, std::max(triggerLevel, 0));
}

void ComputeFrequency(int32_t crossingCount, MeasurementState& state) {
  // A prescaler below 1 can only come from a damaged settings file; it is taken as 1.
  const int64_t prescaler = std::max(state.Counting.Prescaler, 1);
  const long double product = static_cast<long double>(crossingCount) * state.Counting.CalibrationFactor;
  const long double rounded = std::nearbyint(product);  // halves to even in the default rounding mode
  constexpr long double Limit = 0x1p63L;
  int64_t scaled = 0;
  if (std::isfinite(rounded) && rounded >= -Limit && rounded < Limit &&
      !__builtin_mul_overflow(prescaler, static_cast<int64_t>(rounded), &scaled)) {
    state.Latest.Frequency = static_cast<double>(static_cast<long double>(scaled) / 2);
  } else {
    // Beyond 64 bits (an absurd calibration factor): the nearest value, not a wrapped one.
    state.Latest.Frequency = static_cast<double>(prescaler * rounded / 2);
  }
  state.Latest.RawFrequency = static_cast<double>(prescaler * crossingCount) / 2;
}

}  // namespace Tavric
