/*
 * Keeps the last span valid readings in a ring and, once it is full, returns their mean frequency
 * with the root-sum-square of their uncertainties over span.
 */
#include "highres/ReadingAverage.h"

#include <cmath>

namespace Tavric {

ReadingAverage::ReadingAverage(size_t span) : Recent(span) {}

GateReading ReadingAverage::Next(const GateReading& reading) {
  if (!reading.Valid) return reading;
  Recent[Count % Recent.size()] = reading;
  // Until span readings have come, each passes unchanged.
  if (++Count < Recent.size()) return reading;
  double sum = 0, variance = 0;
  for (const GateReading& recent : Recent) {
    sum += recent.Frequency;
    variance += recent.Uncertainty * recent.Uncertainty;
  }
  const auto count = static_cast<double>(Recent.size());
  GateReading mean = reading;
  mean.Frequency = sum / count;
  mean.Uncertainty = std::sqrt(variance) / count;
  return mean;
}

}  // namespace Tavric
