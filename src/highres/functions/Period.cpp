/*
 * Turns a gate's frequency reading into a period reading, keeping its index, start and warnings.
 */
#include "highres/functions/Period.h"

namespace Tavric {

FunctionReading PeriodOf(const GateReading& frequency) {
  FunctionReading reading;
  reading.Index = frequency.Index;
  reading.Start = frequency.Start;
  reading.Warnings = frequency.Warnings;
  // The negated test also rejects NaN, so such readings return invalid but keep their warnings.
  if (!frequency.Valid || !(frequency.Frequency > 0)) return reading;
  reading.Value = 1 / frequency.Frequency;
  reading.Uncertainty = frequency.Uncertainty / (frequency.Frequency * frequency.Frequency);
  reading.Valid = true;
  return reading;
}

}  // namespace Tavric
