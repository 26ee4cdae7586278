#include "cli/live/LiveCount.h"

#include <cmath>
#include <limits>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "cli/CountFile.h"
#include "cli/GateOutput.h"
#include "cli/MeasureFile.h"
#include "cli/ReadingStream.h"
#include "cli/ReferenceCount.h"
#include "cli/RemoteGlue.h"
#include "cli/live/LiveInput.h"
#include "measurement/Averaging.h"
#include "measurement/MeasurementStep.h"

namespace Tavric {

namespace {

constexpr uint32_t Rate = DefaultSampleRate;

void Say(const std::string& text) {
  std::fprintf(stderr, "tavric-count: %s\n", text.c_str());
}

// One way of counting the buffers: each takes a buffer of one channel (two with a reference),
// its first frame's number and whether input was lost before it.
class LiveCounter {
 public:
  virtual ~LiveCounter() = default;
  virtual void Count(std::span<const int16_t> samples, int64_t first, bool afterGap) = 0;
  // What is written once input ends: the whole record and statistics where asked for; the
  // summary for stderr gains what the readings add up to.
  virtual void Finish(std::string& /*summary*/) {}
};

// The window's count of each buffer, with its averaging.
class WindowCount {
 public:
  explicit WindowCount(const CountOptions& options) : Options(options) {
    State.MeasureEnabled = true;
    State.Counting.Prescaler = options.Prescaler;
    State.Counting.CalibrationFactor = options.CalibrationFactor;
    Averaging.AverageSpan = options.Average ? AveragingOn : AveragingOff;
    ClearHistory(Averaging);
  }
  BufferResult Analyse(std::span<const int16_t> samples) {
    return AnalyseBuffer(reinterpret_cast<const std::byte*>(samples.data()), Options.TriggerLevel, State,
                         Averaging, '.');
  }

 private:
  const CountOptions& Options;
  MeasurementState State;
  AveragingState Averaging;
};

// The gate counter's own lines, one a second.
class GateSeconds final : public LiveCounter {
 public:
  GateSeconds(const CountOptions& options, OutputBuffer& out)
      : Window(options), Lines(out, options.Format == OutputFormat::Tsv) {}

  void Count(std::span<const int16_t> samples, int64_t /*first*/, bool afterGap) override {
    const BufferResult result = Window.Analyse(samples);
    if (afterGap) Lines.MarkGap();
    Lines.Add(++Seconds, result, samples);
  }

 private:
  WindowCount Window;
  SecondLines Lines;
  int64_t Seconds = 0;
};

// The gate counter's seconds as readings, for what its own lines do not show: statistics,
// fractional deviations, csv and the whole-record formats.
class GateReadings final : public LiveCounter {
 public:
  GateReadings(const CountOptions& options, OutputBuffer& out)
      : Window(options), Checked(options), Stream(options, 1, out) {
    Checked.Readings.reserve(1);
  }

  void Count(std::span<const int16_t> samples, int64_t first, bool afterGap) override {
    Checked.Add(++Seconds, Window.Analyse(samples), samples);
    GateReading& reading = Checked.Readings.back();
    reading.Start = static_cast<double>(first) / Rate;
    if (afterGap) reading.Warnings.Add(Warning::Gap);
    Stream.Add(reading);
    Checked.Readings.clear();
  }
  void Finish(std::string& summary) override { Stream.Finish(summary); }

 private:
  WindowCount Window;
  GateCounterReadings Checked;
  ReadingStream Stream;
  int64_t Seconds = 0;
};

// fit, reciprocal or auto in gates of any length; a gate after lost input says "gap".
class HighResolutionGates final : public LiveCounter {
 public:
  HighResolutionGates(const CountOptions& options, OutputBuffer& out)
      : Analyser(MeasureSettings(options, Rate)),
        Samples(Rate),
        Stream(options, static_cast<double>(Analyser.GateSamples()) / Rate, out) {}

  void Count(std::span<const int16_t> samples, int64_t first, bool /*afterGap*/) override {
    for (size_t i = 0; i < samples.size(); ++i) Samples[i] = samples[i];
    Analyser.Feed(std::span(Samples).first(samples.size()), first, Stream);
  }
  void Finish(std::string& summary) override { Stream.Finish(summary); }

