// tavric-count: the measurement of the Tavric window run over recordings, one line per second,
// or the high-resolution methods in gates of any length, or the statistics of readings.

#include <cstdio>
#include <optional>
#include <span>
#include <string_view>
#include <utility>
#include <vector>

#include "cli/CountFile.h"
#include "cli/CountOptions.h"
#include "cli/GateOutput.h"
#include "cli/LiveModule.h"
#include "cli/MeasureFile.h"
#include "cli/ReadingsFile.h"
#include "cli/ReferenceCount.h"
#include "cli/RemoteGlue.h"
#include "cli/StatsOutput.h"

namespace {

using namespace Tavric;

void Say(const std::string& path, const std::string& text) {
  std::fprintf(stderr, "tavric-count: %s: %s\n", path.c_str(), text.c_str());
}

// Today's gate counter, its lines written second by second; with any new option its doubtful
// seconds are gathered beside them.
class PlainGateLines : public SecondSink {
 public:
  PlainGateLines(OutputBuffer& out, const CountOptions& options)
      : Lines(out, options.Format == OutputFormat::Tsv) {
    if (options.NewOptionGiven) Checked.emplace(options);
  }
  void Add(int64_t second, const BufferResult& result, std::span<const int16_t> samples) override {
    Lines.Add(second, result, samples);
    if (!Checked) return;
    Checked->Add(second, result, samples);
    Tally.Add(Checked->Readings.back());
    Checked->Readings.clear();
  }
  [[nodiscard]] bool UsesSamples() const override { return Checked.has_value(); }
  SecondLines Lines;
  std::optional<GateCounterReadings> Checked;
  WarningTally Tally;
};

struct FileOutcome {
  std::string Error;
  std::string Note;
  std::vector<std::string> Warnings;
};

FileOutcome CountPlain(const std::string& path, const CountOptions& options, MeasurementState& state,
                       AveragingState& averaging, OutputBuffer& out) {
  PlainGateLines lines(out, options);
  const FileCount count = CountFile(path, options, state, averaging, lines);
  FileOutcome outcome{count.Error, count.Note, {}};
  if (count.Error.empty() && lines.Checked) outcome.Warnings = lines.Tally.Summary(options);
  return outcome;
}

FileOutcome Measure(const std::string& path, const CountOptions& options, MeasurementState& state,
                    AveragingState& averaging, OutputBuffer& out) {
  std::vector<GateReading> readings;
  std::optional<double> startTime;
  double tau0 = 1;
  FileOutcome outcome;
  if (options.Method == Method::Gate) {
    GateCounterReadings seconds(options);
    const FileCount count = CountFile(path, options, state, averaging, seconds);
    readings = std::move(seconds.Readings);
    startTime = count.StartTime;
    outcome.Error = count.Error;
    outcome.Note = count.Note;
  } else {
    MeasuredFile measured = MeasureFile(path, options);
    readings = std::move(measured.Readings);
    startTime = measured.StartTime;
    tau0 = measured.GateSeconds;
    outcome.Error = measured.Error;
    outcome.Note = measured.Note;
  }
  if (!outcome.Error.empty()) return outcome;
  std::string text;
  AppendRecord(readings, {}, tau0, startTime, options, text);
  out.Append(text);
  WarningTally tally;
  for (const GateReading& reading : readings) tally.Add(reading);
  outcome.Warnings = tally.Summary(options);
  return outcome;
}

FileOutcome Referenced(const std::string& path, const CountOptions& options, OutputBuffer& out) {
  ReferencedFile counted = CountReferencedFile(path, options, out);
  return {std::move(counted.Error), std::move(counted.ClockSummary), std::move(counted.Warnings)};
}

FileOutcome Statistics(const std::string& path, const CountOptions& options, OutputBuffer& out) {
  const ReadingsFile file = ReadReadingsFile(path, options.Tau0);
  if (!file.Error.empty()) return {file.Error, {}, {}};
  ReadingSeries series;
  series.Hz = file.Hz;
  series.Tau0 = file.Tau0;
  std::string text;
  AppendStatistics(series, options, text);
  out.Append(text);
  return {};
}

}  // namespace

int main(int argc, char** argv) {
  const std::vector<std::string_view> arguments(argv + 1, argv + argc);
  const ParsedOptions parsed = ParseCountOptions(arguments);
  if (!parsed.Message.empty()) {
    std::fputs(parsed.Message.c_str(), stdout);
    return 0;
  }
  if (!parsed.Error.empty()) {
    std::fprintf(stderr, "tavric-count: %s\n", parsed.Error.c_str());
    return 2;
  }
  const CountOptions& options = parsed.Options;
  if (options.ListDevices || options.Device) return RunLiveInput(options);
  if (options.Scpi) return ServeScpiFiles(options);

  MeasurementState state;
  state.MeasureEnabled = true;
  AveragingState averaging;
  OutputBuffer out(stdout);
  int status = 0;
  for (const std::string& path : options.Files) {
    const FileOutcome outcome = options.Readings           ? Statistics(path, options, out)
                                : options.Referenced()     ? Referenced(path, options, out)
                                : options.PlainGateCount() ? CountPlain(path, options, state, averaging, out)
                                                           : Measure(path, options, state, averaging, out);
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
      std::fputs("tavric-count: cannot write the output\n", stderr);
      return 1;
    }
  }
  return status;
}
