/*
 * Accumulates rising and doubtful edges over calls. Each call's reading holds the run totals.
 */
#include "highres/functions/Totalizer.h"

#include <cmath>

namespace Tavric {

FunctionReading Totalizer::Add(std::span<const Edge> edges) {
  FunctionReading reading;
  for (const Edge& edge : edges) {
    if (!edge.Rising) continue;
    ++Count;
    if (edge.Doubtful) {
      ++Doubtful;
      reading.Flags.Add(FunctionFlag::Ringing);
    }
  }
  reading.Count = Count;
  reading.Doubtful = Doubtful;
  reading.Value = static_cast<double>(Count);
  // Four doubtful edges give an uncertainty of one count.
  reading.Uncertainty = std::sqrt(static_cast<double>(Doubtful)) / 2;
  reading.Valid = true;
  return reading;
}

}  // namespace Tavric
