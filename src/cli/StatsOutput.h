#pragma once

// The statistics block of tavric-count and the phase record it is computed from.

#include <optional>
#include <span>
#include <string>
#include <vector>

#include "cli/CountOptions.h"
#include "highres/GateAnalyser.h"

namespace Tavric {

struct ReadingSeries {
  std::vector<double> Hz;  // the readings with a frequency
  std::vector<double>
      Phase;        // cycles at the gates' centres; empty when the method gives none or a gap broke it
  double Tau0 = 1;  // seconds between readings
};

[[nodiscard]] ReadingSeries SeriesOf(std::span<const GateReading> readings, double tau0);

// The nominal frequency when given, else the mean of the readings.
[[nodiscard]] double ReferenceHz(const ReadingSeries& series, const CountOptions& options);

// Time error in seconds at tau0 spacing, x[0] = 0: from the phase when there is one, else from
// the fractional frequencies of the readings, y = f / reference - 1.
[[nodiscard]] std::vector<double> PhaseRecord(const ReadingSeries& series, double referenceHz);

// Count, mean, deviation, extremes, and ADEV, OADEV, MDEV and TDEV at tau0 2^k. Text: a table;
// tsv and csv: one statistic a line, name, tau and value.
void AppendStatistics(const ReadingSeries& series, const CountOptions& options, std::string& out);

// A number with at least ten significant digits, '.' as the separator.
[[nodiscard]] std::string Exact(double value);

}  // namespace Tavric
