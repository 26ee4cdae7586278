#include "measurement/BufferAnalysis.h"

#include <algorithm>
#include <bit>
#include <cmath>

#include "measurement/SampleKernels.h"

namespace Tavric {

int32_t AnalysisSampleCount(const MeasurementState& state) {
  return std::clamp(state.BufferBytes / 2, 0, AnalysisCapacity);
}

namespace {

SampleKernels::SampleBand BandAround(int32_t triggerLevel) {
  // No sample lies beyond a level of 32768 or more. A negative level would make the two sides
  // overlap; it counts as an empty band.
  if (triggerLevel > 32767) return {-32768, 32767};
  const auto level = static_cast<int16_t>(std::max(triggerLevel, 0));
  return {static_cast<int16_t>(-level), level};
}

}  // namespace

// Capture buffers and files hold little-endian samples, which the kernels read in place.
static_assert(std::endian::native == std::endian::little);

SampleCount CountSamples(const std::byte* data, int32_t triggerLevel, const MeasurementState& state) {
  const auto n = static_cast<size_t>(AnalysisSampleCount(state));
  return SampleKernels::Fastest().Count(data, n, BandAround(triggerLevel));
}

int32_t CountCrossings(std::span<const int16_t> samples, int32_t triggerLevel) {
  return SampleKernels::Fastest()
      .Count(reinterpret_cast<const std::byte*>(samples.data()), samples.size(), BandAround(triggerLevel))
      .CrossingCount;
}

void ComputeFrequency(int32_t crossingCount, MeasurementState& state) {
  // A prescaler below 1 can only come from a damaged settings file; it is taken as 1.
  const int64_t prescaler = std::max(state.Counting.Prescaler, 1);
  const long double product = static_cast<long double>(crossingCount) * state.Counting.CalibrationFactor;
  // Halves to even in the default rounding mode. rint is nearbyint in one instruction; the
  // inexact flag it may raise is read by no one.
  const long double rounded = std::rint(product);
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
