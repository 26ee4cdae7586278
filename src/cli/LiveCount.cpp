/*
 * Counts live input from one sound input until it is stopped, the input ends, writing fails or
 * --seconds worth of frames is reached. CountLive chooses one of three LiveCounter kinds: the
 * signal against a reference, the gate counter's seconds, or the high-resolution methods. It feeds
 * that counter each buffer along with the buffer's first frame number, and flushes the output
 * after every buffer. Lost frames still advance the frame count, so later readings keep their
 * place in time. At the end, the counter's Finish adds statistics to stdout and its warnings or
 * clock error to the summary said on stderr.
 */
#include "cli/LiveCount.h"

#include <cmath>
#include <limits>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "cli/CountFile.h"
#include "cli/GateOutput.h"
#include "cli/LiveInput.h"
#include "cli/MeasureFile.h"
#include "cli/ReferenceCount.h"
#include "cli/StatsOutput.h"
#include "measurement/Averaging.h"
#include "measurement/MeasurementStep.h"

namespace Tavric {

namespace {

// Every live input is opened and counted at this one rate.
constexpr uint32_t Rate = DefaultSampleRate;

void Say(const std::string& text) {
  std::fprintf(stderr, "tavric-count: %s\n", text.c_str());
}

// One way of counting the buffers: each takes a buffer of one channel (two with a reference),
// its first frame's number and whether input was lost before it.
class LiveCounter {
 public:
  virtual ~LiveCounter() = default;
  virtual void Count(std::span<const int16_t> samples, int64_t first, bool afterGap, OutputBuffer& out) = 0;
  // What is said after the last line: statistics on stdout, a summary on stderr.
  virtual void Finish(OutputBuffer& /*out*/, std::string& /*summary*/) {}
};

// The gate counter of the window, one line a second.
class GateSeconds final : public LiveCounter {
 public:
  GateSeconds(const CountOptions& options, OutputBuffer& out)
      : Options(options), Lines(out, options.Format == OutputFormat::Tsv) {
    // The gate counter's state is set from the options once. ClearHistory starts averaging empty,
    // with the span chosen by --average.
    State.MeasureEnabled = true;
    State.Counting.Prescaler = options.Prescaler;
    State.Counting.CalibrationFactor = options.CalibrationFactor;
    Averaging.AverageSpan = options.Average ? AveragingOn : AveragingOff;
    ClearHistory(Averaging);
  }

  void Count(std::span<const int16_t> samples, int64_t /*first*/, bool afterGap,
             OutputBuffer& /*out*/) override {
    // The buffer is passed as raw bytes together with the trigger level and the state shared
    // across calls, with '.' as the decimal point.
    const BufferResult result = AnalyseBuffer(reinterpret_cast<const std::byte*>(samples.data()),
                                              Options.TriggerLevel, State, Averaging, '.');
    // The gap is marked before the second is added, so this second's line is the one that carries
    // it.
    if (afterGap) Lines.MarkGap();
    // Each buffer counts as one second, numbered from 1.
    Lines.Add(++Seconds, result, samples);
  }

 private:
  const CountOptions& Options;
  MeasurementState State;
  AveragingState Averaging;
  SecondLines Lines;
  int64_t Seconds = 0;
};

// fit, reciprocal or auto in gates of any length; a gate after lost input says "gap".
class HighResolutionGates final : public LiveCounter, ReadingSink {
 public:
  explicit HighResolutionGates(const CountOptions& options)
      : Options(options), Analyser(MeasureSettings(options, Rate)), Samples(Rate) {
    // Capacity for one, so the single-element assigns in Add reuse it.
    Gate.reserve(1);
    Series.Hz.reserve(1);
    Series.Tau0 = static_cast<double>(Analyser.GateSamples()) / Rate;
  }

  void Count(std::span<const int16_t> samples, int64_t first, bool /*afterGap*/, OutputBuffer& out) override {
    // Out must be set before Feed, because the analyser calls Add back during Feed and Add writes
    // to Out.
    Out = &out;
    for (size_t i = 0; i < samples.size(); ++i) Samples[i] = samples[i];
    Analyser.Feed(std::span(Samples).first(samples.size()), first, *this);
  }

  void Add(const GateReading& reading) override {
    // Each finished gate is printed at once as a one-reading series with no start time, so its
    // time column is in seconds.
    Gate.assign(1, reading);
    Series.Hz.assign(1, reading.Frequency);
    Text.clear();
    AppendReadings(Gate, Series, std::nullopt, Options, Text);
    Out->Append(Text);
    Tally.Add(reading);
    // Every reading is kept only for --stats, where Finish needs the whole series.
    if (Options.Stats) All.push_back(reading);
  }

