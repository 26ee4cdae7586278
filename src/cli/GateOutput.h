#pragma once

// The readings of the high-resolution methods as tavric-count prints them, and what their
// warnings add up to on stderr.

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "cli/CountOptions.h"
#include "cli/StatsOutput.h"
#include "highres/GateAnalyser.h"
#include "highres/Reference.h"

namespace Tavric {

// csv's header line, with the clock's column after a reference; nothing for the other formats.
void AppendHeader(const CountOptions& options, std::string& out);

// Text: the reading with its uncertainty, the fractional deviation with --nominal, the sound
// card's clock error after a reference, and the warnings. tsv and csv (csv without its header):
// time, frequency, uncertainty, fractional deviation, level in dBFS, estimated SNR in dB,
// warnings, method, and after a reference the clock error in ppm; the time is ISO 8601 UTC when
// the file gives its start, else seconds from the start. phase and freq: one time error in
// seconds, or one fractional frequency, a line. `clocks` holds each reading's clock after a
// reference, and is empty without one.
void AppendReadings(std::span<const GateReading> readings, std::span<const ClockScale> clocks,
                    const ReadingSeries& series, std::optional<double> startTime, const CountOptions& options,
                    std::string& out);

// A whole file's readings: csv's header, a line each (or the record as phase or freq), and
// their statistics with --stats; `tau0` seconds apart.
void AppendRecord(std::span<const GateReading> readings, std::span<const ClockScale> clocks, double tau0,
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
  int64_t Fits = 0, Reciprocals = 0, Harmonics = 0;
};

}  // namespace Tavric
