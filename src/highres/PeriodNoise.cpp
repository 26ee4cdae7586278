#include "highres/PeriodNoise.h"

#include <algorithm>
#include <cmath>

namespace Tavric {

namespace {

constexpr size_t Stride = 8;           // every eighth sample is plenty for a median
constexpr double LagTolerance = 0.01;  // samples
constexpr size_t MinDifferences = 16;
// The median of |N(0, 1)|; a difference of two samples has sqrt(2) times their noise.
constexpr double MedianOfMagnitude = 0.6744897501960817;

}  // namespace

PeriodNoise::PeriodNoise(size_t samples) {
  Differences.reserve(samples / Stride + 1);
}

std::optional<double> PeriodNoise::Estimate(std::span<const double> samples, double period) {
  const double n = static_cast<double>(samples.size());
  if (!(period > 0) || 2 * period > n / 2) return std::nullopt;
  // The fewest periods, up to half the record, that come closest to whole samples: few, so that
  // a drifting frequency moves the waveform little in between.
  double bestMiss = 1;
  double lag = 0;
  for (double periods = 1; periods * period <= n / 2; ++periods) {
    const double span = periods * period;
    const double miss = std::abs(span - std::round(span));
    if (miss < bestMiss) {
      bestMiss = miss;
      lag = std::round(span);
    }
    if (miss <= LagTolerance) break;
  }
  const auto shift = static_cast<size_t>(lag);
  if (shift == 0) return std::nullopt;
  Differences.clear();
  for (size_t i = 0; i + shift < samples.size() && Differences.size() < Differences.capacity(); i += Stride)
    Differences.push_back(std::abs(samples[i] - samples[i + shift]));
  if (Differences.size() < MinDifferences) return std::nullopt;
  const auto middle = Differences.begin() + static_cast<std::ptrdiff_t>(Differences.size() / 2);
  std::nth_element(Differences.begin(), middle, Differences.end());
  return *middle / MedianOfMagnitude / std::sqrt(2.0);
}

}  // namespace Tavric
