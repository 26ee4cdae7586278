#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "highres/Method.h"
#include "highres/functions/CounterFunction.h"

namespace Tavric {

struct Writer;
// The default writer: the reading as a counter shows it (Writers.h).
[[nodiscard]] const Writer& TextWriter();

struct CountOptions {
  int32_t TriggerLevel = 100;
  bool TriggerGiven = false;  // else a reference's pulses are timed at half their own height
  int32_t Prescaler = 1;
  double CalibrationFactor = 1.0;
  bool Average = false;
  bool Tsv = false;
  // --tsv for the gate counter alone: its own five columns, second by second.
  bool GateColumns = false;
  Tavric::Method Method = Method::Gate;
  double GateSeconds = 1;
  std::optional<double> Nominal;  // Hz
  bool Stats = false;
  std::optional<std::string> StatsFile;  // the statistics as a table of their own
  const Writer* Format = &TextWriter();  // one of Writers()
  int32_t Channel = 1;                   // from 1
  int32_t Jobs = 1;  // seconds of a file counted at once, each on a thread of its own when above 1
  bool Readings = false;
  double Tau0 = 1;  // seconds, for files of bare readings
  bool ListDevices = false;
  // Live input: a name or number of --list-devices, or empty for the system's default input.
  std::optional<std::string> Device;
  std::optional<double> Seconds;  // of live input
  // The other channel carries a reference: a tone of this frequency, or 1 PPS pulses.
  std::optional<double> ReferenceHz;
  bool ReferencePps = false;
  // The gate counter's doubtful seconds are summed up on stderr: with any option past the gate
  // counter's own. Without them, its output stays the window's count alone.
  bool SayDoubtfulSeconds = false;
  // What is measured: frequency as ever, or another of a counter's functions.
  CounterFunction Function = CounterFunction::Frequency;
  // Edges timed at this fraction of the peak-to-peak; without, at the band's centre.
  std::optional<double> LevelFraction;
  std::optional<std::string> Scpi;  // [ADDR:]PORT: serve the measurement as a SCPI instrument
  std::vector<std::string> Files;

  [[nodiscard]] bool Referenced() const { return ReferenceHz || ReferencePps; }

  // The gate counter's own lines and nothing more, written second by second.
  [[nodiscard]] bool PlainGateCount() const;
};

// What measures the sound, chosen once from the options for files and live input alike.
enum class Analysis {
  GateLines,       // the gate counter's own lines, second by second
  GateReadings,    // the gate counter's seconds as readings, for the writers and statistics
  HighResolution,  // a method's estimator in gates of any length
  Referenced,      // the signal against a reference channel
  Function,        // a counter's function other than frequency, of one channel or two
};

[[nodiscard]] Analysis AnalysisOf(const CountOptions& options);

struct ParsedOptions {
  CountOptions Options;
  std::string Message;  // the help or version text, printed in place of counting
  std::string Error;    // one line; empty when the arguments are good
};

// The arguments after the program name.
[[nodiscard]] ParsedOptions ParseCountOptions(std::span<const std::string_view> arguments);

}  // namespace Tavric
