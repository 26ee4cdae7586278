#pragma once

// The statistics of a record of readings: count, mean, deviation, extremes, and ADEV, OADEV, MDEV
// and TDEV at tau0 2^k, taken only within the runs of the phase record. A counter function's
// readings get what applies to them: ratio and period the same deviations, phase and interval the
// time deviation of the time error they are, duty cycle and widths their spread alone.

#include <cstdio>
#include <memory>
#include <optional>
#include <span>
#include <string>

#include "cli/CountFile.h"
#include "cli/CountOptions.h"
#include "highres/GateAnalyser.h"
#include "highres/functions/CounterFunction.h"

namespace Tavric {

// The block printed after text readings.
void AppendStatisticsText(std::span<const GateReading> readings, double tau0, const CountOptions& options,
                          std::string& out);
// The same of options.Function's readings (any but frequency and totalize).
void AppendStatisticsText(std::span<const FunctionReading> readings, double tau0, const CountOptions& options,
                          std::string& out);

// A table of its own: statistic, tau and value a line (the deviations with the 1-sigma error bars
// of OADEV and MDEV) ("file" first when several files are
// read), apart by `separator`; its header line comes from StatisticsHeader.
// The statistics table's separator: the format's own, else a comma.
[[nodiscard]] char StatisticsSeparator(const CountOptions& options);
void StatisticsHeader(char separator, const CountOptions& options, std::string& out);
void AppendStatisticsTable(std::span<const GateReading> readings, double tau0, const CountOptions& options,
                           char separator, const std::string& file, std::string& out);
void AppendStatisticsTable(std::span<const FunctionReading> readings, double tau0,
                           const CountOptions& options, char separator, const std::string& file,
                           std::string& out);

// The file of --stats-file, its header written first; files and live input alike.
class StatisticsFile {
 public:
  explicit StatisticsFile(const CountOptions& options);
  // Why it could not be opened; empty when it was, or when none was asked for.
  [[nodiscard]] const std::string& Error() const { return Failure; }
  // Where the table goes; null without --stats-file.
  [[nodiscard]] OutputBuffer* Buffer() { return Out ? &*Out : nullptr; }

 private:
  struct Closer {
    void operator()(std::FILE* file) const { std::fclose(file); }
  };
  std::unique_ptr<std::FILE, Closer> File;
  std::optional<OutputBuffer> Out;
  std::string Failure;
};

}  // namespace Tavric
