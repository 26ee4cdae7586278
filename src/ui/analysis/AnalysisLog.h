#pragma once

// The Analysis window's continuous log: each reading written as it arrives, in the command
// line's csv layout (`tavric-count --format csv`), which `tavric-count --readings` reads back:
//
//   time,frequency_hz,uncertainty_hz,fractional_deviation,level_dbfs,snr_db,flags,method
//   2026-12-14T07:30:00.000Z,1000.00012,1.1e-06,1.2e-07,-6.0,70.3,,fit
//
// UTC times, LF line ends, an empty field where a value does not exist (no reading, no
// nominal frequency): the rows of stats/Record.h. The other counter functions are logged as
// `tavric-count --function F --format csv` writes them (stats/FunctionRow.h). Every line reaches
// the file whole or not at all.

#include <optional>
#include <string>

#include "highres/GateAnalyser.h"
#include "highres/functions/CounterFunction.h"
#include "platform/textfile/TextFile.h"

namespace Tavric {

// One line of the log, without its line end; the deviation is taken from `nominalHz`.
[[nodiscard]] std::string AnalysisLogLine(const GateReading& reading, double time,
                                          std::optional<double> nominalHz);

class AnalysisLog {
 public:
  // Starts a log of `function`'s readings in `name` (emptied first) with its header; 0 or the
  // error number.
  [[nodiscard]] int Start(const std::string& name, CounterFunction function = CounterFunction::Frequency);
  // Appends the reading (for the period, its period); 0 or the error number, after which the log has
  // stopped and the file ends with the last whole line.
  [[nodiscard]] int Write(const GateReading& reading, double time, std::optional<double> nominalHz);
  // Appends a reading of the other functions, alike.
  [[nodiscard]] int Write(const FunctionReading& reading, double time);
  void Stop();
  [[nodiscard]] bool Active() const { return File.IsOpen(); }
  [[nodiscard]] const std::string& Name() const { return File.Name(); }

 private:
  [[nodiscard]] int WriteLine();

  TextFile File;
  CounterFunction Logged = CounterFunction::Frequency;
  std::string Line;  // reused for each reading
};

}  // namespace Tavric
