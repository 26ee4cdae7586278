#pragma once

// The statistics of a record of readings: count, mean, deviation, extremes, and ADEV, OADEV, MDEV
// and TDEV at tau0 2^k, taken only within the runs of the phase record.

#include <span>
#include <string>

#include "cli/CountOptions.h"
#include "highres/GateAnalyser.h"

namespace Tavric {

// The block printed after text readings.
void AppendStatisticsText(std::span<const GateReading> readings, double tau0, const CountOptions& options,
                          std::string& out);

// A table of its own: statistic, tau and value a line ("file" first when several files are
// read), apart by `separator`; its header line comes from StatisticsHeader.
// The statistics table's separator: the format's own, else a comma.
[[nodiscard]] char StatisticsSeparator(const CountOptions& options);
void StatisticsHeader(char separator, const CountOptions& options, std::string& out);
void AppendStatisticsTable(std::span<const GateReading> readings, double tau0, const CountOptions& options,
                           char separator, const std::string& file, std::string& out);

}  // namespace Tavric
