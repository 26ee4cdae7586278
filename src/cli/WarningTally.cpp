#include "cli/WarningTally.h"

#include <algorithm>
#include <cmath>

namespace Tavric {

void WarningTally::Add(const GateReading& reading) {
  ++Gates;
  for (size_t k = 0; k < std::size(AllWarnings); ++k)
    if (reading.Warnings.Has(AllWarnings[k])) ++Counts[k];
  SafeLevel = std::max(SafeLevel, reading.SafeTriggerLevel);
  if (reading.Used == Method::Fit) ++Fits;
  if (reading.Used == Method::Reciprocal) ++Reciprocals;
  if (reading.Used == Method::Harmonic) ++Harmonics;
}

std::vector<std::string> WarningTally::Summary(const CountOptions& options) const {
  std::vector<std::string> lines;
  const std::string of = " of " + std::to_string(Gates) + " gates";
  const std::string trigger = std::to_string(options.TriggerLevel);
  for (size_t k = 0; k < std::size(AllWarnings); ++k) {
    if (Counts[k] == 0) continue;
    const std::string in = " in " + std::to_string(Counts[k]) + of;
    switch (AllWarnings[k]) {
      case Warning::Gap:
        lines.push_back("samples missing before" + in.substr(3) + ": the phase record starts afresh there");
        break;
      case Warning::Clipped:
        lines.push_back("clipped" + in + ": lower the input level");
        break;
      case Warning::Weak:
        lines.push_back("weak signal" + in + ": the sampled peaks may stay inside the band of " + trigger +
                        ", or no tone stands out of the noise");
        break;
      case Warning::NoiseExits:
        lines.push_back("noise exits likely" + in + ": the trigger level " + trigger +
                        " lies within the noise; " +
                        (SafeLevel > 0 ? std::to_string(std::lround(SafeLevel)) + " or more would be safe"
                                       : "no trigger level separates the signal from the noise"));
        break;
      case Warning::Offset:
        lines.push_back("the signal leaves the band on one side only" + in + " (a DC offset?)");
        break;
      case Warning::Interference:
        lines.push_back(
            "interference or modulation" + in +
            ": what the model leaves is not noise; the uncertainty holds the disagreement within the gate");
        break;
      case Warning::Ringing:
        lines.push_back("irregular edges" + in +
                        ": ringing or noise counted as edges; raise the trigger level");
        break;
    }
  }
  if (options.Method == Method::Auto) {
    lines.push_back("auto: fit for " + std::to_string(Fits) + of + ", reciprocal for " +
                    std::to_string(Reciprocals) +
                    (Harmonics > 0 ? ", harmonic for " + std::to_string(Harmonics) : ""));
  }
  return lines;
}

}  // namespace Tavric
