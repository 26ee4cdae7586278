#include "highres/FitEstimator.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "highres/SineNoise.h"

namespace Tavric {

namespace {

// Power near harmonics 2 to 10 below this share of the fundamental's (-30 dB) is a sine; a
// triangle has 1.2 %, a square 11 %.
constexpr double SineHarmonicRatio = 1e-3;

}  // namespace

FitEstimator::FitEstimator(size_t samples) : Fitter(samples), ThirdFitter(samples / 3) {}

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
  estimate.Valid = fit.Valid;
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
  if (estimate.Valid) {
    // Residuals far above the noise measured sample by sample, and within 10 dB of the tone:
    // the sine is not what the gate holds (a sideband of a modulation, a waveform of its own).
    // A drift leaves far less.
    const double local = SineNoiseRms(gate.Samples, fit.Frequency);
    const double residual = fit.NoiseRms * fit.NoiseRms;
    if (residual > 2 * local * local && residual > 0.1 * fit.Amplitude * fit.Amplitude / 2)
      estimate.Flags.Add(Warning::Interference);
    CheckThirds(gate.Samples, estimate);
  }
  return estimate;
}

// One sine holds through the gate when its thirds read frequencies on a straight line (a drift
// bends nothing); a second tone, a modulation or a step bends it. What the bend holds beyond
// the thirds' noise is taken as a bias of a quarter its size.
void FitEstimator::CheckThirds(std::span<const double> samples, Estimate& estimate) {
  const size_t third = ThirdFitter.Length();
  if (third < 64) return;
  SineFitResult parts[3];
  for (size_t k = 0; k < 3; ++k) {
    parts[k] = ThirdFitter.Fit(samples.subspan(k * third, third), estimate.Frequency);
    if (!parts[k].Valid) return;
  }
  const double bend = parts[0].Frequency - 2 * parts[1].Frequency + parts[2].Frequency;
  const double expected = parts[0].FrequencySd * parts[0].FrequencySd +
                          4 * parts[1].FrequencySd * parts[1].FrequencySd +
                          parts[2].FrequencySd * parts[2].FrequencySd;
  if (!(bend * bend > 16 * expected)) return;
  estimate.Flags.Add(Warning::Interference);
  estimate.FrequencySd =
      std::sqrt(estimate.FrequencySd * estimate.FrequencySd + (bend * bend - expected) / 16);
}

std::unique_ptr<Estimator> MakeFitEstimator(size_t samples) {
  return std::make_unique<FitEstimator>(samples);
}

}  // namespace Tavric
