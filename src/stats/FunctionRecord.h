#pragma once

// A counter function's readings as the record core takes them, and the deviations that mean
// something for each function: the Allan family of fractional frequency for frequency, period and
// ratio; the time deviation of the time error that a phase or a time interval is; none for duty
// cycle, pulse widths and a running count.

#include <span>
#include <vector>

#include "highres/GateAnalyser.h"
#include "highres/functions/CounterFunction.h"
#include "stats/Record.h"

namespace Tavric {

enum class FunctionDeviations {
  Allan,     // of fractional frequency: frequency, period, ratio
  TimeOnly,  // the time deviation of the time error: phase, interval
  None,      // duty cycle, widths, totalize
};

[[nodiscard]] FunctionDeviations DeviationsOf(CounterFunction function);

// The reading's value where a frequency goes, without a phase; what breaks a record (no reading,
// a gap, a hole in the start times) kept.
[[nodiscard]] GateReading AsRecordReading(const FunctionReading& reading);

// The time error a reading is, in seconds: a time interval itself, a phase its share of the tone's
// period (a whole turn is one period); 0 without a reading (a break in the record, no point of it).
[[nodiscard]] double TimeErrorOf(const FunctionReading& reading, CounterFunction function);

// The phase record of a function's readings, `tau0` apart, in runs broken as a frequency's are: for
// Allan, the fractional values about their mean taken as a frequency's; for TimeOnly, the time error
// the readings are; no runs for None.
// The deviations of `record` that mean something for `function`: all of them for Allan, the time
// deviation alone for TimeOnly, none for None.
[[nodiscard]] std::vector<DeviationRow> FunctionDeviationTable(const PhaseRecord& record,
                                                               CounterFunction function);

[[nodiscard]] PhaseRecord FunctionPhaseRecordOf(std::span<const FunctionReading> readings, double tau0,
                                                CounterFunction function);

}  // namespace Tavric
