#include "cli/ReferenceCount.h"

#include <sndfile.h>

#include <algorithm>
#include <cmath>

#include "cli/MeasureFile.h"
#include "cli/SoundFile.h"
#include "highres/ReadingText.h"
#include "highres/ReferencePipeline.h"
#include "measurement/GateLimits.h"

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
    Pulses.emplace(sampleRate, options.TriggerLevel);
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
    ScaleSum += clock.Scale;
    ++Scales;
  }
  GateReading scaled = Rescaled(reading, clock);
  // Its phase counts cycles in the card's time: the record of the scaled readings is made from
  // their frequencies.
  scaled.Phase = std::nan("");
  sink.Add(Options.Average ? Averaged(scaled) : scaled, clock);
}

// From the tenth reading on, the mean of the last ten takes each one's place, as the window
// averages; its uncertainty as if theirs were independent.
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
  const double scale = ScaleSum / static_cast<double>(Scales);
  return "the sound card's clock: " + FixedText(SampleRate * scale, 2, '.') + " Hz (" +
         FixedText((scale - 1) * 1e6, 2, '.') + " ppm)";
}

ReferencedFile CountReferencedFile(const std::string& path, const CountOptions& options, RecordSink& record) {
  ReferencedFile counted;
  const SoundFile sound = OpenSoundFile(path, 2);
  if (!sound.Error.empty()) {
    counted.Error = sound.Error;
    return counted;
  }
  if (options.ReferenceHz && !ReferenceHzValid(*options.ReferenceHz, sound.SampleRate)) {
    counted.Error = "a reference of " + FixedText(*options.ReferenceHz, 2, '.') +
                    " Hz lies not below half the sample rate of " + std::to_string(sound.SampleRate) + " Hz";
    return counted;
  }
  // Before the analysers allocate their gates: a header's rate says nothing of what the file holds.
  if (sound.Frames < std::llround(options.GateSeconds * sound.SampleRate)) {
    counted.Error = CutShort(sound, sound.Frames).value_or("shorter than one gate");
    return counted;
  }
  ReferencedCounter counter(options, sound.SampleRate);
  record.Begin(counter.GateSeconds(), sound.StartTime);
  // libsndfile scales every format to full scale 1.0.
  const auto channels = static_cast<size_t>(sound.Channels);
  const auto blockFrames = std::clamp<int64_t>(sound.Frames, 1, sound.SampleRate);
  std::vector<double> frames(static_cast<size_t>(blockFrames) * channels);
  int64_t first = 0;
  for (;;) {
    const sf_count_t got = sf_readf_double(sound.File.get(), frames.data(), blockFrames);
    if (got <= 0) break;
    const auto values = std::span(frames).first(static_cast<size_t>(got) * channels);
    for (double& value : values) value *= FullScale;
    counter.Feed(std::span<const double>(values), channels, first, record);
    first += got;
  }
  if (const auto cut = CutShort(sound, first)) {
    counted.Error = *cut;
  } else if (const auto error = ReadError(sound)) {
    counted.Error = "cannot read it: " + *error;
  } else if (counter.Gates() == 0) {
    counted.Error = "shorter than one gate";
  } else if (counter.Corrected() == 0) {
    counted.Error = NoReadingCorrected;
    counted.NoneCorrected = true;
  } else {
    counted.ClockSummary = counter.ClockSummary();
  }
  return counted;
}

}  // namespace Tavric
