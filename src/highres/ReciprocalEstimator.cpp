#include "highres/ReciprocalEstimator.h"

#include <algorithm>
#include <cmath>

namespace Tavric {

Estimate ReciprocalEstimator::Measure(GateView& gate) {
  Estimate estimate;
  const double centre = (static_cast<double>(gate.Samples.size()) - 1) / 2;
  gate.Tracker.Refine(gate.Samples);
  const ReciprocalResult result = gate.Tracker.Regress(centre);
  estimate.Used = Method::Reciprocal;
  estimate.Valid = result.Valid;
  if (!result.Valid) return estimate;
  if (result.Irregular) estimate.Flags.Add(Warning::Ringing);
  if (result.Inconsistent) estimate.Flags.Add(Warning::Interference);
  estimate.Frequency = 1 / result.Period;
  estimate.FrequencySd = result.PeriodSd / (result.Period * result.Period);
  estimate.Phase = result.CentrePhase;
  // Timing jitter times the edge's steepness is the noise at the crossings (the band-limited
  // reconstruction between samples keeps one sample's noise variance), unless the
  // edges are so steep that the sampling sets their times; the signal against itself a whole
  // number of periods later sees the noise of such waveforms. Each estimate can only
  // overstate it.
  const double atCrossings = result.Jitter * result.EdgeSlope;
  const auto periodic = gate.Noise.Estimate(gate.Samples, result.Period);
  estimate.NoiseRms = periodic ? std::min(atCrossings, *periodic) : atCrossings;
  estimate.EdgeStep = result.EdgeSlope;
  const double power = gate.SumSquares / static_cast<double>(gate.Samples.size());
  const double noise = estimate.NoiseRms * estimate.NoiseRms;
  estimate.SnrDb = 10 * std::log10(std::max(power - noise, 0.0) / noise);
  return estimate;
}

std::unique_ptr<Estimator> MakeReciprocalEstimator(size_t) {
  return std::make_unique<ReciprocalEstimator>();
}

}  // namespace Tavric
