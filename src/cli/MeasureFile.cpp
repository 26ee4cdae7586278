/*
 * Measures a sound file gate by gate. MeasureFile opens the file and checks the reference and the
 * length. It then builds a GateMeasurement: MethodGates for one method on the signal's channel, or
 * ReferencedGates against a reference. It feeds the measurement a second of frames at a time,
 * scaled to 16-bit units. Each finished gate passes through Counted to the caller's RecordSink,
 * and that count tells MeasureFile how many trailing samples fell short of a gate.
 * GateCounterReadings turns the gate counter's per-second results into GateReadings, taking level,
 * SNR and warnings from a reciprocal analyser that looks at the same samples.
 */
#include "cli/MeasureFile.h"

#include <sndfile.h>

#include <algorithm>
#include <cmath>
#include <utility>

#include "cli/ReferenceCount.h"
#include "cli/SoundFile.h"
#include "highres/ReadingText.h"
#include "measurement/GateLimits.h"
#include "measurement/ReadingFormat.h"

namespace Tavric {

namespace {

// Hands each reading on and counts them.
struct Counted final : RecordSink {
  RecordSink& Next;
  int64_t Readings = 0;
  explicit Counted(RecordSink& next) : Next(next) {}
  void Begin(double tau0, std::optional<double> startTime) override { Next.Begin(tau0, startTime); }
  void Add(const GateReading& reading) override {
    ++Readings;
    Next.Add(reading);
  }
  // Referenced readings arrive with their clock and are counted the same way.
  void Add(const GateReading& reading, const ClockScale& clock) override {
    ++Readings;
    Next.Add(reading, clock);
  }
};

}  // namespace

// The quantization step is left at GateSettings' default here; MakeGateMeasurement sets it through
// Quantized.
GateSettings MeasureSettings(const CountOptions& options, double sampleRate) {
  GateSettings settings;
  settings.Method = options.Method;
  settings.SampleRate = sampleRate;
  settings.GateSeconds = options.GateSeconds;
  settings.TriggerLevel = options.TriggerLevel;
  settings.Prescaler = options.Prescaler;
  settings.CalibrationFactor = options.CalibrationFactor;
  return settings;
}

namespace {

GateSettings Quantized(GateSettings settings, double step) {
  settings.QuantizationStep = step;
  return settings;
}

class MethodGates final : public GateMeasurement {
 public:
  MethodGates(const CountOptions& options, double sampleRate, size_t channels, double quantizationStep)
      : Analyser(Quantized(MeasureSettings(options, sampleRate), quantizationStep)),
        Channels(channels),
        Signal(channels == 1 ? 0 : static_cast<size_t>(options.Channel - 1)),
        Samples(static_cast<size_t>(std::max(sampleRate, 1.0))) {}
  [[nodiscard]] int64_t GateSamples() const override { return Analyser.GateSamples(); }
  void Feed(std::span<const double> frames, int64_t first, RecordSink& record) override {
    // Integer division ignores a trailing partial frame.
    const size_t count = frames.size() / Channels;
    // Frames are deinterleaved in chunks no longer than Samples, so Feed never allocates. Each
    // chunk's first frame number advances by `start`, so the analyser sees one continuous run. For
    // example, with 2 channels and Signal 1, frame k of the chunk is frames[(start + k) * 2 + 1].
    for (size_t start = 0; start < count; start += Samples.size()) {
      const size_t part = std::min(Samples.size(), count - start);
      for (size_t k = 0; k < part; ++k) Samples[k] = frames[(start + k) * Channels + Signal];
      Analyser.Feed(std::span(Samples).first(part), first + static_cast<int64_t>(start), record);
    }
  }

