#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "highres/Method.h"

namespace Tavric {

enum class OutputFormat {
  Text,   // the reading as a counter shows it
  Tsv,    // columns separated by TAB
  Csv,    // columns separated by commas, with a header line
  Phase,  // one time error (seconds) per line at a fixed tau0
  Freq,   // one fractional frequency per line at a fixed tau0
};

struct CountOptions {
  int32_t TriggerLevel = 100;
  bool TriggerGiven = false;  // else a reference's pulses are timed at half their own height
  int32_t Prescaler = 1;
  double CalibrationFactor = 1.0;
  bool Average = false;
  bool Tsv = false;
  Tavric::Method Method = Method::Gate;
  double GateSeconds = 1;
  std::optional<double> Nominal;  // Hz
  bool Stats = false;
  OutputFormat Format = OutputFormat::Text;
  int32_t Channel = 1;  // from 1
  int32_t Jobs = 1;     // seconds of a file counted at once, each on a thread of its own when above 1
  bool Readings = false;
  double Tau0 = 1;  // seconds, for files of bare readings
  bool ListDevices = false;
  // Live input: a name or number of --list-devices, or empty for the system's default input.
  std::optional<std::string> Device;
  std::optional<double> Seconds;  // of live input
  // The other channel carries a reference: a tone of this frequency, or 1 PPS pulses.
  std::optional<double> ReferenceHz;
  bool ReferencePps = false;
  // Any option past the gate counter's own was given: the gate counter's doubtful seconds are
  // then said on stderr too. Without, tavric-count prints exactly what it always has.
  bool NewOptionGiven = false;
  std::vector<std::string> Files;

  [[nodiscard]] bool Referenced() const { return ReferenceHz || ReferencePps; }

  // Today's gate counter and nothing more: its lines go out second by second as ever.
  [[nodiscard]] bool PlainGateCount() const {
    return Method == Method::Gate && !Stats && !Nominal && !Readings &&
           (Format == OutputFormat::Text || Format == OutputFormat::Tsv);
  }
};

struct ParsedOptions {
  CountOptions Options;
  std::string Message;  // the help or version text, printed in place of counting
  std::string Error;    // one line; empty when the arguments are good
};

// The arguments after the program name.
[[nodiscard]] ParsedOptions ParseCountOptions(std::span<const std::string_view> arguments);

}  // namespace Tavric
