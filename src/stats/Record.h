#pragma once

// The record of a run of readings as both programs keep and write it: one row layout for every
// table of readings, and the phase record the deviations are taken from, broken where a reading
// is missing, input was lost or the time stamps leave a hole.

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "highres/GateAnalyser.h"
#include "stats/Statistics.h"

namespace Tavric {

// The columns of a table of readings, in order; "file" leads them when several files are read.
inline constexpr std::string_view RecordColumns =
    "time,frequency_hz,uncertainty_hz,fractional_deviation,level_dbfs,snr_db,flags,method";

// "2026-12-14T07:30:00.125Z"
[[nodiscard]] std::string IsoTime(double secondsSinceEpoch);

// The frequency fractional deviations are taken from: the nominal one when given, else the
// mean of `hz`.
[[nodiscard]] double NominalOrMean(std::optional<double> nominal, std::span<const double> hz);

// When a row's reading was made: seconds since 1970 (UTC) when the start is known, else seconds
// from the start.
struct RowTime {
  double Seconds = 0;
  bool SinceEpoch = false;
};

// One row of RecordColumns, fields apart by `separator`, ended by LF. The frequency and its
// uncertainty carry the digits the uncertainty supports; a field stays empty where its value does
// not exist: no reading, no nominal frequency, no level or noise measured.
void AppendRow(const GateReading& reading, RowTime time, std::optional<double> nominal, char separator,
               std::string& out);

// The frequencies of the readings that have one.
[[nodiscard]] std::vector<double> FrequenciesOf(std::span<const GateReading> readings);

// Time error x (seconds) against `baseHz`, `tau0` apart, in runs: a run ends at a reading without
// a frequency, at lost input, and where the readings' start times leave a hole. Within a run x
// comes from the readings' phase when each has one, else from their fractional frequencies
// (x[0] = 0, one point more than readings).
struct PhaseRecord {
  std::vector<std::vector<double>> Runs;
  double Tau0 = 1;
};

[[nodiscard]] PhaseRecord PhaseRecordOf(std::span<const GateReading> readings, double tau0, double baseHz);

// Time error measured directly, x[k] seconds at readings[k] (a phase difference turned into time, a
// time interval), in runs broken where PhaseRecordOf breaks them: one point a reading.
[[nodiscard]] PhaseRecord TimeErrorRecordOf(std::span<const GateReading> readings, std::span<const double> x,
                                            double tau0);

// The deviations at tau0 2^k, from terms that lie within one run each.
[[nodiscard]] std::vector<DeviationRow> DeviationTable(const PhaseRecord& record);

}  // namespace Tavric
