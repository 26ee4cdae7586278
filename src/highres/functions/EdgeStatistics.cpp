#include "highres/functions/EdgeStatistics.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <utility>

#include "highres/BandLimitedCrossing.h"
#include "highres/functions/TopBand.h"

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
  for (const auto& [edge, noise] : {std::pair{&earlier, earlierNoise}, std::pair{&later, laterNoise}}) {
    if (!(edge->Slope > 0)) continue;
    const double slopeSquared = edge->Slope * edge->Slope;
    TopBand += edge->TopBand / slopeSquared;
    TopBandNoise += TopBandNoiseGain() * noise * noise / slopeSquared;
  }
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
  const double reconstruction = std::numbers::sqrt2 * ReconstructionSd();
  return std::sqrt(std::max(predicted, scatter) + reconstruction * reconstruction);
}

double DifferenceMean::TypicalSd() const {
  return N > 0 ? std::sqrt(PredictedVariance / static_cast<double>(N)) : 0;
}

double DifferenceMean::ReconstructionSd() const {
  // The top band's power beyond the noise's share, where that stands out of the noise estimate's
  // own error (its square may be some tenths off) and of the scatter of a mean of squares (each
  // edge's about the share).
  const auto edges = static_cast<double>(2 * N);
  if (N == 0) return BandLimitedError;
  const double excess = (TopBand - TopBandNoise) / edges, noise = TopBandNoise / edges;
  if (!(excess > noise * (0.5 + 3 / std::sqrt(edges)))) return BandLimitedError;
  // On edges from a Gaussian of 0.7 samples to one of 1.5 (and tanh edges alike) the
  // reconstruction misses up to twice the top band's rms over the slope; beyond a two-hundredth
  // of a sample that rms says the edge is too sharp to be placed within its sample at all.
  constexpr double Gain = 3, Sharp = 0.005;
  const double rms = std::sqrt(excess);
  return rms > Sharp ? 1 / std::sqrt(12.0) : std::max(BandLimitedError, Gain * rms);
}

}  // namespace Tavric
