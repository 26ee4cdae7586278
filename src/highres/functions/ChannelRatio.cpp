/*
 * Divides channel A's fitted frequency by B's, flags NoTone if either fit is invalid, and adds
 * their relative uncertainties in quadrature.
 */
#include "highres/functions/ChannelRatio.h"

#include <cmath>

namespace Tavric {

FunctionReading MeasureRatio(const SineFitResult& a, const SineFitResult& b) {
  FunctionReading reading;
  if (!a.Valid || !b.Valid) {
    reading.Flags.Add(FunctionFlag::NoTone);
    return reading;
  }
  reading.Value = a.Frequency / b.Frequency;
  reading.Uncertainty = reading.Value * std::hypot(a.FrequencySd / a.Frequency, b.FrequencySd / b.Frequency);
  reading.Valid = true;
  return reading;
}

}  // namespace Tavric
