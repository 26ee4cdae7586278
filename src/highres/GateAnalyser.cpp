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
// White noise through a sound card's anti-alias filter stays far below this.
constexpr double MaxResidualCorrelation = 0.1;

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
  if (Settings.Method != Method::Reciprocal) {
    Fitter = std::make_unique<SineFit>(static_cast<size_t>(Samples));
    ThirdFitter = std::make_unique<SineFit>(static_cast<size_t>(Samples / 3));
  }
  if (Settings.Method == Method::Harmonic || Settings.Method == Method::Auto)
    Harmonics = std::make_unique<HarmonicFit>(static_cast<size_t>(Samples));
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
  if (estimate.Valid) {
    // Residuals far above the noise measured sample by sample, and within 10 dB of the tone:
    // the sine is not what the gate holds (a sideband of a modulation, a waveform of its own).
    // A drift leaves far less.
    const double local = SineNoiseRms(GateBuffer, fit.Frequency);
    const double residual = fit.NoiseRms * fit.NoiseRms;
    if (residual > 2 * local * local && residual > 0.1 * fit.Amplitude * fit.Amplitude / 2)
      estimate.Flags.Add(Warning::Interference);
    CheckThirds(estimate);
  }
  return estimate;
}

// One sine holds through the gate when its thirds read frequencies on a straight line (a drift
// bends nothing); a second tone, a modulation or a step bends it. What the bend holds beyond
// the thirds' noise is taken as a bias of a quarter its size.
void GateAnalyser::CheckThirds(Estimate& estimate) {
  const size_t third = ThirdFitter->Length();
  if (third < 64) return;
  SineFitResult parts[3];
  for (size_t k = 0; k < 3; ++k) {
    parts[k] = ThirdFitter->Fit(std::span(GateBuffer).subspan(k * third, third), estimate.Frequency);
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

GateAnalyser::Estimate GateAnalyser::HarmonicEstimate(double start) {
  Estimate estimate;
  estimate.Used = Method::Harmonic;
  const HarmonicFitResult fit = Harmonics->Fit(GateBuffer, start);
  if (!fit.Valid) return estimate;
  estimate.Valid = true;
  estimate.Frequency = fit.Frequency;
  estimate.FrequencySd = fit.FrequencySd;
  estimate.Phase = fit.CentrePhase;
  estimate.NoiseRms = fit.NoiseRms;
  estimate.SnrDb = Decibels(fit.Power / (fit.NoiseRms * fit.NoiseRms));
  estimate.EdgeStep = fit.SteepestStep;
  // White noise leaves residuals that do not follow each other; what the harmonics do not
  // describe (harmonics beyond those fitted, a second tone, a modulation, a sideband fitted in
  // place of the carrier) is a sound of its own, its share of the residuals about their
  // correlation. A phase error of that size, sqrt(excess / power) radians, moves the reading by
  // up to that over pi gate lengths.
  if (std::abs(fit.Correlation) > MaxResidualCorrelation) {
    estimate.Flags.Add(Warning::Interference);
    const double excess = std::abs(fit.Correlation) * fit.NoiseRms * fit.NoiseRms;
    const double bias = std::sqrt(excess / fit.Power) / (std::numbers::pi * static_cast<double>(Samples));
    estimate.FrequencySd = std::hypot(estimate.FrequencySd, bias);
  }
  return estimate;
}

// The rounding of the sample format is noise no record can be free of.
void GateAnalyser::FloorNoise(Estimate& estimate) const {
  const double floor = Settings.QuantizationStep / std::sqrt(12.0);
  if (!estimate.Valid || !(estimate.NoiseRms < floor) || !(estimate.NoiseRms > 0)) return;
  const double ratio = floor / estimate.NoiseRms;
  estimate.FrequencySd *= ratio;
  estimate.SnrDb -= 2 * Decibels(ratio);
  estimate.NoiseRms = floor;
}

GateAnalyser::Estimate GateAnalyser::ReciprocalEstimate(double centre) {
  Estimate estimate;
  Tracker.Refine(GateBuffer);
  const ReciprocalResult result = Tracker.Regress(centre);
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
  const auto periodic = Noise.Estimate(GateBuffer, result.Period);
  estimate.NoiseRms = periodic ? std::min(atCrossings, *periodic) : atCrossings;
  estimate.EdgeStep = result.EdgeSlope;
  const double power = SumSquares / static_cast<double>(Samples);
  const double noise = estimate.NoiseRms * estimate.NoiseRms;
  estimate.SnrDb = Decibels(std::max(power - noise, 0.0) / noise);
  return estimate;
}

// The fit for a sine, the harmonic fit for another waveform that it describes, else the count of
// crossings; but never a count whose own check says its band lies in the noise or its edges
// are irregular, where a fit has a reading. Crossings are counted only in the gates that need
// them: from the gate's samples, carrying on from the last gate when that was counted too.
GateAnalyser::Estimate GateAnalyser::Chosen(const Estimate& sine, double centre) {
  if (sine.Valid && sine.Sine) {
    CountedLastGate = false;
    return sine;
  }
  Estimate harmonic;
  if (sine.Valid) {
    harmonic = HarmonicEstimate(sine.Frequency);
    if (harmonic.Valid && harmonic.Flags.Empty()) {
      CountedLastGate = false;
      return harmonic;
    }
  }
  if (!CountedLastGate) Tracker.Restart();
  Tracker.Process(GateBuffer, GateStart);
  CountedLastGate = true;
  Estimate counted = ReciprocalEstimate(centre);
  const double centreRate = static_cast<double>(Tracker.CentreRises()) / static_cast<double>(Samples);
  const GateSignal signal{Min,
                          Max,
                          std::max(counted.Valid ? counted.Frequency : 0, centreRate),
                          counted.NoiseRms,
                          counted.EdgeStep,
                          Tracker.WentAbove(),
                          Tracker.WentBelow()};
  const WarningSet band = CheckBand(signal, Settings.TriggerLevel).Warnings;
  const bool doubtful = !counted.Valid || band.Has(Warning::Weak) || band.Has(Warning::NoiseExits) ||
                        counted.Flags.Has(Warning::Ringing);
  if (!doubtful) return counted;
  if (harmonic.Valid) return harmonic;
  if (sine.Valid) return sine;
  return counted;
}

// The main window counts the band exits of a signal a fit reads too: noise that can leave the
// band is said as for a counted signal. The band's other checks do not touch the fit's reading.
void GateAnalyser::CheckFitted(const Estimate& estimate, GateReading& reading) {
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
  // Another waveform's residuals may hold harmonics beyond those fitted (a square's aliases):
  // the waveform against itself a period later holds the noise alone.
  if (estimate.Sine) {
    sine.NoiseRms = std::min(sine.NoiseRms, SineNoiseRms(GateBuffer, estimate.Frequency));
  } else if (const auto periodic = Noise.Estimate(GateBuffer, 1 / estimate.Frequency)) {
    sine.NoiseRms = std::min(sine.NoiseRms, *periodic);
  }
  const BandCheck check = CheckBand(sine, level);
  if (!check.Warnings.Has(Warning::NoiseExits)) return;
  reading.Warnings.Add(Warning::NoiseExits);
  reading.SafeTriggerLevel = check.SafeLevel;
}

void GateAnalyser::FinishGate(ReadingSink& sink) {
  const double centre = (static_cast<double>(Samples) - 1) / 2;
  Estimate estimate;
  switch (Settings.Method) {
    case Method::Reciprocal:
      estimate = ReciprocalEstimate(centre);
      break;
    case Method::Harmonic: {
      // The sine fit's spectrum finds the fundamental to start from.
      const Estimate sine = FitEstimate();
      estimate.Used = Method::Harmonic;
      if (sine.Valid) estimate = HarmonicEstimate(sine.Frequency);
      break;
    }
    case Method::Auto:
      estimate = Chosen(FitEstimate(), centre);
      break;
    default:
      estimate = FitEstimate();
      break;
  }
  FloorNoise(estimate);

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
  reading.Warnings.Bits |= estimate.Flags.Bits;
  if (Clipped(signal)) reading.Warnings.Add(Warning::Clipped);
  if (estimate.Used == Method::Reciprocal) {
    const BandCheck check = CheckBand(signal, Settings.TriggerLevel);
    // Cycles the band misses or noise that leaves it explain irregular edges by themselves.
    if (!check.Warnings.Empty())
      reading.Warnings.Bits &=
          ~(static_cast<uint32_t>(Warning::Ringing) | static_cast<uint32_t>(Warning::Interference));
    reading.Warnings.Bits |= check.Warnings.Bits;
    reading.SafeTriggerLevel = check.SafeLevel;
  } else if (!estimate.Valid) {
    reading.Warnings.Add(Warning::Weak);
  } else if (estimate.Sine || estimate.Used == Method::Harmonic) {
    CheckFitted(estimate, reading);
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
