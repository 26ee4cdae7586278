#include "highres/functions/EdgeStatistics.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "highres/BandLimitedCrossing.h"

namespace Tavric {

double EdgeTimeSd(const Edge& edge, double noiseRms) {
  return edge.Slope > 0 ? noiseRms / edge.Slope : 0;
}

void DifferenceMean::Add(const Edge& earlier, double earlierNoise, const Edge& later, double laterNoise) {
  const double d = later.Time - earlier.Time;
  if (N == 0) {
    First = d;
    Min = d;
  }
  Min = std::min(Min, d);
  Sum += d - First;
  Squares += (d - First) * (d - First);
  const double a = EdgeTimeSd(earlier, earlierNoise), b = EdgeTimeSd(later, laterNoise);
  PredictedVariance += a * a + b * b;
  if (earlier.Slope > 0) InverseEarlier += 1 / earlier.Slope;
  if (later.Slope > 0) InverseLater += 1 / later.Slope;
  ++N;
}

double DifferenceMean::Mean() const {
  return N > 0 ? First + Sum / static_cast<double>(N) : 0;
}

double DifferenceMean::Sd() const {
  if (N == 0) return 0;
  const auto n = static_cast<double>(N);
  const double predicted = PredictedVariance / (n * n);
  const double scatter = N > 1 ? std::max(0.0, Squares - Sum * Sum / n) / (n - 1) / n : 0;
  // Both edges' reconstruction may miss alike in every difference.
  const double reconstruction = std::numbers::sqrt2 * BandLimitedError;
  return std::sqrt(std::max(predicted, scatter) + reconstruction * reconstruction);
}

}  // namespace Tavric
