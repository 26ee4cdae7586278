#include "cli/live/LiveCount.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <limits>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "cli/CountFile.h"
#include "cli/FunctionCount.h"
#include "cli/MeasureFile.h"
#include "cli/RecordWriter.h"
#include "cli/RemoteGlue.h"
#include "cli/StatsOutput.h"
#include "cli/WarningTally.h"
#include "cli/Writers.h"
#include "cli/live/LiveInput.h"
#include "highres/ReadingText.h"
#include "highres/functions/FunctionAnalyser.h"
#include "measurement/Averaging.h"
#include "measurement/GateLimits.h"
#include "measurement/MeasurementStep.h"

namespace Tavric {

namespace {

constexpr uint32_t Rate = DefaultSampleRate;

// Our lines go to the stream stderr was when the program started: the sound libraries print
// through the C stream `stderr` (PortAudio's failed calls when a server goes away), which live
// input points at /dev/null.
std::FILE* const OwnStderr = stderr;

void Say(const std::string& text) {
  std::fprintf(OwnStderr, "tavric-count: %s\n", text.c_str());
}

// One way of counting the buffers: each takes a buffer of one channel (two with a reference),
// its first frame's number and whether input was lost before it.
class LiveCounter {
 public:
  virtual ~LiveCounter() = default;
  // Seconds between readings.
  [[nodiscard]] virtual double Tau0() const = 0;
  virtual void Count(std::span<const int16_t> samples, int64_t first, bool afterGap) = 0;
  // The summary for stderr gains what the counter adds up once input ends.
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
      : Window(options), Lines(out, options.GateColumns) {}

  [[nodiscard]] double Tau0() const override { return 1; }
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
  GateReadings(const CountOptions& options, RecordSink& record) : Window(options), Checked(options, record) {}

  [[nodiscard]] double Tau0() const override { return 1; }
  void Count(std::span<const int16_t> samples, int64_t first, bool afterGap) override {
    Checked.NextStartsAt(static_cast<double>(first) / Rate, afterGap);
    Checked.Add(++Seconds, Window.Analyse(samples), samples);
  }

 private:
  WindowCount Window;
  GateCounterReadings Checked;
  int64_t Seconds = 0;
};

// A method's gates, or the signal against a reference on the two channels; a gate after lost
// input says "gap".
class MeasuredGates final : public LiveCounter {
 public:
  MeasuredGates(const CountOptions& options, size_t channels, RecordSink& record)
      : Gates(MakeGateMeasurement(options, Rate, channels)), Frames(Rate * channels), Record(record) {}
  [[nodiscard]] double Tau0() const override { return static_cast<double>(Gates->GateSamples()) / Rate; }
  void Count(std::span<const int16_t> samples, int64_t first, bool /*afterGap*/) override {
    const size_t count = std::min(samples.size(), Frames.size());
    for (size_t i = 0; i < count; ++i) Frames[i] = samples[i];
    Gates->Feed(std::span(Frames).first(count), first, Record);
  }
  void Finish(std::string& summary) override {
    if (const std::string clock = Gates->Summary(); !clock.empty()) summary += "; " + clock;
  }

 private:
  std::unique_ptr<GateMeasurement> Gates;
  std::vector<double> Frames;
  RecordSink& Record;
};

// --scpi: each buffer goes to the SCPI server's measurement, not to the output.
class ServedGates final : public LiveCounter {
 public:
  explicit ServedGates(ScpiCounter& counter) : Counter(counter) {}
  [[nodiscard]] double Tau0() const override { return 1; }
  void Count(std::span<const int16_t> samples, int64_t /*first*/, bool afterGap) override {
    if (afterGap) Counter.Gap();
    Counter.Feed(samples, Rate);
  }

 private:
  ScpiCounter& Counter;
};

double Now() {
  return std::chrono::duration<double>(std::chrono::system_clock::now().time_since_epoch()).count();
}

// --function: the function analyser that measures files, on channel A and, for the functions of
// two, B (the other of the first two); for period, the frequency method's counter, whose readings
// `Periods` turns into periods. Each gate's line written as it ends, the whole-record formats and
// the statistics once input ends.
class FunctionGates final : public LiveCounter {
 public:
  FunctionGates(const CountOptions& options, OutputBuffer& out, OutputBuffer* stats)
      : Options(options),
        Two(UsesTwoChannels(options.Function)),
        A(Rate),
        B(Two ? Rate : 0),
        Out(out),
        Stats(stats),
        Periods(Gates) {
    if (options.Function == CounterFunction::Period) {
      if (options.Method == Method::Gate) {
        Frequency = std::make_unique<GateReadings>(options, Periods);
      } else {
        Frequency = std::make_unique<MeasuredGates>(options, 1, Periods);
      }
    } else {
      Analyser.emplace(FunctionSettingsOf(options, Rate));
    }
  }
  [[nodiscard]] double Tau0() const override {
    return Frequency ? Frequency->Tau0() : static_cast<double>(Analyser->GateSamples()) / Rate;
  }
  void Count(std::span<const int16_t> samples, int64_t first, bool afterGap) override {
    const size_t channels = Two ? 2 : 1;
    const size_t count = std::min(samples.size() / channels, A.size());
    if (!Start) Start = Now() - static_cast<double>(first + static_cast<int64_t>(count)) / Rate;
    Gates.Readings.clear();
    if (Frequency) {
      Frequency->Count(samples, first, afterGap);
    } else {
      const size_t channelA = Two ? static_cast<size_t>(Options.Channel - 1) : 0;
      for (size_t k = 0; k < count; ++k) {
        A[k] = samples[k * channels + channelA];
        if (Two) B[k] = samples[k * channels + 1 - channelA];
      }
      Analyser->Feed(std::span(A).first(count), std::span(B).first(Two ? count : 0), first, Gates);
    }
    Text.clear();
    AppendFunctionLines(Gates.Readings, Start, {}, Options, Text);
    Out.Append(Text);
    for (const FunctionReading& reading : Gates.Readings) Tally.Add(reading);
    if (Options.Format->WholeRecord() || Options.Stats || Stats != nullptr)
      Record.insert(Record.end(), Gates.Readings.begin(), Gates.Readings.end());
  }
  void Finish(std::string& summary) override {
    for (const std::string& line : Tally.Lines(Options)) summary += "; " + line;
    if (Record.empty()) return;
    Text.clear();
    AppendFunctionEnd(Record, Tau0(), {}, Options, Text, Stats);
    Out.Append(Text);
  }

