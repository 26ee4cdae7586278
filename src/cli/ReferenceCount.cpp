#include "cli/ReferenceCount.h"

#include <sndfile.h>

#include <algorithm>
#include <cmath>

#include "cli/GateOutput.h"
#include "cli/MeasureFile.h"
#include "cli/SoundFile.h"
#include "highres/ReadingText.h"

namespace Tavric {

namespace {

// Both channels are measured by the method asked for, auto unless it is fit or reciprocal: the
// gate counter's half counts are far too coarse for a reference. The prescaler belongs to the
// signal alone.
GateSettings Settings(const CountOptions& options, double sampleRate, bool signal) {
  GateSettings settings = MeasureSettings(options, sampleRate);
  if (settings.Method == Method::Gate) settings.Method = Method::Auto;
  if (!signal) settings.Prescaler = 1;
  return settings;
}

}  // namespace

ReferencedCounter::ReferencedCounter(const CountOptions& options, double sampleRate)
    : Options(options),
      SampleRate(sampleRate),
      SignalChannel(static_cast<size_t>(options.Channel - 1)),
      ReferenceChannel(options.Channel == 1 ? 1 : 0),
      Signal(Settings(options, sampleRate, true)) {
  if (options.ReferencePps) {
    Pulses.emplace(sampleRate, options.TriggerLevel);
  } else {
    ReferenceTone.emplace(Settings(options, sampleRate, false));
  }
  const auto second = static_cast<size_t>(sampleRate);
  SignalSamples.reserve(second);
  ReferenceSamples.reserve(second);
  SignalGates.Readings.reserve(64);
  ReferenceGates.Readings.reserve(64);
}

void ReferencedCounter::Feed(std::span<const int16_t> frames, size_t channels, int64_t first,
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
    for (size_t g = 0; g < SignalGates.Readings.size(); ++g) {
      const ClockScale clock = Pulses ? Pulses->Scale()
                               : g < ReferenceGates.Readings.size()
                                   ? ToneClockScale(ReferenceGates.Readings[g], *Options.ReferenceHz)
                                   : ClockScale{};
      Finished(SignalGates.Readings[g], clock, sink);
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

ReferencedFile CountReferencedFile(const std::string& path, const CountOptions& options, OutputBuffer& out) {
  struct Record : ClockedSink {
    std::vector<GateReading> Readings;
    std::vector<ClockScale> Clocks;
    void Add(const GateReading& reading, const ClockScale& clock) override {
      Readings.push_back(reading);
      Clocks.push_back(clock);
    }
  };
  ReferencedFile counted;
  const SoundFile sound = OpenSoundFile(path, 2);
  if (!sound.Error.empty()) {
    counted.Error = sound.Error;
    return counted;
  }
  // Before the analysers allocate their gates: a header's rate says nothing of what the file holds.
  if (sound.Frames < std::llround(options.GateSeconds * sound.SampleRate)) {
    counted.Error = CutShort(sound, sound.Frames).value_or("shorter than one gate");
    return counted;
  }
  ReferencedCounter counter(options, sound.SampleRate);
  const auto channels = static_cast<size_t>(sound.Channels);
  const auto blockFrames = std::clamp<int64_t>(sound.Frames, 1, sound.SampleRate);
  std::vector<int16_t> frames(static_cast<size_t>(blockFrames) * channels);
  Record record;
  int64_t first = 0;
  for (;;) {
    const sf_count_t got = sf_readf_short(sound.File.get(), frames.data(), blockFrames);
    if (got <= 0) break;
    counter.Feed(std::span(frames).first(static_cast<size_t>(got) * channels), channels, first, record);
    first += got;
  }
  if (const auto cut = CutShort(sound, first)) {
    counted.Error = *cut;
  } else if (const auto error = ReadError(sound)) {
    counted.Error = "cannot read it: " + *error;
  } else if (counter.Gates() == 0) {
    counted.Error = "shorter than one gate";
  } else {
    std::string text;
    AppendRecord(record.Readings, record.Clocks, counter.GateSeconds(), sound.StartTime, options, text);
    out.Append(text);
    counted.ClockSummary = counter.ClockSummary();
    WarningTally tally;
    for (const GateReading& reading : record.Readings) tally.Add(reading);
    counted.Warnings = tally.Summary(options);
  }
  return counted;
}

}  // namespace Tavric
