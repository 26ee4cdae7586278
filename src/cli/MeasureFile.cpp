#include "cli/MeasureFile.h"

#include <sndfile.h>

#include <algorithm>
#include <cmath>

#include "cli/SoundFile.h"
#include "measurement/ReadingFormat.h"

namespace Tavric {

namespace {

struct Collected : ReadingSink {
  std::vector<GateReading>& Readings;
  explicit Collected(std::vector<GateReading>& readings) : Readings(readings) {}
  void Add(const GateReading& reading) override { Readings.push_back(reading); }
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

MeasuredFile MeasureFile(const std::string& path, const CountOptions& options) {
  MeasuredFile measured;
  const SoundFile sound = OpenSoundFile(path, options.Channel);
  if (!sound.Error.empty()) {
    measured.Error = sound.Error;
    return measured;
  }
  measured.StartTime = sound.StartTime;
  GateSettings settings = MeasureSettings(options, sound.SampleRate);
  settings.QuantizationStep = sound.Step;
  GateAnalyser analyser(settings);
  measured.GateSeconds = static_cast<double>(analyser.GateSamples()) / sound.SampleRate;
  if (sound.Frames < analyser.GateSamples()) {
    measured.Error = "shorter than one gate (" + std::to_string(sound.Frames) + " samples)";
    return measured;
  }

  // A second of frames at a time; libsndfile scales every format to full scale 1.0.
  const auto channels = static_cast<size_t>(sound.Channels);
  const auto channel = static_cast<size_t>(options.Channel - 1);
  const auto blockFrames = static_cast<size_t>(std::max(sound.SampleRate, 1));
  std::vector<double> frames(blockFrames * channels);
  std::vector<double> samples(blockFrames);
  Collected sink(measured.Readings);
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
  const int64_t leftOver = first - static_cast<int64_t>(measured.Readings.size()) * analyser.GateSamples();
  if (const auto error = ReadError(sound)) {
    measured.Error = "cannot read it: " + *error;
  } else if (measured.Readings.empty()) {
    measured.Error = "shorter than one gate (" + std::to_string(first) + " samples)";
  } else if (leftOver > 0) {
    measured.Note = "last " + std::to_string(leftOver) + " samples (less than one gate) not measured";
  }
  return measured;
}

namespace {

// The step of a reading as the read-out shows it: a unit of its last digit ("1000" Hz: 1 Hz).
double StepInHz(std::string_view text, char unitPrefix) {
  const size_t point = text.find('.');
  const auto decimals = point == std::string_view::npos ? 0 : static_cast<int>(text.size() - point - 1);
  return ReadingInHz("1", unitPrefix, '.').value_or(1) * std::pow(10.0, -decimals);
}

GateSettings CheckerSettings(const CountOptions& options) {
  GateSettings settings;
  settings.Method = Method::Reciprocal;
  settings.SampleRate = DefaultSampleRate;
  settings.TriggerLevel = options.TriggerLevel;
  return settings;
}

}  // namespace

GateCounterReadings::GateCounterReadings(const CountOptions& options)
    : Options(options), Checker(CheckerSettings(options)), Wide(DefaultSampleRate) {}

void GateCounterReadings::Add(int64_t second, const BufferResult& result, std::span<const int16_t> samples) {
  std::copy(samples.begin(), samples.end(), Wide.begin());
  Checker.Feed(std::span(Wide).first(samples.size()), (second - 1) * DefaultSampleRate, Checked);
  GateReading reading;
  reading.Index = second - 1;
  reading.Start = static_cast<double>(second - 1);
  reading.Used = Method::Gate;
  const auto hz = ReadingInHz(result.Reading.Text, result.Reading.UnitPrefix, '.');
  reading.Valid = hz.has_value();
  reading.Frequency = hz.value_or(0);
  // Half a count a second, and the read-out's rounding to its step: each uniform.
  const double halfCount = Options.Prescaler * Options.CalibrationFactor / 2;
  reading.Uncertainty =
      std::hypot(halfCount, StepInHz(result.Reading.Text, result.Reading.UnitPrefix)) / std::sqrt(12.0);
  reading.Phase = std::nan("");
  reading.LevelDbfs = Checked.Reading.LevelDbfs;
  reading.SnrDb = Checked.Reading.SnrDb;
  reading.Warnings = Checked.Reading.Warnings;
  reading.SafeTriggerLevel = Checked.Reading.SafeTriggerLevel;
  Readings.push_back(reading);
}

}  // namespace Tavric
