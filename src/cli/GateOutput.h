#pragma once

// The readings of the high-resolution methods as tavric-count prints them, and what their
// warnings add up to on stderr.

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "cli/CountOptions.h"
#include "cli/StatsOutput.h"
#include "highres/GateAnalyser.h"

namespace Tavric {

// Text: the reading with its uncertainty, the fractional deviation with --nominal, and the
// warnings. tsv and csv (csv with a header): time, frequency, uncertainty, fractional
// deviation, level in dBFS, estimated SNR in dB, warnings, method; the time is ISO 8601 UTC
// when the file gives its start, else seconds from the start. phase and freq: one time error
// in seconds, or one fractional frequency, a line.
void AppendReadings(const std::vector<GateReading>& readings, const ReadingSeries& series,
                    std::optional<double> startTime, const CountOptions& options, std::string& out);

class WarningTally {
 public:
  void Add(const GateReading& reading);
  // One line for each warning seen, and for auto the methods it chose; empty when all is well.
  [[nodiscard]] std::vector<std::string> Summary(const CountOptions& options) const;

 private:
  int64_t Gates = 0;
  std::array<int64_t, std::size(AllWarnings)> Counts{};
  double SafeLevel = 0;
  int64_t Fits = 0, Reciprocals = 0;
};

}  // namespace Tavric
