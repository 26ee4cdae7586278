#pragma once

// The period of a frequency reading: 1 / f, its uncertainty u(f) / f^2.

#include "highres/GateAnalyser.h"
#include "highres/functions/CounterFunction.h"

namespace Tavric {

[[nodiscard]] FunctionReading PeriodOf(const GateReading& frequency);

}  // namespace Tavric
