#pragma once

// What the Analysis window keeps of a run: the last day of readings of one counter function
// (86 400 at one a second) and the record their deviations are taken from, in runs broken as
// tavric-count breaks its own (stats/Record.h), with what applies to the function
// (stats/FunctionRecord.h): the phase of frequency, period and ratio readings (Allan deviations),
// the time error that phases and time intervals are (their time deviation), nothing for the rest.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "highres/GateAnalyser.h"
#include "highres/functions/CounterFunction.h"
#include "stats/Record.h"
#include "stats/Statistics.h"

namespace Tavric {

struct RecordedReading {
  double Time = 0;                    // the gate's start, seconds since 1970-01-01 UTC
  double Value = 0;                   // in the function's unit: Hz for frequency
  double Uncertainty = 0;             // in the same unit
  Tavric::Method Used = Method::Fit;  // frequency and period
  WarningSet Warnings;
  double LevelDbfs = 0;  // frequency
  double SnrDb = 0;
  int64_t Count = 0;  // the other functions: edges or pulses the value rests on
  int64_t Doubtful = 0;
  FunctionFlags Flags;
};

// A kept reading of a function besides frequency as the function's writers take it.
[[nodiscard]] FunctionReading FunctionReadingOf(const RecordedReading& kept);

class AnalysisRecord {
 public:
  static constexpr size_t DayOfSeconds = 86400;

  // Holds the newest `capacity` readings of `function`; room for them is reserved at once.
  explicit AnalysisRecord(double gateSeconds, size_t capacity = DayOfSeconds,
                          CounterFunction function = CounterFunction::Frequency);

  // A finished gate of the frequency estimators that started at `time`, kept as a frequency or, for
  // the period, as its period. Readings without a frequency are not kept and break the phase record,
  // as do gaps; so does `breakPhase` (the scale of the readings changed). Cheap: the phase record is
  // made when asked for.
  void Add(const GateReading& reading, double time, bool breakPhase = false);
  // A finished gate of any other function, alike.
  void Add(const FunctionReading& reading, double time, bool breakPhase = false);
  void Clear();

  [[nodiscard]] CounterFunction Function() const { return Measured; }
  // The nominal frequency the fractional deviations are taken from; none: the mean. Frequency
  // readings only: the other functions' deviations are taken from their mean.
  void SetNominal(std::optional<double> hz) { Nominal = hz; }
  [[nodiscard]] std::optional<double> NominalHz() const { return Nominal; }

  [[nodiscard]] double GateSeconds() const { return Tau0; }
  [[nodiscard]] const std::vector<RecordedReading>& Readings() const { return Kept; }
  // The kept readings' values, in the function's unit.
  [[nodiscard]] std::span<const double> Values() const { return ValueColumn; }
  [[nodiscard]] Summary Statistics() const { return Summarise(ValueColumn); }
  // The value the fractional deviations refer to: the nominal frequency, else the mean.
  [[nodiscard]] double NominalOrMean() const;
  // (mean - nominal) / nominal; nothing without a nominal frequency or a reading.
  [[nodiscard]] std::optional<double> FractionalDeviation() const;

  // What DeviationTable(PhaseRuns()) is made from, in runs GateSeconds() apart: with Allan
  // deviations the time error x (seconds) of the readings against their base frequency (the
  // nominal one or the mean; for a ratio, its mean); with the time deviation alone the time error
  // the readings are; else nothing.
  [[nodiscard]] PhaseRecord PhaseRuns() const;
  // The last run of PhaseRuns(): the phase record since the last break.
  [[nodiscard]] std::vector<double> Phase() const;

  // The readings table of tavric-count's csv, ISO 8601 UTC times, LF line ends: RecordColumns for
  // frequency, FunctionColumns (tavric-count --function) for the rest.
  [[nodiscard]] std::string Csv() const;
  // One x of PhaseRuns() per line: the single-column phase file of stability programs.
  [[nodiscard]] std::string PhaseFile() const;

 private:
  template <typename T>
  void Keep(std::vector<T>& column, const T& value) const;

  void Append(const GateReading& series, double timeError, const std::optional<RecordedReading>& kept,
              bool breakPhase);

  double Tau0;
  size_t Capacity;
  CounterFunction Measured;
  std::optional<double> Nominal;
  std::vector<RecordedReading> Kept;
  std::vector<double> ValueColumn;
  // The newest gates, those without a reading too, and one without a reading where the scale
  // changed: what the phase record is made from. Frequency and period keep the frequency readings;
  // the other functions their values in place of a frequency.
  std::vector<GateReading> Series;
  // Beside each of Series, the time error a phase or time interval is (0 for the rest).
  std::vector<double> TimeErrors;
};

}  // namespace Tavric
