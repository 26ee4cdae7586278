#include "measurement/BufferAnalysis.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>

namespace Tavric {

int32_t AnalysisSampleCount(const MeasurementState& state) {
  return std::clamp(state.BufferBytes / 2, 0, AnalysisCapacity);
}

SampleRange CopySamples(const std::byte* data, MeasurementState& state) {
  const int32_t n = AnalysisSampleCount(state);
  if (n == 0) return {};
  int16_t* samples = state.AnalysisSamples.data();
  if constexpr (std::endian::native == std::endian::little) {
    std::memcpy(samples, data, static_cast<size_t>(n) * 2);
  } else {
    for (int32_t i = 0; i < n; ++i) {
      const auto low = static_cast<uint16_t>(data[2 * i]);
      const auto high = static_cast<uint16_t>(data[2 * i + 1]);
      samples[i] = static_cast<int16_t>(static_cast<uint16_t>(low | (high << 8)));
    }
  }
  // Both extremes start at 0, so the maximum is never below 0 and the minimum never above.
  int16_t minSample = 0;
  int16_t maxSample = 0;
  for (int32_t i = 0; i < n; ++i) {
    minSample = std::min(minSample, samples[i]);
    maxSample = std::max(maxSample, samples[i]);
  }
  return {minSample, maxSample};
}

int32_t CountCrossings(std::span<const int16_t> samples, int32_t triggerLevel) {
  if (samples.empty()) return 0;
  const int32_t high = triggerLevel;
  const int32_t low = -triggerLevel;
  // State: +1 above the band, -1 below it, 0 inside (only before the first exit). The first
  // sample sets it and never counts; of its two tests the second decides.
  int32_t state = 0;
  if (samples[0] > high) state = 1;
  if (samples[0] < low) state = -1;
  int32_t count = 0;
  for (size_t i = 1; i < samples.size(); ++i) {
    const int32_t s = samples[i];
    const int32_t side = (s > high) ? 1 : (s < low) ? -1 : 0;
    count += (side != 0) & (side != state);
    state = side != 0 ? side : state;
  }
  return count;
}

void ComputeFrequency(int32_t crossingCount, MeasurementState& state) {
  // A prescaler below 1 can only come from a damaged settings file; it divides by 1.
  const int64_t prescaler = std::max(state.Prescaler, 1);
  const long double product = static_cast<long double>(crossingCount) * state.CalibrationFactor;
  const long double rounded = std::nearbyint(product);  // halves to even in the default rounding mode
  constexpr long double Limit = 0x1p63L;
  int64_t scaled = 0;
  if (std::isfinite(rounded) && rounded >= -Limit && rounded < Limit &&
      !__builtin_mul_overflow(prescaler, static_cast<int64_t>(rounded), &scaled)) {
    state.Frequency = static_cast<double>(static_cast<long double>(scaled) / 2);
  } else {
    // Beyond 64 bits (an absurd calibration factor): the nearest value, not a wrapped one.
    state.Frequency = static_cast<double>(prescaler * rounded / 2);
  }
  state.RawFrequency = static_cast<double>(prescaler * crossingCount) / 2;
}

}  // namespace Tavric