 private:
  GateAnalyser Analyser;
  std::vector<double> Samples;
  ReadingStream Stream;
};

// The signal and a reference on the two channels.
class ReferencedGates final : public LiveCounter {
 public:
  ReferencedGates(const CountOptions& options, OutputBuffer& out)
      : Counter(options, Rate), Stream(options, Counter.GateSeconds(), out) {}
  void Count(std::span<const int16_t> samples, int64_t first, bool /*afterGap*/) override {
    Counter.Feed(samples, 2, first, Stream);
  }
  void Finish(std::string& summary) override {
    Stream.Finish(summary);
    if (const std::string clock = Counter.ClockSummary(); !clock.empty()) summary += "; " + clock;
  }

 private:
  ReferencedCounter Counter;
  ReadingStream Stream;
};

// --scpi: each buffer goes to the SCPI server's measurement, not to the output.
class ServedGates final : public LiveCounter {
 public:
  explicit ServedGates(ScpiCounter& counter) : Counter(counter) {}
  void Count(std::span<const int16_t> samples, int64_t /*first*/, bool afterGap) override {
    if (afterGap) Counter.Gap();
    Counter.Feed(samples, Rate);
  }

 private:
  ScpiCounter& Counter;
};

std::unique_ptr<LiveCounter> MakeCounter(const CountOptions& options, OutputBuffer& out) {
  if (options.Referenced()) return std::make_unique<ReferencedGates>(options, out);
  if (options.PlainGateCount()) return std::make_unique<GateSeconds>(options, out);
  if (options.Method == Method::Gate) return std::make_unique<GateReadings>(options, out);
  return std::make_unique<HighResolutionGates>(options, out);
}

}  // namespace

int CountLive(const CountOptions& options, WaveInApi& api, InputChooser& inputs, std::FILE* out,
              const std::atomic<bool>& stop) {
  const std::vector<InputDevice> list = inputs.Inputs();
  const std::string_view name = options.Device->empty() ? SystemDefaultName : *options.Device;
  const auto index = FindInput(list, name);
  if (!index) {
    std::fprintf(stderr, "tavric-count: %s", UnknownInputText(name, list).c_str());
    return 2;
  }
  const InputDevice& input = list[*index];
  // Listening before input starts: a client may ask at once.
  std::optional<ScpiCounter> served;
  if (options.Scpi) {
    served.emplace(options);
    if (const std::string error = served->Listen(); !error.empty()) {
      Say(error);
      return 2;
    }
    Say("serving SCPI on port " + std::to_string(served->Port()));
  }
  LiveInput live(api, inputs);
  const bool referenced = options.Referenced();
  const uint16_t channels = referenced ? 2 : 1;
  const auto channel = static_cast<uint16_t>(referenced ? 0 : options.Channel - 1);
  if (const std::string error = live.Start(input, channels, channel, Rate); !error.empty()) {
    Say(error);
    return 2;
  }

  OutputBuffer lines(out);
  const std::unique_ptr<LiveCounter> counter =
      served ? std::make_unique<ServedGates>(*served) : MakeCounter(options, lines);
  const int64_t limit =
      options.Seconds ? std::llround(*options.Seconds * Rate) : std::numeric_limits<int64_t>::max();
  int64_t frames = 0;
  int64_t seconds = 0, lost = 0;
  bool written = lines.Flush();  // csv's header at once
  while (written && frames < limit) {
    const auto buffer = live.Next(stop);
    if (!buffer) break;
    if (buffer->FramesLost > 0) {
      ++lost;
      frames += buffer->FramesLost;
    }
    const auto count = static_cast<int64_t>(buffer->Samples.size() / channels);
    if (frames + count > limit) break;  // past --seconds: not counted
    counter->Count(buffer->Samples, frames, buffer->FramesLost > 0);
    frames += count;
    ++seconds;
    written = lines.Flush();
  }
  live.Stop();
  if (served) served->End();
  std::string summary = input.Name + ": " + std::to_string(seconds) +
                        (seconds == 1 ? " second" : " seconds") + " of input, " + std::to_string(lost) +
                        (lost == 1 ? " buffer" : " buffers") + " lost";
  counter->Finish(summary);
  if (!written || !lines.Flush()) {
    Say("cannot write the output");
    return 1;
  }
  Say(summary);
  return 0;
}

}  // namespace Tavric
