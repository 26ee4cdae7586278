#pragma once

// Channel A's frequency over channel B's, each by the fit. Both channels are sampled by one
// clock, whose error cancels in the ratio.

#include "highres/SineFit.h"
#include "highres/functions/CounterFunction.h"

namespace Tavric {

[[nodiscard]] FunctionReading MeasureRatio(const SineFitResult& a, const SineFitResult& b);

}  // namespace Tavric
