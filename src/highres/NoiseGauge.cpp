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
  for (const double v : samples) {
    if (Known == 2 && ++Phase >= Stride && Differences.size() < Differences.capacity()) {
      Phase = 0;
      Differences.push_back(std::abs(v - 2 * Last + BeforeLast));
    }
    BeforeLast = Last;
    Last = v;
    Known = std::min<size_t>(Known + 1, 2);
  }
}

std::optional<double> NoiseGauge::Estimate() {
  if (Differences.size() < MinDifferences) return std::nullopt;
  const auto middle = Differences.begin() + static_cast<std::ptrdiff_t>(Differences.size() / 2);
  std::nth_element(Differences.begin(), middle, Differences.end());
  return *middle / MedianOfMagnitude / SecondDifferenceGain;
}

}  // namespace Tavric
