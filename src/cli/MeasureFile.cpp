#include "cli/MeasureFile.h"

#include <sndfile.h>

#include <algorithm>
#include <cmath>
#include <numbers>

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

MeasuredFile MeasureFile(const std::string& path, const CountOptions& options) {
  MeasuredFile measured;
  const SoundFile sound = OpenSoundFile(path, options.Channel);
  if (!sound.Error.empty()) {
    measured.Error = sound.Error;
    return measured;
  }
  measured.StartTime = sound.StartTime;
  GateSettings settings;
  settings.Method = options.Method;
  settings.SampleRate = sound.SampleRate;
  settings.GateSeconds = options.GateSeconds;
  settings.TriggerLevel = options.TriggerLevel;
  settings.Prescaler = options.Prescaler;
  settings.CalibrationFactor = options.CalibrationFactor;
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
    const sf_count_t got = sf_readf_double(sound.File.get(), frames.data(), static_cast<sf_count_t>(blockFrames));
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

GateReading GateCounterReading(int64_t second, const BufferResult& result, const CountOptions& options) {
  GateReading reading;
  reading.Index = second - 1;
  reading.Start = static_cast<double>(second - 1);
  reading.Used = Method::Gate;
  const auto hz = ReadingInHz(result.Reading.Text, result.Reading.UnitPrefix, '.');
  reading.Valid = hz.has_value();
  reading.Frequency = hz.value_or(0);
  reading.Uncertainty = options.Prescaler * options.CalibrationFactor / 2 / std::sqrt(12.0);
  reading.Phase = std::nan("");
  const double peak = std::max(std::abs(result.Range.MinSample), std::abs(result.Range.MaxSample));
  reading.LevelDbfs = 20 * std::log10(peak / FullScale);
  reading.SnrDb = std::nan("");
  GateSignal signal;
  signal.Min = result.Range.MinSample;
  signal.Max = result.Range.MaxSample;
  signal.Frequency = result.CrossingCount / 2.0 / DefaultSampleRate;  // cycles per sample
  signal.WentAbove = signal.Max > options.TriggerLevel;
  signal.WentBelow = signal.Min < -options.TriggerLevel;
  if (Clipped(signal)) reading.Warnings.Add(Warning::Clipped);
  reading.Warnings.Bits |= CheckBand(signal, options.TriggerLevel).Warnings.Bits;
  return reading;
}

void GateCounterReadings::Add(int64_t second, const BufferResult& result) {
  Readings.push_back(GateCounterReading(second, result, Options));
}

}  // namespace Tavric