 private:
  GateAnalyser Analyser;
  size_t Channels, Signal;
  std::vector<double> Samples;
};

class ReferencedGates final : public GateMeasurement {
 public:
  ReferencedGates(const CountOptions& options, double sampleRate, size_t channels)
      : Counter(options, sampleRate, channels) {}
  [[nodiscard]] int64_t GateSamples() const override { return Counter.GateSamples(); }
  void Feed(std::span<const double> frames, int64_t first, RecordSink& record) override {
    Counter.Feed(frames, first, record);
  }
  [[nodiscard]] std::string Summary() const override { return Counter.ClockSummary(); }
  // With no gates at all this is true, so the no-correction error is reserved for gates that were
  // measured and none of which was corrected.
  [[nodiscard]] bool AnyCorrected() const override { return Counter.Gates() == 0 || Counter.Corrected() > 0; }

 private:
  ReferencedCounter Counter;
};

}  // namespace

std::unique_ptr<GateMeasurement> MakeGateMeasurement(const CountOptions& options, double sampleRate,
                                                     size_t channels, double quantizationStep) {
  // A reference decides the kind. The quantization step is only used by the method's gates.
  if (options.Referenced()) return std::make_unique<ReferencedGates>(options, sampleRate, channels);
  return std::make_unique<MethodGates>(options, sampleRate, channels, quantizationStep);
}

MeasuredFile MeasureFile(const std::string& path, const CountOptions& options, RecordSink& record) {
  MeasuredFile measured;
  // With a reference, two channels are required; otherwise the file must hold --channel.
  const SoundFile sound = OpenSoundFile(path, options.Referenced() ? 2 : options.Channel);
  if (!sound.Error.empty()) {
    measured.Error = sound.Error;
    return measured;
  }
  // A reference must lie below half the sample rate.
  if (options.ReferenceHz && !ReferenceHzValid(*options.ReferenceHz, sound.SampleRate)) {
    measured.Error = "a reference of " + FixedText(*options.ReferenceHz, 2, '.') +
                     " Hz lies not below half the sample rate of " + std::to_string(sound.SampleRate) + " Hz";
    return measured;
  }
  // Before the analyser allocates a gate: a header's rate says nothing of what the file holds.
  if (sound.Frames < std::llround(options.GateSeconds * sound.SampleRate)) {
    // CutShort's explanation is preferred when the file is truncated.
    measured.Error = CutShort(sound, sound.Frames)
                         .value_or("shorter than one gate (" + std::to_string(sound.Frames) + " samples)");
    return measured;
  }
  const auto channels = static_cast<size_t>(sound.Channels);
  const std::unique_ptr<GateMeasurement> gates =
      MakeGateMeasurement(options, sound.SampleRate, channels, sound.Step);
  // The sink learns the gate length before any reading: 96000 samples at 48000 Hz gives tau0 2 s.
  record.Begin(static_cast<double>(gates->GateSamples()) / sound.SampleRate, sound.StartTime);

  // A second of frames at a time, or what the file holds; libsndfile scales every format to full
  // scale 1.0.
  const auto blockFrames = static_cast<size_t>(std::clamp<int64_t>(sound.Frames, 1, sound.SampleRate));
  std::vector<double> frames(blockFrames * channels);
  Counted sink(record);
  int64_t first = 0;
  for (;;) {
    const sf_count_t got =
        sf_readf_double(sound.File.get(), frames.data(), static_cast<sf_count_t>(blockFrames));
    // A read of zero or less ends the loop either at the end of the file or on a failure; the
    // checks below tell the two apart.
    if (got <= 0) break;
    const auto values = std::span(frames).first(static_cast<size_t>(got) * channels);
    for (double& value : values) value *= FullScale;
    gates->Feed(values, first, sink);
    first += got;
  }
  // The samples read beyond those of finished gates. For example, 100000 frames with 2 gates of
  // 48000 leaves 4000.
  const int64_t leftOver = first - sink.Readings * gates->GateSamples();
  // The checks run in order: truncation, then a read error, then no gate at all. A note and
  // summary are given only when none of these applies.
  if (const auto cut = CutShort(sound, first)) {
    measured.Error = *cut;
  } else if (const auto error = ReadError(sound)) {
    measured.Error = "cannot read it: " + *error;
  } else if (sink.Readings == 0) {
    measured.Error = "shorter than one gate (" + std::to_string(first) + " samples)";
  } else {
    if (leftOver > 0)
      measured.Note = "last " + std::to_string(leftOver) + " samples (less than one gate) not measured";
    measured.Summary = gates->Summary();
    // Without any corrected reading this counts as an error, but the readings already written
    // stand.
    if (!gates->AnyCorrected()) {
      measured.Error = NoReadingCorrected;
      measured.ReadingsWritten = true;
    }
  }
  return measured;
}

namespace {

// The step of a reading as the read-out shows it: a unit of its last digit ("1000" Hz: 1 Hz).
double StepInHz(std::string_view text, char unitPrefix) {
  // Counts the digits after the point; a text without a point has none.
  const size_t point = text.find('.');
  const auto decimals = point == std::string_view::npos ? 0 : static_cast<int>(text.size() - point - 1);
  // ReadingInHz("1", …) gives the size of one unit of the prefix, or 1 if it cannot be read. For
  // example, a unit of 1000 Hz and "12.345", with 3 decimals, give a step of 1 Hz.
  return ReadingInHz("1", unitPrefix, '.').value_or(1) * std::pow(10.0, -decimals);
}

// The checker is reciprocal, at the default rate and the same trigger level. It uses no prescaler
// or calibration, because only its level, SNR, warnings and safe level are taken.
GateSettings CheckerSettings(const CountOptions& options) {
  GateSettings settings;
  settings.Method = Method::Reciprocal;
  settings.SampleRate = DefaultSampleRate;
  settings.TriggerLevel = options.TriggerLevel;
  return settings;
}

}  // namespace

GateCounterReadings::GateCounterReadings(const CountOptions& options, RecordSink& record)
    : Options(options), Sink(record), Checker(CheckerSettings(options)), Wide(DefaultSampleRate) {}

void GateCounterReadings::Add(int64_t second, const BufferResult& result, std::span<const int16_t> samples) {
  std::copy(samples.begin(), samples.end(), Wide.begin());
  // The checker sees the same samples, numbered from (second − 1) × the rate so consecutive
  // seconds form one run. Checked keeps its latest reading.
  Checker.Feed(std::span(Wide).first(samples.size()), (second - 1) * DefaultSampleRate, Checked);
  GateReading reading;
  reading.Index = second - 1;
  // A start from NextStartsAt is used once and then cleared. Otherwise the second's start is
  // second − 1.
  reading.Start = NextStart.value_or(static_cast<double>(second - 1));
  NextStart.reset();
  // Reads the gap flag and clears it, so only the first second after lost input is marked.
  if (std::exchange(NextAfterGap, false)) reading.Warnings.Add(Warning::Gap);
  reading.Used = Method::Gate;
  const auto hz = ReadingInHz(result.Reading.Text, result.Reading.UnitPrefix, '.');
  // A read-out that cannot be parsed gives an invalid reading with frequency 0.
  reading.Valid = hz.has_value();
  reading.Frequency = hz.value_or(0);
  // Half a count a second, and the read-out's rounding to its step: each uniform.
  const double halfCount = Options.Prescaler * Options.CalibrationFactor / 2;
  // With prescaler 1 and factor 1, halfCount is 0.5. A step of 1 Hz then gives hypot 1.118, and
  // 1.118 / √12 ≈ 0.323 Hz.
  reading.Uncertainty =
      std::hypot(halfCount, StepInHz(result.Reading.Text, result.Reading.UnitPrefix)) / std::sqrt(12.0);
  // The gate counter gives no phase, so the field is NaN.
  reading.Phase = std::nan("");
  reading.LevelDbfs = Checked.Reading.LevelDbfs;
  reading.SnrDb = Checked.Reading.SnrDb;
  // OR-ing the checker's warnings in keeps the gap warning set above.
  reading.Warnings.Bits |= Checked.Reading.Warnings.Bits;
  reading.SafeTriggerLevel = Checked.Reading.SafeTriggerLevel;
  Sink.Add(reading);
}

}  // namespace Tavric
