/*
 * Compares the magnitude of the prescaler times the factor against the 64-bit-safe limit.
 */
#include "measurement/CountingLimits.h"

#include <cmath>

namespace Tavric {

bool WithinCountingRange(int32_t prescaler, double calibrationFactor) {
  return std::fabs(static_cast<double>(prescaler) * calibrationFactor) < MaxPrescalerTimesFactor;
}

}  // namespace Tavric
