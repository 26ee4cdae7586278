#include "highres/functions/PulseWidths.h"

#include <cmath>

#include "highres/functions/EdgeStatistics.h"

namespace Tavric {

namespace {

// Within two samples the cubics of a pulse's two edges share their samples.
constexpr double NarrowestPulse = 2;

}  // namespace

FunctionReading MeasurePulses(std::span<const Edge> edges, double noiseRms, const PulseSettings& settings) {
  FunctionReading reading;
  DifferenceMean high, low;
  const Edge* firstRise = nullptr;
  const Edge* lastRise = nullptr;
  int64_t rises = 0;
  for (size_t k = 0; k < edges.size(); ++k) {
    const Edge& edge = edges[k];
    if (edge.Doubtful) {
      reading.Flags.Add(FunctionFlag::Ringing);
      ++reading.Doubtful;
    }
    if (edge.Rising) {
      if (firstRise == nullptr) firstRise = &edge;
      lastRise = &edge;
      ++rises;
    }
    if (k == 0 || edges[k - 1].Rising == edge.Rising) continue;
    (edge.Rising ? low : high).Add(edges[k - 1], noiseRms, edge, noiseRms);
  }

  const DifferenceMean& widths = settings.Function == CounterFunction::WidthNegative ? low : high;
  reading.Count = widths.Count();
  if (widths.Count() == 0 || (settings.Function == CounterFunction::Duty && rises < 2)) {
    reading.Flags.Add(FunctionFlag::FewEdges);
    return reading;
  }
  if (widths.Shortest() < NarrowestPulse) reading.Flags.Add(FunctionFlag::Narrow);
  const double width = widths.Mean(), widthSd = widths.Sd();
  if (settings.Function != CounterFunction::Duty) {
    reading.Value = width * settings.SecondsPerSample;
    reading.Uncertainty = widthSd * settings.SecondsPerSample;
    reading.Valid = true;
    return reading;
  }
  const double cycles = static_cast<double>(rises - 1);
  const double period = (lastRise->Time - firstRise->Time) / cycles;
  const double a = EdgeTimeSd(*firstRise, noiseRms), b = EdgeTimeSd(*lastRise, noiseRms);
  const double periodSd = std::sqrt(a * a + b * b + firstRise->InterpolationSd * firstRise->InterpolationSd +
                                    lastRise->InterpolationSd * lastRise->InterpolationSd) /
                          cycles;
  const double duty = width / period;
  reading.Value = 100 * duty;
  reading.Uncertainty = 100 * duty * std::hypot(widthSd / width, periodSd / period);
  reading.Valid = true;
  return reading;
}

}  // namespace Tavric
