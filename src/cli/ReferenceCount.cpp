#include "cli/ReferenceCount.h"

#include <sndfile.h>

#include <algorithm>
#include <cmath>

#include "cli/MeasureFile.h"
#include "cli/SoundFile.h"
#include "highres/ReadingText.h"
#include "platform/numbers/Numbers.h"

namespace Tavric {

namespace {

// Both channels are measured by the method asked for, auto unless it is fit or reciprocal: the
// gate counter's half counts are far too coarse for a reference. The reference cancels the
// calibration; the prescaler belongs to the signal alone.
GateSettings Settings(const CountOptions& options, double sampleRate, bool signal) {
  GateSettings settings = MeasureSettings(options, sampleRate);
  if (settings.Method == Method::Gate) settings.Method = Method::Auto;
  settings.CalibrationFactor = 1;
  if (!signal) settings.Prescaler = 1;
  return settings;
}

std::string Fixed(double value, int decimals) {
  return FixedText(value, decimals, '.');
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
                             OutputBuffer& out) {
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
      const GateReading& reading = SignalGates.Readings[g];
      const ClockScale clock = Pulses ? Pulses->Scale()
                               : g < ReferenceGates.Readings.size()
                                   ? ToneClockScale(ReferenceGates.Readings[g], *Options.ReferenceHz)
                                   : ClockScale{};
      Line(reading, clock, out);
    }
    SignalGates.Readings.clear();
    ReferenceGates.Readings.clear();
  }
}

// The reading at the true clock with its uncertainty, the card's clock error, the warnings.
void ReferencedCounter::Line(const GateReading& reading, const ClockScale& clock, OutputBuffer& out) {
  ++GateCount;
  const GateReading scaled = Rescaled(reading, clock);
  if (clock.Valid) {
    ScaleSum += clock.Scale;
    ++Scales;
  }
  Text.clear();
  WarningSet warnings = reading.Warnings;
  if (Options.Format == OutputFormat::Tsv) {
    Text += std::to_string(GateCount) + '\t';
    Text += scaled.Valid
                ? FormatGeneral(scaled.Frequency, '.') + '\t' + FormatGeneral(scaled.Uncertainty, '.')
                : std::string("-\t-");
    Text += '\t' + (clock.Valid ? Fixed(clock.ErrorPpm(), 3) : std::string("-"));
    Text += '\t' + WarningNames(warnings) + '\n';
  } else {
    Text += scaled.Valid ? UncertainReading(scaled.Frequency, scaled.Uncertainty, '.')
                         : std::string(clock.Valid ? "no reading" : "no reference");
    if (clock.Valid) Text += "  clock " + Fixed(clock.ErrorPpm(), 3) + " ppm";
    if (!warnings.Empty()) Text += "  " + WarningNames(warnings);
    Text += '\n';
  }
  out.Append(Text);
}

std::string ReferencedCounter::ClockSummary() const {
  if (Scales == 0) return {};
  const double scale = ScaleSum / static_cast<double>(Scales);
  return "the sound card's clock: " + Fixed(SampleRate * scale, 2) + " Hz (" + Fixed((scale - 1) * 1e6, 2) +
         " ppm)";
}

std::string CountReferencedFile(const std::string& path, const CountOptions& options, OutputBuffer& out,
                                std::string& clockSummary) {
  const SoundFile sound = OpenSoundFile(path, 2);
  if (!sound.Error.empty()) return sound.Error;
  ReferencedCounter counter(options, sound.SampleRate);
  const auto channels = static_cast<size_t>(sound.Channels);
  std::vector<int16_t> frames(static_cast<size_t>(sound.SampleRate) * channels);
  int64_t first = 0;
  for (;;) {
    const sf_count_t got = sf_readf_short(sound.File.get(), frames.data(), sound.SampleRate);
    if (got <= 0) break;
    counter.Feed(std::span(frames).first(static_cast<size_t>(got) * channels), channels, first, out);
    first += got;
  }
  if (const auto error = ReadError(sound)) return "cannot read it: " + *error;
  if (counter.Gates() == 0) return "shorter than one gate";
  clockSummary = counter.ClockSummary();
  return {};
}

}  // namespace Tavric
