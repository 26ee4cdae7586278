#include "stats/FunctionRecord.h"

#include <limits>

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

}  // namespace Tavric
