#include "highres/NoiseGauge.h"

#include <algorithm>
#include <cmath>

namespace Tavric {

namespace {

constexpr size_t Stride = 8;
constexpr size_t MinDifferences = 16;
// The median of |N(0, 1)|, and the standard deviation of a second difference of unit white noise.
constexpr double MedianOfMagnitude = 0.6744897501960817;
const double SecondDifferenceGain = std::sqrt(6.0);

}  // namespace

NoiseGauge::NoiseGauge(size_t gateSamples) {
  Differences.reserve(gateSamples / Stride + 2);
}

void NoiseGauge::StartGate() {
  Differences.clear();
}

void NoiseGauge::Restart() {
  Known = 0;
}

void NoiseGauge::Process(std::span<const double> samples) {
  const size_t n = samples.size();
  // The sample at `i` with the two before it, from this call or kept from the last.
  const auto at = [&](size_t i, size_t back) {
    return i >= back ? samples[i - back] : back - i == 1 ? Last : BeforeLast;
  };
  size_t i = Stride - 1 - std::min(Phase, Stride - 1);
  for (; i < n; i += Stride) {
    if (Known + i >= 2 && Differences.size() < Differences.capacity())
      Differences.push_back(std::abs(samples[i] - 2 * at(i, 1) + at(i, 2)));
  }
  Phase = (Phase + n) % Stride;
  if (n >= 2) {
    BeforeLast = samples[n - 2];
    Last = samples[n - 1];
  } else if (n == 1) {
    BeforeLast = Last;
    Last = samples[0];
  }
  Known = std::min<size_t>(Known + n, 2);
}

std::optional<double> NoiseGauge::Estimate() {
  if (Differences.size() < MinDifferences) return std::nullopt;
  const auto middle = Differences.begin() + static_cast<std::ptrdiff_t>(Differences.size() / 2);
  std::nth_element(Differences.begin(), middle, Differences.end());
  return *middle / MedianOfMagnitude / SecondDifferenceGain;
}

}  // namespace Tavric