 private:
  struct Collected final : FunctionSink {
    void Add(const FunctionReading& reading) override { Readings.push_back(reading); }
    std::vector<FunctionReading> Readings;
  };
  const CountOptions& Options;
  bool Two;
  std::vector<double> A, B;
  OutputBuffer& Out;
  OutputBuffer* Stats;
  Collected Gates;
  PeriodReadings Periods;
  std::optional<FunctionAnalyser> Analyser;
  std::unique_ptr<LiveCounter> Frequency;
  std::optional<double> Start;
  std::string Text;
  FunctionTally Tally;
  std::vector<FunctionReading> Record;
};

std::unique_ptr<LiveCounter> MakeCounter(const CountOptions& options, OutputBuffer& out, OutputBuffer* stats,
                                         RecordSink& record) {
  switch (AnalysisOf(options)) {
    case Analysis::GateLines:
      return std::make_unique<GateSeconds>(options, out);
    case Analysis::GateReadings:
      return std::make_unique<GateReadings>(options, record);
    case Analysis::HighResolution:
      return std::make_unique<MeasuredGates>(options, 1, record);
    case Analysis::Referenced:
      return std::make_unique<MeasuredGates>(options, 2, record);
    case Analysis::Function:
      return std::make_unique<FunctionGates>(options, out, stats);
  }
  return nullptr;
}

}  // namespace

int CountLive(const CountOptions& options, WaveInApi& api, InputChooser& inputs, std::FILE* out,
              const std::atomic<bool>& stop) {
  const std::vector<InputDevice> list = inputs.Inputs();
  const std::string_view name = options.Device->empty() ? SystemDefaultName : *options.Device;
  const auto index = FindInput(list, name);
  if (!index) {
    std::fprintf(OwnStderr, "tavric-count: %s", UnknownInputText(name, list).c_str());
    return 2;
  }
  if (options.ReferenceHz && !ReferenceHzValid(*options.ReferenceHz, Rate)) {
    Say("a reference of " + FixedText(*options.ReferenceHz, 2, '.') +
        " Hz lies not below half the sample rate of 44100 Hz");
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
  const bool stereo = options.Referenced() || (!served && UsesTwoChannels(options.Function));
  const uint16_t channels = stereo ? 2 : 1;
  const auto channel = static_cast<uint16_t>(stereo ? 0 : options.Channel - 1);
  if (const std::string error = live.Start(input, channels, channel, Rate); !error.empty()) {
    Say(error);
    return 2;
  }

  StatisticsFile stats(options);
  if (!stats.Error().empty()) {
    Say(stats.Error());
    return 2;
  }
  OutputBuffer lines(out);
  RecordWriter record(options, stats.Buffer());
  const std::unique_ptr<LiveCounter> counter =
      served ? std::make_unique<ServedGates>(*served) : MakeCounter(options, lines, stats.Buffer(), record);
  std::string header;
  const Analysis analysis = AnalysisOf(options);
  const bool records = !served && analysis != Analysis::GateLines && analysis != Analysis::Function;
  if (records) options.Format->Header(options, header);
  if (!served && analysis == Analysis::Function) AppendFunctionHeader(options, header);
  lines.Append(header);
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
    // The buffer's first frame was taken a buffer's length before it arrived.
    if (seconds == 0) record.Begin(counter->Tau0(), Now() - static_cast<double>(frames + count) / Rate);
    counter->Count(buffer->Samples, frames, buffer->FramesLost > 0);
    record.MoveTo(lines);
    frames += count;
    ++seconds;
    written = lines.Flush();
  }
  const std::string ended = live.EndReason();
  live.Stop();
  if (served) served->End();
  // A reader that closed its end (`| head`) has what it wanted: input ends as a file's does.
  if (lines.Closed()) return 0;
  std::string summary = input.Name + ": " + std::to_string(seconds) +
                        (seconds == 1 ? " second" : " seconds") + " of input, " + std::to_string(lost) +
                        (lost == 1 ? " buffer" : " buffers") + " lost";
  if (seconds > 0 && records)
    for (const std::string& line : record.Finish()) summary += "; " + line;
  counter->Finish(summary);
  record.MoveTo(lines);
  if (stats.Buffer() != nullptr && !stats.Buffer()->Flush()) Say(*options.StatsFile + ": cannot write it");
  if (!written || !lines.Flush()) {
    if (lines.Closed()) return 0;
    Say("cannot write the output");
    return 1;
  }
  Say(summary);
  if (!ended.empty()) {
    // Input that went away is no normal end: what follows the summary is lost.
    Say(input.Name + ": input lost: " + ended);
    return 2;
  }
  return 0;
}

}  // namespace Tavric
