#include "cli/ReferenceCount.h"

#include <cmath>

#include "cli/MeasureFile.h"
#include "highres/ReadingText.h"
#include "measurement/MeasurementState.h"

namespace Tavric {

namespace {

// The signal is measured as the reference is (see ReferenceSettings), with its prescaler.
GateSettings SignalSettings(const CountOptions& options, double sampleRate) {
  GateSettings settings = MeasureSettings(options, sampleRate);
  if (settings.Method == Method::Gate) settings.Method = Method::Auto;
  return settings;
}

ReferenceSource Source(const CountOptions& options) {
  if (options.ReferenceHz) return ReferenceSource::Tone(*options.ReferenceHz);
  return ReferenceSource::Pulses(options.TriggerGiven ? std::optional<double>(options.TriggerLevel)
                                                      : std::nullopt);
}

}  // namespace

ReferencedCounter::ReferencedCounter(const CountOptions& options, double sampleRate, size_t channels)
    : Options(options),
      SampleRate(sampleRate),
      Signal(SignalSettings(options, sampleRate)),
      // A second at a time, so the gates of both channels end in the same call.
      Pipeline(Source(options), SignalSettings(options, sampleRate), channels,
               static_cast<size_t>(options.Channel - 1), static_cast<size_t>(sampleRate)),
      Average(AveragingOn) {
  SignalGates.Readings.reserve(64);
}

void ReferencedCounter::Feed(std::span<const double> frames, int64_t first, ClockedSink& sink) {
  for (size_t done = 0; done < frames.size() / Pipeline.Channels();) {
    const int64_t at = first + static_cast<int64_t>(done);
    done += Pipeline.Feed(frames.subspan(done * Pipeline.Channels()), at);
    Signal.Feed(Pipeline.Signal(), at, SignalGates);
    for (const GateReading& gate : SignalGates.Readings)
      Finished(gate, Pipeline.Clock().OfGate(gate.Index).Clock, sink);
    SignalGates.Readings.clear();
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
  // From the tenth reading on, the mean of the last ten takes each one's place, as the window
  // averages.
  sink.Add(Options.Average ? Average.Next(scaled) : scaled, clock);
}

std::string ReferencedCounter::ClockSummary() const {
  if (Scales == 0) return {};
  // The pulses' last slope spans every edge since the start (up to its 64); the tones' gates
  // are independent estimates.
  const ClockScale last = Pipeline.Clock().PulseClock();
  const double scale = last.Valid ? last.Scale : ScaleSum / WeightSum;
  return "the sound card's clock: " + FixedText(SampleRate * scale, 2, '.') + " Hz (" +
         FixedText((scale - 1) * 1e6, 2, '.') + " ppm)";
}

}  // namespace Tavric
