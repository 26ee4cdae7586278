#include "highres/GateAnalyser.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <numbers>

#include "highres/SineNoise.h"
#include "highres/TargetClones.h"

namespace Tavric {

GateAnalyser::GateAnalyser(const GateSettings& settings)
    : Settings(settings),
      Samples(std::max<int64_t>(16, std::llround(settings.GateSeconds * settings.SampleRate))),
      Tracker(settings.TriggerLevel, static_cast<size_t>(Samples)),
      Noise(static_cast<size_t>(Samples)),
      GateEstimator(MakeEstimator(settings.Method, static_cast<size_t>(Samples))) {
  GateBuffer.resize(static_cast<size_t>(Samples));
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
    if (GateEstimator->TracksCrossings()) Tracker.Process(part, GateStart + Filled);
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

// The rounding of the sample format is noise no record can be free of.
void GateAnalyser::FloorNoise(Estimate& estimate) const {
  const double floor = Settings.QuantizationStep / std::sqrt(12.0);
  if (!estimate.Valid || !(estimate.NoiseRms < floor) || !(estimate.NoiseRms > 0)) return;
  const double ratio = floor / estimate.NoiseRms;
  estimate.FrequencySd *= ratio;
  estimate.SnrDb -= 20 * std::log10(ratio);
  estimate.NoiseRms = floor;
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
  GateView gate{GateBuffer, GateStart, SumSquares, Min, Max, Settings.TriggerLevel, Tracker, Noise};
  Estimate estimate = GateEstimator->Measure(gate);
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
