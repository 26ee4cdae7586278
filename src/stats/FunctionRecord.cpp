/*
 * Adapts counter-function readings to the record and deviation code written for frequency
 * readings. DeviationsOf sorts each function into one of three kinds. That kind decides how
 * FunctionPhaseRecordOf builds the phase record: from fractional values about their mean, from
 * direct time error, or not at all. It also decides which columns FunctionDeviationTable keeps.
 * Readings are first copied into GateReadings, so PhaseRecordOf and TimeErrorRecordOf break runs
 * by their own unchanged rules.
 */
#include "stats/FunctionRecord.h"

#include <limits>
#include <vector>

namespace Tavric {

FunctionDeviations DeviationsOf(CounterFunction function) {
  switch (function) {
    case CounterFunction::Frequency:
    case CounterFunction::Period:
    case CounterFunction::Ratio:
      return FunctionDeviations::Allan;
    case CounterFunction::Phase:
    case CounterFunction::Interval:
      return FunctionDeviations::TimeOnly;
    case CounterFunction::Duty:
    case CounterFunction::WidthPositive:
    case CounterFunction::WidthNegative:
    case CounterFunction::Totalize:
      // These functions leave the switch and get None below it.
      break;
  }
  return FunctionDeviations::None;
}

GateReading AsRecordReading(const FunctionReading& reading) {
  GateReading record;
  record.Index = reading.Index;
  record.Start = reading.Start;
  record.Frequency = reading.Value;
  record.Uncertainty = reading.Uncertainty;
  // A NaN phase makes RunPhase take the fractional-frequency path for every run built from these
  // records.
  record.Phase = std::numeric_limits<double>::quiet_NaN();
  record.Warnings = reading.Warnings;
  record.Valid = reading.Valid;
  return record;
}

double TimeErrorOf(const FunctionReading& reading, CounterFunction function) {
  if (!reading.Valid) return 0;
  if (function == CounterFunction::Phase)
    return reading.ToneHz > 0 ? reading.Value / 360 / reading.ToneHz : 0;
  return reading.Value;
}

std::vector<DeviationRow> FunctionDeviationTable(const PhaseRecord& record, CounterFunction function) {
  switch (DeviationsOf(function)) {
    case FunctionDeviations::Allan:
      return DeviationTable(record);
    case FunctionDeviations::TimeOnly: {
      std::vector<DeviationRow> rows = DeviationTable(record);
      // Every deviation but Tdev is emptied, while Tau is kept.
      for (DeviationRow& row : rows) row = DeviationRow{row.Tau, {}, {}, {}, row.Tdev, {}, {}};
      return rows;
    }
    case FunctionDeviations::None:
      break;
  }
  return {};
}

PhaseRecord FunctionPhaseRecordOf(std::span<const FunctionReading> readings, double tau0,
                                  CounterFunction function) {
  std::vector<GateReading> record(readings.size());
  for (size_t k = 0; k < record.size(); ++k) record[k] = AsRecordReading(readings[k]);
  switch (DeviationsOf(function)) {
    case FunctionDeviations::Allan:
      // With no nominal frequency, the mean of the valid values is the base, so each value v
      // enters as v / mean - 1.
      return PhaseRecordOf(record, tau0, NominalOrMean(std::nullopt, FrequenciesOf(record)));
    case FunctionDeviations::TimeOnly: {
      std::vector<double> x(readings.size());
      for (size_t k = 0; k < x.size(); ++k) x[k] = TimeErrorOf(readings[k], function);
      return TimeErrorRecordOf(record, x, tau0);
    }
    case FunctionDeviations::None:
      break;
  }
  // An empty record that still carries tau0.
  return PhaseRecord{{}, tau0};
}

}  // namespace Tavric
