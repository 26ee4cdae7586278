#include "cli/MeasureFile.h"

#include <sndfile.h>

#include <algorithm>
#include <cmath>
#include <utility>

#include "cli/SoundFile.h"
#include "measurement/ReadingFormat.h"

namespace Tavric {

namespace {

// Hands each reading on and counts them.
struct Counted : ReadingSink {
  ReadingSink& Next;
  int64_t Readings = 0;
  explicit Counted(ReadingSink& next) : Next(next) {}
  void Add(const GateReading& reading) override {
    ++Readings;
    Next.Add(reading);
  }
};

}  // namespace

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

MeasuredFile MeasureFile(const std::string& path, const CountOptions& options, RecordSink& record) {
  MeasuredFile measured;
  const SoundFile sound = OpenSoundFile(path, options.Channel);
  if (!sound.Error.empty()) {
    measured.Error = sound.Error;
    return measured;
  }
  // Before the analyser allocates a gate: a header's rate says nothing of what the file holds.
  if (sound.Frames < std::llround(options.GateSeconds * sound.SampleRate)) {
    measured.Error = CutShort(sound, sound.Frames)
                         .value_or("shorter than one gate (" + std::to_string(sound.Frames) + " samples)");
    return measured;
  }
  GateAnalyser analyser(MeasureSettings(options, sound.SampleRate));
  record.Begin(static_cast<double>(analyser.GateSamples()) / sound.SampleRate, sound.StartTime);

  // A second of frames at a time, or what the file holds; libsndfile scales every format to full
  // scale 1.0.
  const auto channels = static_cast<size_t>(sound.Channels);
  const auto channel = static_cast<size_t>(options.Channel - 1);
  const auto blockFrames = static_cast<size_t>(std::clamp<int64_t>(sound.Frames, 1, sound.SampleRate));
  std::vector<double> frames(blockFrames * channels);
  std::vector<double> samples(blockFrames);
  Counted sink(record);
  int64_t first = 0;
  for (;;) {
    const sf_count_t got =
        sf_readf_double(sound.File.get(), frames.data(), static_cast<sf_count_t>(blockFrames));
    if (got <= 0) break;
    const auto count = static_cast<size_t>(got);
    for (size_t k = 0; k < count; ++k) samples[k] = frames[k * channels + channel] * FullScale;
    analyser.Feed(std::span(samples).first(count), first, sink);
    first += got;
  }
  const int64_t leftOver = first - sink.Readings * analyser.GateSamples();
  if (const auto cut = CutShort(sound, first)) {
    measured.Error = *cut;
  } else if (const auto error = ReadError(sound)) {
    measured.Error = "cannot read it: " + *error;
  } else if (sink.Readings == 0) {
    measured.Error = "shorter than one gate (" + std::to_string(first) + " samples)";
  } else if (leftOver > 0) {
    measured.Note = "last " + std::to_string(leftOver) + " samples (less than one gate) not measured";
  }
  return measured;
}

namespace {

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
  Checker.Feed(std::span(Wide).first(samples.size()), (second - 1) * DefaultSampleRate, Checked);
  GateReading reading;
  reading.Index = second - 1;
  reading.Start = NextStart.value_or(static_cast<double>(second - 1));
  NextStart.reset();
  if (std::exchange(NextAfterGap, false)) reading.Warnings.Add(Warning::Gap);
  reading.Used = Method::Gate;
  const auto hz = ReadingInHz(result.Reading.Text, result.Reading.UnitPrefix, '.');
  reading.Valid = hz.has_value();
  reading.Frequency = hz.value_or(0);
  reading.Uncertainty = Options.Prescaler * Options.CalibrationFactor / 2 / std::sqrt(12.0);
  reading.Phase = std::nan("");
  reading.LevelDbfs = Checked.Reading.LevelDbfs;
  reading.SnrDb = Checked.Reading.SnrDb;
  reading.Warnings.Bits |= Checked.Reading.Warnings.Bits;
  reading.SafeTriggerLevel = Checked.Reading.SafeTriggerLevel;
  Sink.Add(reading);
}

}  // namespace Tavric
