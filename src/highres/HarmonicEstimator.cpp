#include "highres/HarmonicEstimator.h"

#include <cmath>
#include <numbers>

namespace Tavric {

namespace {

// White noise through a sound card's anti-alias filter stays far below this.
constexpr double MaxResidualCorrelation = 0.1;

}  // namespace

Estimate HarmonicEstimator::Measure(GateView& gate) {
  const Estimate sine = Sine.Measure(gate);
  if (!sine.Valid) {
    Estimate none;
    none.Used = Method::Harmonic;
    return none;
  }
  return MeasureFrom(gate, sine.Frequency);
}

Estimate HarmonicEstimator::MeasureFrom(GateView& gate, double start) {
  Estimate estimate;
  estimate.Used = Method::Harmonic;
  const HarmonicFitResult fit = Harmonics.Fit(gate.Samples, start);
  if (!fit.Valid) return estimate;
  estimate.Valid = true;
  estimate.Frequency = fit.Frequency;
  estimate.FrequencySd = fit.FrequencySd;
  estimate.Phase = fit.CentrePhase;
  estimate.NoiseRms = fit.NoiseRms;
  estimate.SnrDb = 10 * std::log10(fit.Power / (fit.NoiseRms * fit.NoiseRms));
  estimate.EdgeStep = fit.SteepestStep;
  // White noise leaves residuals that do not follow each other; what the harmonics do not
  // describe (harmonics beyond those fitted, a second tone, a modulation, a sideband fitted in
  // place of the carrier) is a sound of its own, its share of the residuals about their
  // correlation. A phase error of that size, sqrt(excess / power) radians, moves the reading by
  // up to that over pi gate lengths.
  if (std::abs(fit.Correlation) > MaxResidualCorrelation) {
    estimate.Flags.Add(Warning::Interference);
    const double excess = std::abs(fit.Correlation) * fit.NoiseRms * fit.NoiseRms;
    const double bias =
        std::sqrt(excess / fit.Power) / (std::numbers::pi * static_cast<double>(gate.Samples.size()));
    estimate.FrequencySd = std::hypot(estimate.FrequencySd, bias);
  }
  return estimate;
}

std::unique_ptr<Estimator> MakeHarmonicEstimator(size_t samples) {
  return std::make_unique<HarmonicEstimator>(samples);
}

}  // namespace Tavric
