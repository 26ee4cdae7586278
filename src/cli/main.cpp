// tavric-count: the measurement of the Tavric window run over recordings, one line per second,
// or the high-resolution methods in gates of any length, or the statistics of readings.
//
// A source (a sound file, standard input or a pipe, live input, a file of readings) feeds one
// analysis (the gate counter, a high-resolution method, either against a reference channel, or a
// counter's other functions), whose readings go to one writer (Writers()). Each is chosen once,
// here.

#include <cmath>
#include <cstdio>
#include <optional>
#include <span>
#include <string_view>
#include <utility>
#include <vector>

#include "cli/CountFile.h"
#include "cli/CountOptions.h"
#include "cli/FunctionCount.h"
#include "cli/LiveModule.h"
#include "cli/MeasureFile.h"
#include "cli/ReadingsFile.h"
#include "cli/RecordWriter.h"
#include "cli/ReferenceCount.h"
#include "cli/RemoteGlue.h"
#include "cli/StatsOutput.h"
#include "cli/WarningTally.h"
#include "cli/Writers.h"

namespace {

using namespace Tavric;

void Say(const std::string& path, const std::string& text) {
  std::fprintf(stderr, "tavric-count: %s: %s\n", path.c_str(), text.c_str());
}

struct FileOutcome {
  std::string Error;
  std::string Note;
  std::vector<std::string> Warnings;
  bool KeepReadings = false;  // written despite the error: each says what went wrong
};

// The warnings of readings that are not written.
class WarningsOnly final : public RecordSink {
 public:
  void Begin(double, std::optional<double>) override {}
  void Add(const GateReading& reading) override { Tally.Add(reading); }
  void Add(const GateReading& reading, const ClockScale&) override { Tally.Add(reading); }
  WarningTally Tally;
};

// The gate counter's own lines, written second by second; with any option past them, its
// doubtful seconds are summed up beside them.
class PlainGateLines : public SecondSink {
 public:
  PlainGateLines(OutputBuffer& out, const CountOptions& options) : Lines(out, options.GateColumns) {
    if (options.SayDoubtfulSeconds) Checked.emplace(options, Warnings);
  }
  void Add(int64_t second, const BufferResult& result, std::span<const int16_t> samples) override {
    Lines.Add(second, result, samples);
    if (Checked) Checked->Add(second, result, samples);
  }
  [[nodiscard]] bool UsesSamples() const override { return Checked.has_value(); }
  SecondLines Lines;
  WarningsOnly Warnings;
  std::optional<GateCounterReadings> Checked;
};

// Each analysis of a sound file (or standard input) feeds its readings to `record`.
FileOutcome CountPlain(const std::string& path, const CountOptions& options, MeasurementState& state,
                       AveragingState& averaging, OutputBuffer& out) {
  PlainGateLines lines(out, options);
  const FileCount count = CountFile(path, options, state, averaging, lines);
  FileOutcome outcome{count.Error, count.Note, {}};
  if (count.Error.empty() && lines.Checked) outcome.Warnings = lines.Warnings.Tally.Summary(options);
  return outcome;
}

FileOutcome GateReadings(const std::string& path, const CountOptions& options, MeasurementState& state,
                         AveragingState& averaging, RecordSink& record) {
  GateCounterReadings seconds(options, record);
  const FileCount count = CountFile(path, options, state, averaging, seconds);
  return {count.Error, count.Note, {}};
}

// A method's gates, with or without a reference.
FileOutcome Gates(const std::string& path, const CountOptions& options, RecordSink& record) {
  MeasuredFile measured = MeasureFile(path, options, record);
  FileOutcome outcome{std::move(measured.Error), std::move(measured.Note), {}, measured.ReadingsWritten};
  if (!measured.Summary.empty()) outcome.Warnings.push_back(std::move(measured.Summary));
  return outcome;
}

FileOutcome Function(const std::string& path, const CountOptions& options, OutputBuffer& out,
                     OutputBuffer* stats) {
  FunctionFile measured = CountFunctionFile(path, options, out, stats);
  return {std::move(measured.Error), std::move(measured.Note), std::move(measured.Warnings)};
}

// A file of readings: their statistics, the only table written.
FileOutcome Statistics(const std::string& path, const CountOptions& options, OutputBuffer& out) {
  const ReadingsFile file = ReadReadingsFile(path, options.Tau0);
  if (!file.Error.empty()) return {file.Error, file.Note, {}};
  if (std::string degenerate = DegenerateStatistics(file.Hz, options.Nominal); !degenerate.empty())
    return {std::move(degenerate), file.Note, {}};
  std::vector<GateReading> readings(file.Hz.size());
  for (size_t k = 0; k < readings.size(); ++k) {
    readings[k].Index = static_cast<int64_t>(k);
    readings[k].Start = static_cast<double>(k) * file.Tau0;
    readings[k].Frequency = file.Hz[k];
    readings[k].Phase = std::nan("");
    readings[k].Valid = true;
  }
  // A hole in the time stamps, or rows left out, break the record there.
  for (const size_t k : file.GapsBefore) readings[k].Warnings.Add(Warning::Gap);
  std::string text;
  if (options.Format == &TextWriter()) {
    AppendStatisticsText(readings, file.Tau0, options, text);
  } else {
    AppendStatisticsTable(readings, file.Tau0, options, StatisticsSeparator(options), path, text);
  }
  out.Append(text);
  return {{}, file.Note, {}};
}

// Sound: the analysis chosen once, each file's readings through the one record writer.
class SoundAnalysis {
 public:
  SoundAnalysis(const CountOptions& options, OutputBuffer& out, OutputBuffer* stats)
      : Options(options), Chosen(AnalysisOf(options)), Out(out), Stats(stats), Record(options, stats) {
    State.MeasureEnabled = true;
  }

