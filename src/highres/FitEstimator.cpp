#include "highres/FitEstimator.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace Tavric {

namespace {

// Power near harmonics 2 to 10 below this share of the fundamental's (-30 dB) is a sine; a
// triangle has 1.2 %, a square 11 %.
constexpr double SineHarmonicRatio = 1e-3;

}  // namespace

FitEstimator::FitEstimator(size_t samples, bool sinesOnly) : Fitter(samples), SinesOnly(sinesOnly) {}

Estimate FitEstimator::Measure(GateView& gate) {
  Estimate estimate;
  // Noise and harmonics together below -30 dB: a sine for sure, its frequency found from the
  // last gate's without a spectrum. Anything else (a new tone, noise, another waveform) is
  // looked for in the spectrum.
  const auto sineForSure = [](const SineFitResult& fit) {
    return fit.Valid && fit.NoiseRms * fit.NoiseRms < SineHarmonicRatio * fit.Amplitude * fit.Amplitude / 2;
  };
  SineFitResult fit;
  if (LastFitFrequency > 0) fit = Fitter.Fit(gate.Samples, LastFitFrequency);
  if (!sineForSure(fit)) fit = Fitter.Fit(gate.Samples);
  const bool sineLike = sineForSure(fit) || (fit.Valid && fit.HarmonicRatio < SineHarmonicRatio);
  LastFitFrequency = sineLike ? fit.Frequency : 0;
  estimate.Valid = fit.Valid && (sineLike || !SinesOnly);
  estimate.Frequency = fit.Frequency;
  estimate.FrequencySd = fit.FrequencySd;
  estimate.Phase = fit.CentrePhase;
  estimate.NoiseRms = fit.NoiseRms;
  estimate.SnrDb = 10 * std::log10(fit.Amplitude * fit.Amplitude / 2 / (fit.NoiseRms * fit.NoiseRms));
  estimate.Used = Method::Fit;
  estimate.Sine = sineLike;
  // The sine's step from one sample to the next where it crosses the band's centre; an offset
  // moves that crossing towards a flatter part.
  estimate.EdgeStep = 2 * std::numbers::pi * fit.Frequency *
                      std::sqrt(std::max(fit.Amplitude * fit.Amplitude - fit.Offset * fit.Offset, 0.0));
  return estimate;
}

std::unique_ptr<Estimator> MakeFitEstimator(size_t samples) {
  return std::make_unique<FitEstimator>(samples, false);
}

}  // namespace Tavric
