/*
 * Walks one gate's edges once. Each edge that differs in direction from the edge just before it,
 * with both timed, closes a pulse: falling then rising gives a negative width, rising then falling
 * a positive one. Along the way it counts rising edges and keeps the first and last timed ones.
 * The chosen width statistic then gives seconds, or, with the span of the rising edges, a duty
 * cycle in percent. Doubtful edges raise Ringing and are counted.
 */
#include "highres/functions/PulseWidths.h"

#include <cmath>

#include "highres/functions/EdgeStatistics.h"

namespace Tavric {

namespace {

// Within two samples a pulse's two crossings blur into one another on the reconstruction.
constexpr double NarrowestPulse = 2;

}  // namespace

FunctionReading MeasurePulses(std::span<const Edge> edges, double noiseRms, const PulseSettings& settings) {
  FunctionReading reading;
  DifferenceMean high, low;
  const Edge* firstRise = nullptr;
  const Edge* lastRise = nullptr;
  int64_t rises = 0, firstIndex = 0, lastIndex = 0;  // rises counted, timed or not
  for (size_t k = 0; k < edges.size(); ++k) {
    const Edge& edge = edges[k];
    if (edge.Doubtful) {
      reading.Flags.Add(FunctionFlag::Ringing);
      ++reading.Doubtful;
    }
    if (edge.Rising) ++rises;
    if (edge.Rising && edge.Timed) {
      if (firstRise == nullptr) {
        firstRise = &edge;
        firstIndex = rises;
      }
      lastRise = &edge;
      lastIndex = rises;
    }
    if (k == 0 || edges[k - 1].Rising == edge.Rising || !edges[k - 1].Timed || !edge.Timed) continue;
    (edge.Rising ? low : high).Add(edges[k - 1], noiseRms, edge, noiseRms);
  }

  // Duty and WidthPositive both take the positive pulses.
  const DifferenceMean& widths = settings.Function == CounterFunction::WidthNegative ? low : high;
  reading.Count = widths.Count();
  // A duty cycle needs two timed rising edges; with one, the index difference is 0.
  if (widths.Count() == 0 || (settings.Function == CounterFunction::Duty && lastIndex - firstIndex < 1)) {
    reading.Flags.Add(FunctionFlag::FewEdges);
    return reading;
  }
  // Pulses narrower than two samples are still measured, only flagged.
  if (widths.Shortest() < NarrowestPulse) reading.Flags.Add(FunctionFlag::Narrow);
  // A level too high narrows a positive pulse at both edges and widens a negative one.
  const double width = widths.Mean();
  const double widthSd =
      std::hypot(widths.Sd(), settings.LevelSd * (widths.EarlierLevelGain() + widths.LaterLevelGain()));
  if (settings.Function != CounterFunction::Duty) {
    reading.Value = width * settings.SecondsPerSample;
    reading.Uncertainty = widthSd * settings.SecondsPerSample;
    reading.Valid = true;
    return reading;
  }
  // Untimed rises between the two ends still count as cycles: timed rises at the 1st and 5th rise
  // give 4 periods.
  const auto cycles = static_cast<double>(lastIndex - firstIndex);
  const double period = (lastRise->Time - firstRise->Time) / cycles;
  const double a = EdgeTimeSd(*firstRise, noiseRms), b = EdgeTimeSd(*lastRise, noiseRms);
  const double missed = high.ReconstructionSd();  // the same rising edges'
  const double periodSd = std::sqrt(a * a + b * b + 2 * missed * missed) / cycles;
  // For example, a width of 11025 samples over a period of 44100 gives 0.25, shown as 25.
  const double duty = width / period;
  reading.Value = 100 * duty;
  // The width's and the period's relative uncertainties are combined in quadrature.
  reading.Uncertainty = 100 * duty * std::hypot(widthSd / width, periodSd / period);
  reading.Valid = true;
  return reading;
}

}  // namespace Tavric