  void Finish(OutputBuffer& out, std::string& summary) override {
    if (Options.Stats) {
      Text.clear();
      // The statistics use the same Tau0 as the lines, over every reading kept.
      AppendStatistics(SeriesOf(All, Series.Tau0), Options, Text);
      out.Append(Text);
    }
    // Each warning line is appended to the summary after "; ".
    for (const std::string& line : Tally.Summary(Options)) summary += "; " + line;
  }

 private:
  const CountOptions& Options;
  GateAnalyser Analyser;
  std::vector<double> Samples;
  std::vector<GateReading> Gate, All;
  ReadingSeries Series;
  WarningTally Tally;
  std::string Text;
  OutputBuffer* Out = nullptr;
};

// The signal and a reference on the two channels.
class ReferencedGates final : public LiveCounter {
 public:
  explicit ReferencedGates(const CountOptions& options) : Counter(options, Rate) {}
  void Count(std::span<const int16_t> samples, int64_t first, bool /*afterGap*/, OutputBuffer& out) override {
    // The buffer holds frames of two interleaved channels, signal and reference.
    Counter.Feed(samples, 2, first, out);
  }
  void Finish(OutputBuffer& /*out*/, std::string& summary) override {
    // The clock's summary is added only when the counter has one.
    if (const std::string clock = Counter.ClockSummary(); !clock.empty()) summary += "; " + clock;
  }

 private:
  ReferencedCounter Counter;
};

}  // namespace

int CountLive(const CountOptions& options, WaveInApi& api, InputChooser& inputs, std::FILE* out,
              const std::atomic<bool>& stop) {
  const std::vector<InputDevice> list = inputs.Inputs();
  const auto index = FindInput(list, *options.Device);
  // An unknown input lists the available inputs on stderr and exits with status 2.
  if (!index) {
    Say("no input \"" + *options.Device + "\"; the inputs are:");
    std::fputs(InputListText(list).c_str(), stderr);
    return 2;
  }
  const InputDevice& input = list[*index];
  LiveInput live(api, inputs);
  const bool referenced = options.Referenced();
  const uint16_t channels = referenced ? 2 : 1;
  // With a reference, both channels are recorded from channel 0. Otherwise only --channel, which
  // counts from 1, is recorded.
  const auto channel = static_cast<uint16_t>(referenced ? 0 : options.Channel - 1);
  if (const std::string error = live.Start(input, channels, channel, Rate); !error.empty()) {
    Say(error);
    return 2;
  }

  OutputBuffer lines(out);
  std::unique_ptr<LiveCounter> counter;
  // A reference takes precedence over --method gate.
  if (referenced) {
    counter = std::make_unique<ReferencedGates>(options);
  } else if (options.Method == Method::Gate) {
    counter = std::make_unique<GateSeconds>(options, lines);
  } else {
    counter = std::make_unique<HighResolutionGates>(options);
  }
  // The limit is in frames: --seconds 2.5 gives 2.5 × Rate, rounded. Without --seconds there is no
  // practical limit.
  const int64_t limit =
      options.Seconds ? std::llround(*options.Seconds * Rate) : std::numeric_limits<int64_t>::max();
  int64_t frames = 0;
  int64_t seconds = 0, lost = 0;
  bool written = true;
  while (written && frames < limit) {
    const auto buffer = live.Next(stop);
    // No buffer means input stopped or ended.
    if (!buffer) break;
    if (buffer->FramesLost > 0) {
      ++lost;
      // Frames that were lost still advance the frame count, so the next buffer's first frame
      // number reflects elapsed time.
      frames += buffer->FramesLost;
    }
    const auto count = static_cast<int64_t>(buffer->Samples.size() / channels);
    // A buffer that would cross the limit is dropped whole, not cut.
    if (frames + count > limit) break;  // past --seconds: not counted
    counter->Count(buffer->Samples, frames, buffer->FramesLost > 0, lines);
    frames += count;
    ++seconds;
    // The first failed write ends the loop.
    written = lines.Flush();
  }
  // Input is stopped before Finish, which may write more.
  live.Stop();
  // For example, "name: 1 second of input, 2 buffers lost". Finish then appends "; "-separated
  // lines to it.
  std::string summary = input.Name + ": " + std::to_string(seconds) +
                        (seconds == 1 ? " second" : " seconds") + " of input, " + std::to_string(lost) +
                        (lost == 1 ? " buffer" : " buffers") + " lost";
  counter->Finish(lines, summary);
  // Either an earlier failed write or a failed final flush gives status 1, and the summary is not
  // said.
  if (!written || !lines.Flush()) {
    Say("cannot write the output");
    return 1;
  }
  Say(summary);
  return 0;
}

}  // namespace Tavric
