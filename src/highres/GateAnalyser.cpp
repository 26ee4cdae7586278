#include "highres/GateAnalyser.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <numbers>

#include "highres/SineNoise.h"
#include "highres/TargetClones.h"

namespace Tavric {

namespace {

// Power near harmonics 2 to 10 below this share of the fundamental's (-30 dB) is a sine; a
// triangle has 1.2 %, a square 11 %.
constexpr double SineHarmonicRatio = 1e-3;
// Below this the fit's peak may be noise.
constexpr double WeakSnrDb = 10;

double Decibels(double ratio) {
  return 10 * std::log10(ratio);
}

}  // namespace

GateAnalyser::GateAnalyser(const GateSettings& settings)
    : Settings(settings),
      Samples(std::max<int64_t>(16, std::llround(settings.GateSeconds * settings.SampleRate))),
      Tracker(settings.TriggerLevel, static_cast<size_t>(Samples)),
      Noise(static_cast<size_t>(Samples)) {
  GateBuffer.resize(static_cast<size_t>(Samples));
  if (Settings.Method != Method::Reciprocal) Fitter = std::make_unique<SineFit>(static_cast<size_t>(Samples));
}

namespace {

constexpr size_t Lanes = 4;
using Vector = double __attribute__((vector_size(Lanes * sizeof(double))));

struct Extent {
  double Min, Max, Squares;
};

// In four lanes of one vector: one chain of comparisons or additions would wait on itself.
[[TAVRIC_TARGET_CLONES]] Extent Measure(std::span<const double> part, double min, double max) {
  Vector low, high, squares{};
  for (size_t l = 0; l < Lanes; ++l) {
    low[l] = min;
    high[l] = max;
  }
  size_t i = 0;
  for (; i + Lanes <= part.size(); i += Lanes) {
    Vector v;
    std::memcpy(&v, &part[i], sizeof v);
    low = v < low ? v : low;
    high = v > high ? v : high;
    squares += v * v;
  }
  Extent extent{min, max, 0};
  for (size_t l = 0; l < Lanes; ++l) {
    extent.Min = std::min(extent.Min, low[l]);
    extent.Max = std::max(extent.Max, high[l]);
    extent.Squares += squares[l];
  }
  for (; i < part.size(); ++i) {
    extent.Min = std::min(extent.Min, part[i]);
    extent.Max = std::max(extent.Max, part[i]);
    extent.Squares += part[i] * part[i];
  }
  return extent;
}

}  // namespace

void GateAnalyser::AddExtremes(std::span<const double> part) {
  const Extent extent = Measure(part, Min, Max);
  Min = extent.Min;
  Max = extent.Max;
  SumSquares += extent.Squares;
}

void GateAnalyser::SetTriggerLevel(double level) {
  Settings.TriggerLevel = level;
  Tracker.SetLevel(level);
}

void GateAnalyser::Feed(std::span<const double> samples, int64_t first, ReadingSink& sink) {
  if (!Started) {
    Started = true;
    Origin = GateStart = NextSample = first;
    Tracker.StartGate(first);
  }
  if (first != NextSample) {
    // Not bridged: the gate under way is dropped and the next one starts with these samples.
    Tracker.Restart();
    GateStart = first;
    Tracker.StartGate(first);
    Filled = 0;
    AfterGap = true;
    HavePhase = false;
  }
  NextSample = first + static_cast<int64_t>(samples.size());
  while (!samples.empty()) {
    const auto take =
        static_cast<size_t>(std::min<int64_t>(Samples - Filled, static_cast<int64_t>(samples.size())));
    const std::span<const double> part = samples.first(take);
    if (Filled == 0) {
      Min = Max = part.front();
      SumSquares = 0;
    }
    AddExtremes(part);
    std::copy(part.begin(), part.end(), GateBuffer.begin() + Filled);
    if (Settings.Method == Method::Reciprocal) Tracker.Process(part, GateStart + Filled);
    Filled += static_cast<int64_t>(take);
    samples = samples.subspan(take);
    if (Filled == Samples) {
      FinishGate(sink);
      GateStart += Samples;
      Filled = 0;
      Tracker.StartGate(GateStart);
    }
  }
}

GateAnalyser::Estimate GateAnalyser::FitEstimate() {
  Estimate estimate;
  // Noise and harmonics together below -30 dB: a sine for sure, its frequency found from the
  // last gate's without a spectrum. Anything else (a new tone, noise, another waveform) is
  // looked for in the spectrum.
  const auto sineForSure = [](const SineFitResult& fit) {
    return fit.Valid && fit.NoiseRms * fit.NoiseRms < SineHarmonicRatio * fit.Amplitude * fit.Amplitude / 2;
  };
  SineFitResult fit;
  if (LastFitFrequency > 0) fit = Fitter->Fit(GateBuffer, LastFitFrequency);
  if (!sineForSure(fit)) fit = Fitter->Fit(GateBuffer);
  const bool sineLike = sineForSure(fit) || (fit.Valid && fit.HarmonicRatio < SineHarmonicRatio);
  LastFitFrequency = sineLike ? fit.Frequency : 0;
  estimate.Valid = fit.Valid;
  estimate.Frequency = fit.Frequency;
  estimate.FrequencySd = fit.FrequencySd;
  estimate.Phase = fit.CentrePhase;
  estimate.NoiseRms = fit.NoiseRms;
  estimate.SnrDb = Decibels(fit.Amplitude * fit.Amplitude / 2 / (fit.NoiseRms * fit.NoiseRms));
  estimate.Used = Method::Fit;
  estimate.Sine = sineLike;
  // The sine's step from one sample to the next where it crosses the band's centre; an offset
  // moves that crossing towards a flatter part.
  estimate.EdgeStep = 2 * std::numbers::pi * fit.Frequency *
                      std::sqrt(std::max(fit.Amplitude * fit.Amplitude - fit.Offset * fit.Offset, 0.0));
  if (Settings.Method == Method::Auto && !sineLike) estimate.Valid = false;
  return estimate;
}

GateAnalyser::Estimate GateAnalyser::ReciprocalEstimate(double centre) {
  Estimate estimate;
  const ReciprocalResult result = Tracker.Regress(centre);
  estimate.Used = Method::Reciprocal;
  estimate.Valid = result.Valid;
  if (!result.Valid) return estimate;
  estimate.Frequency = 1 / result.Period;
  estimate.FrequencySd = result.PeriodSd / (result.Period * result.Period);
  estimate.Phase = result.CentrePhase;
  // Timing jitter times the edge's steepness is the noise at the crossings (interpolating
  // between two noisy samples keeps on average 2/3 of one sample's noise variance), unless the
  // edges are so steep that the sampling sets their times; the signal against itself a whole
  // number of periods later sees the noise of such waveforms. Each estimate can only
  // overstate it.
  const double atCrossings = result.Jitter * result.EdgeSlope * std::sqrt(1.5);
  const auto periodic = Noise.Estimate(GateBuffer, result.Period);
  estimate.NoiseRms = periodic ? std::min(atCrossings, *periodic) : atCrossings;
  estimate.EdgeStep = result.EdgeSlope;
  const double power = SumSquares / static_cast<double>(Samples);
  const double noise = estimate.NoiseRms * estimate.NoiseRms;
  estimate.SnrDb = Decibels(std::max(power - noise, 0.0) / noise);
  return estimate;
}

// The main window counts the band exits of a sine the fit reads too: noise that can leave the
// band is said as for a counted signal. The band's other checks do not touch the fit's reading.
void GateAnalyser::CheckFittedSine(const Estimate& estimate, GateReading& reading) {
  const double level = Settings.TriggerLevel;
  GateSignal sine{.Min = Min,
                  .Max = Max,
                  .Frequency = estimate.Frequency,
                  .NoiseRms = estimate.NoiseRms,
                  .EdgeStep = estimate.EdgeStep,
                  .WentAbove = Max > level,
                  .WentBelow = Min < -level};
  if (!CheckBand(sine, level).Warnings.Has(Warning::NoiseExits)) return;
  // Beside the noise, the residuals hold what one sine does not fit over the whole gate (a drift,
  // harmonics): they can only overstate it. Where they say it may leave the band, the noise is
  // measured sample by sample.
  sine.NoiseRms = std::min(sine.NoiseRms, SineNoiseRms(GateBuffer, estimate.Frequency));
  const BandCheck check = CheckBand(sine, level);
  if (!check.Warnings.Has(Warning::NoiseExits)) return;
  reading.Warnings.Add(Warning::NoiseExits);
  reading.SafeTriggerLevel = check.SafeLevel;
}

void GateAnalyser::FinishGate(ReadingSink& sink) {
  const double centre = (static_cast<double>(Samples) - 1) / 2;
  Estimate estimate;
  if (Settings.Method != Method::Reciprocal) estimate = FitEstimate();
  const bool counted =
      Settings.Method == Method::Reciprocal || (Settings.Method == Method::Auto && !estimate.Valid);
  if (Settings.Method == Method::Auto) {
    // Auto counts crossings only in the gates that need it: from the gate's samples, carrying
    // on from the last gate when that was counted too.
    if (counted) {
      if (!CountedLastGate) Tracker.Restart();
      Tracker.Process(GateBuffer, GateStart);
    }
    CountedLastGate = counted;
  }
  if (counted) estimate = ReciprocalEstimate(centre);

  GateReading reading;
  reading.Index = GateIndex++;
  reading.Start = static_cast<double>(GateStart - Origin) / Settings.SampleRate;
  reading.Used = estimate.Used;
  reading.Valid = estimate.Valid;
  reading.SnrDb = estimate.SnrDb;
  const double peak = std::max(std::abs(Min), std::abs(Max));
  reading.LevelDbfs = 20 * std::log10(peak / FullScale);

  // Missed cycles make the reciprocal's frequency too low; the centre crossings show the tone's.
  const double centreRate = static_cast<double>(Tracker.CentreRises()) / static_cast<double>(Samples);
  const double frequency = std::max(estimate.Valid ? estimate.Frequency : 0, centreRate);
  const GateSignal signal{
      Min, Max, frequency, estimate.NoiseRms, estimate.EdgeStep, Tracker.WentAbove(), Tracker.WentBelow()};
  if (AfterGap) reading.Warnings.Add(Warning::Gap);
  if (Clipped(signal)) reading.Warnings.Add(Warning::Clipped);
  if (estimate.Used == Method::Reciprocal) {
    const BandCheck check = CheckBand(signal, Settings.TriggerLevel);
    reading.Warnings.Bits |= check.Warnings.Bits;
    reading.SafeTriggerLevel = check.SafeLevel;
  } else if (!estimate.Valid || !(estimate.SnrDb >= WeakSnrDb)) {
    reading.Warnings.Add(Warning::Weak);
  } else if (estimate.Sine) {
    CheckFittedSine(estimate, reading);
  }
  AfterGap = false;

  const double scale = static_cast<double>(std::max(Settings.Prescaler, 1)) * Settings.CalibrationFactor;
  if (estimate.Valid) {
    // Whole cycles between the centres: the ones the mean of the two frequencies predicts.
    double phase = estimate.Phase;
    if (HavePhase) {
      const double predicted =
          LastPhase + (LastFrequency + estimate.Frequency) / 2 * static_cast<double>(Samples);
      phase += std::nearbyint(predicted - phase);
    }
    HavePhase = true;
    LastPhase = phase;
    LastFrequency = estimate.Frequency;
    reading.Frequency = estimate.Frequency * Settings.SampleRate * scale;
    reading.Uncertainty = estimate.FrequencySd * Settings.SampleRate * scale;
    reading.Phase = phase * scale;
  } else {
    // Without a frequency the cycles since the last gate are unknown: the record starts afresh.
    HavePhase = false;
  }
  sink.Add(reading);
}

}  // namespace Tavric
