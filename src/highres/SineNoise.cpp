#include "highres/SineNoise.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace Tavric {

double SineNoiseRms(std::span<const double> samples, double frequency) {
  if (samples.size() < 3) return 0;
  const double twoCos = 2 * std::cos(2 * std::numbers::pi * frequency);
  double sum = 0, squares = 0;
  for (size_t i = 1; i + 1 < samples.size(); ++i) {
    const double left = samples[i - 1] + samples[i + 1] - twoCos * samples[i];
    sum += left;
    squares += left * left;
  }
  const auto n = static_cast<double>(samples.size() - 2);
  const double mean = sum / n;
  // Each value holds the noise of three samples, weighted 1, 1 and 2 cos(2 pi f).
  return std::sqrt(std::max(squares / n - mean * mean, 0.0) / (2 + twoCos * twoCos));
}

}  // namespace Tavric
