#include "cli/ReferenceCount.h"

#include <algorithm>
#include <cmath>

#include "cli/MeasureFile.h"
#include "highres/ReadingText.h"
#include "highres/ReferencePipeline.h"

namespace Tavric {

namespace {

// The signal is measured as the reference is (see ReferenceSettings), with its prescaler.
GateSettings SignalSettings(const CountOptions& options, double sampleRate) {
  GateSettings settings = MeasureSettings(options, sampleRate);
  if (settings.Method == Method::Gate) settings.Method = Method::Auto;
  return settings;
}

}  // namespace

ReferencedCounter::ReferencedCounter(const CountOptions& options, double sampleRate)
    : Options(options),
      SampleRate(sampleRate),
      SignalChannel(static_cast<size_t>(options.Channel - 1)),
      ReferenceChannel(options.Channel == 1 ? 1 : 0),
      Signal(SignalSettings(options, sampleRate)) {
  if (options.ReferencePps) {
    Pulses.emplace(sampleRate,
                   options.TriggerGiven ? std::optional<double>(options.TriggerLevel) : std::nullopt);
  } else {
    ReferenceTone.emplace(ReferenceSettings(SignalSettings(options, sampleRate)));
  }
  const auto second = static_cast<size_t>(sampleRate);
  SignalSamples.reserve(second);
  ReferenceSamples.reserve(second);
  SignalGates.Readings.reserve(64);
  ReferenceGates.Readings.reserve(64);
}

void ReferencedCounter::Feed(std::span<const int16_t> frames, size_t channels, int64_t first,
                             ClockedSink& sink) {
  FeedFrames(frames, channels, first, sink);
}

void ReferencedCounter::Feed(std::span<const double> frames, size_t channels, int64_t first,
                             ClockedSink& sink) {
  FeedFrames(frames, channels, first, sink);
}

template <typename Sample>
void ReferencedCounter::FeedFrames(std::span<const Sample> frames, size_t channels, int64_t first,
                                   ClockedSink& sink) {
  // A second at a time, so the gates of both channels end in the same call.
  const size_t step = SignalSamples.capacity();
  for (size_t start = 0; start < frames.size() / channels; start += step) {
    const size_t count = std::min(step, frames.size() / channels - start);
    SignalSamples.resize(count);
    ReferenceSamples.resize(count);
    for (size_t i = 0; i < count; ++i) {
      SignalSamples[i] = frames[(start + i) * channels + SignalChannel];
      ReferenceSamples[i] = frames[(start + i) * channels + ReferenceChannel];
    }
    const int64_t at = first + static_cast<int64_t>(start);
    Signal.Feed(SignalSamples, at, SignalGates);
    if (ReferenceTone) ReferenceTone->Feed(ReferenceSamples, at, ReferenceGates);
    if (Pulses) Pulses->Feed(ReferenceSamples, at);
    for (const GateReading& gate : SignalGates.Readings) {
      const ClockScale clock = Pulses
                                   ? PlausibleOrNone(Pulses->Scale())
                                   : ClockOfGate(gate.Index, ReferenceGates.Readings, *Options.ReferenceHz);
      Finished(gate, clock, sink);
    }
    SignalGates.Readings.clear();
    ReferenceGates.Readings.clear();
  }
}

double ReferencedCounter::GateSeconds() const {
  return static_cast<double>(Signal.GateSamples()) / SampleRate;
}

void ReferencedCounter::Finished(const GateReading& reading, const ClockScale& clock, ClockedSink& sink) {
  ++GateCount;
  if (clock.Valid) {
    // Weighed by their uncertainty: the best estimate of the clock, not the mean of early ones.
    const double weight = clock.Uncertainty > 0 ? 1 / (clock.Uncertainty * clock.Uncertainty) : 1;
    ScaleSum += weight * clock.Scale;
    WeightSum += weight;
    ++Scales;
  }
  GateReading scaled = Rescaled(reading, clock);
  // Its phase counts cycles in the card's time: the record of the scaled readings is made from
  // their frequencies.
  scaled.Phase = std::nan("");
  sink.Add(Options.Average ? Averaged(scaled) : scaled, clock);
}

// From the tenth reading on, the mean of the last ten takes each one's place, as the window
// averages; its uncertainty as if theirs were independent. Not measurement's history: that one
// averages the gate counter's state, which has no uncertainty, and enters every gate, those
// without a frequency too.
GateReading ReferencedCounter::Averaged(const GateReading& reading) {
  if (!reading.Valid) return reading;
  Recent[RecentCount % Recent.size()] = reading;
  if (++RecentCount < Recent.size()) return reading;
  double sum = 0, variance = 0;
  for (const GateReading& recent : Recent) {
    sum += recent.Frequency;
    variance += recent.Uncertainty * recent.Uncertainty;
  }
  const auto count = static_cast<double>(Recent.size());
  GateReading mean = reading;
  mean.Frequency = sum / count;
  mean.Uncertainty = std::sqrt(variance) / count;
  return mean;
}

std::string ReferencedCounter::ClockSummary() const {
  if (Scales == 0) return {};
  // The pulses' last slope spans every edge since the start (up to its 64); the tones' gates
  // are independent estimates.
  const ClockScale last = Pulses ? Pulses->Scale() : ClockScale{};
  const double scale = last.Valid ? last.Scale : ScaleSum / WeightSum;
  return "the sound card's clock: " + FixedText(SampleRate * scale, 2, '.') + " Hz (" +
         FixedText((scale - 1) * 1e6, 2, '.') + " ppm)";
}

}  // namespace Tavric
