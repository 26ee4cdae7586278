#pragma once

// tavric-count --function, one analysis: period, duty cycle, pulse widths, ratio, phase, time
// interval and totalize over a sound file, channel A the one --channel names and channel B the
// other of the first two. Each reading with its standard uncertainty and its flags, written as
// text, tsv or csv; or, where a function's readings make a phase record, the whole record as the
// phase or freq writer writes a frequency's.

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "cli/CountFile.h"
#include "cli/CountOptions.h"
#include "cli/RecordSink.h"
#include "highres/functions/FunctionAnalyser.h"

namespace Tavric {

struct FunctionFile {
  std::string Error;                  // empty when the file was measured
  std::string Note;                   // the final part of a gate that was left out, if any
  std::vector<std::string> Warnings;  // what the readings' flags add up to
};

// Period: each frequency reading of the method asked for turned into its period, for `sink`;
// the record's gate and start kept.
class PeriodReadings final : public RecordSink {
 public:
  explicit PeriodReadings(FunctionSink& sink) : Sink(sink) {}
  void Begin(double tau0, std::optional<double> startTime) override {
    Tau0 = tau0;
    StartTime = startTime;
  }
  void Add(const GateReading& reading) override;
  void Add(const GateReading& reading, const ClockScale&) override { Add(reading); }
  double Tau0 = 1;
  std::optional<double> StartTime;

 private:
  FunctionSink& Sink;
};

// What the function analyser is set to by the options, for a source at `sampleRate`.
[[nodiscard]] FunctionSettings FunctionSettingsOf(const CountOptions& options, double sampleRate);

// The readings' lines in options.Format; `path` leads each when there are several FILEs, and
// times count from `startTime` (seconds since 1970) when there is one, else from 0. Nothing for the
// whole-record formats: AppendFunctionEnd writes them.
void AppendFunctionLines(std::span<const FunctionReading> readings, std::optional<double> startTime,
                         const std::string& path, const CountOptions& options, std::string& out);

// The readings' flags and warnings added up, for a line each on stderr.
class FunctionTally {
 public:
  void Add(const FunctionReading& reading);
  [[nodiscard]] std::vector<std::string> Lines(const CountOptions& options) const;

 private:
  int64_t Gates = 0;
  std::array<int64_t, std::size(AllFunctionFlags)> Flags{};
  std::array<int64_t, std::size(AllWarnings)> Warnings{};
};

// csv's header line, once before the first file; nothing for the other formats.
void AppendFunctionHeader(const CountOptions& options, std::string& out);

// The record's end: a whole-record format's lines of its phase record in `out`, and the statistics
// of its readings, after them in `out` with --stats, or into `stats` (--stats-file, else null) as a
// table.
void AppendFunctionEnd(std::span<const FunctionReading> readings, double tau0, const std::string& path,
                       const CountOptions& options, std::string& out, OutputBuffer* stats);

// Measures the file by options.Function (anything but frequency) and writes its readings, and
// their statistics to `stats` (--stats-file, else null).
[[nodiscard]] FunctionFile CountFunctionFile(const std::string& path, const CountOptions& options,
                                             OutputBuffer& out, OutputBuffer* stats);

}  // namespace Tavric