  FileOutcome Count(const std::string& path) {
    if (Chosen == Analysis::GateLines) return CountPlain(path, Options, State, Averaging, Out);
    if (Chosen == Analysis::Function) return Function(path, Options, Out, Stats);
    Record.SetFile(path);
    FileOutcome outcome = Measure(path);
    if (!outcome.Error.empty() && !outcome.KeepReadings) {
      Record.Drop();
      return outcome;
    }
    for (std::string& line : Record.Finish()) outcome.Warnings.push_back(std::move(line));
    Record.MoveTo(Out);
    return outcome;
  }

 private:
  FileOutcome Measure(const std::string& path) {
    switch (Chosen) {
      case Analysis::GateReadings:
        return GateReadings(path, Options, State, Averaging, Record);
      case Analysis::HighResolution:
      case Analysis::Referenced:
        return Gates(path, Options, Record);
      case Analysis::GateLines:
      case Analysis::Function:
        break;
    }
    return {};
  }

  const CountOptions& Options;
  const Analysis Chosen;
  OutputBuffer& Out;
  OutputBuffer* Stats;
  MeasurementState State;
  AveragingState Averaging;
  RecordWriter Record;
};

}  // namespace

int main(int argc, char** argv) {
  const std::vector<std::string_view> arguments(argv + 1, argv + argc);
  const ParsedOptions parsed = ParseCountOptions(arguments);
  if (!parsed.Message.empty()) {
    // Help into a full disk is a failure like any other output's.
    if (std::fputs(parsed.Message.c_str(), stdout) < 0 || std::fflush(stdout) != 0) {
      std::fputs("tavric-count: cannot write the output\n", stderr);
      return 1;
    }
    return 0;
  }
  if (!parsed.Error.empty()) {
    std::fprintf(stderr, "tavric-count: %s\n", parsed.Error.c_str());
    return 2;
  }
  const CountOptions& options = parsed.Options;
  if (options.ListDevices || options.Device) return RunLiveInput(options);
  if (options.Scpi) return ServeScpiFiles(options);

  StatisticsFile stats(options);
  if (!stats.Error().empty()) {
    std::fprintf(stderr, "tavric-count: %s\n", stats.Error().c_str());
    return 2;
  }

  OutputBuffer out(stdout);
  std::string header;
  if (options.Readings) {
    if (options.Format->Name == "csv") StatisticsHeader(StatisticsSeparator(options), options, header);
  } else if (AnalysisOf(options) == Analysis::Function) {
    AppendFunctionHeader(options, header);
  } else if (AnalysisOf(options) != Analysis::GateLines) {
    options.Format->Header(options, header);
  }
  out.Append(header);

  SoundAnalysis sound(options, out, stats.Buffer());
  int status = 0;
  for (const std::string& path : options.Files) {
    const FileOutcome outcome = options.Readings ? Statistics(path, options, out) : sound.Count(path);
    // Lines of this file go out before what is said about it on stderr.
    const bool written = out.Flush();
    if (!outcome.Error.empty()) {
      Say(path, outcome.Error);
      status = 2;
    } else if (!outcome.Note.empty()) {
      Say(path, outcome.Note);
    }
    for (const std::string& warning : outcome.Warnings) Say(path, warning);
    if (!written) {
      if (out.Closed()) return status;
      std::fputs("tavric-count: cannot write the output\n", stderr);
      return 1;
    }
  }
  if (stats.Buffer() != nullptr && !stats.Buffer()->Flush()) {
    Say(*options.StatsFile, "cannot write it");
    return 1;
  }
  return status;
}
