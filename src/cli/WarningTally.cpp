/*
 * Adds up, over a record's gates, how often each warning occurred and which method each gate used,
 * keeping the highest safe trigger level seen. Add is called once for each reading; Summary then
 * turns the totals into lines for stderr.
 */
#include "cli/WarningTally.h"

#include <algorithm>
#include <cmath>

namespace Tavric {

void WarningTally::Add(const GateReading& reading) {
  ++Gates;
  for (size_t k = 0; k < std::size(AllWarnings); ++k)
    if (reading.Warnings.Has(AllWarnings[k])) ++Counts[k];
  // Starts at 0 and only rises. Summary rounds it to the nearest integer.
  SafeLevel = std::max(SafeLevel, reading.SafeTriggerLevel);
  if (reading.Used == Method::Fit) ++Fits;
  if (reading.Used == Method::Reciprocal) ++Reciprocals;
  if (reading.Used == Method::Harmonic) ++Harmonics;
}

std::vector<std::string> WarningTally::Summary(const CountOptions& options) const {
  std::vector<std::string> lines;
  const std::string of = " of " + std::to_string(Gates) + " gates";
  for (size_t k = 0; k < std::size(AllWarnings); ++k) {
    // Warnings never seen give no line.
    if (Counts[k] == 0) continue;
    lines.push_back(
        SummaryLine(AllWarnings[k], {Counts[k], Gates, options.TriggerLevel, std::lround(SafeLevel)}));
  }
  // For example: "auto: fit for 8 of 10 gates, reciprocal for 2". The harmonic part appears only
  // when a gate used it.
  if (options.Method == Method::Auto) {
    lines.push_back("auto: fit for " + std::to_string(Fits) + of + ", reciprocal for " +
                    std::to_string(Reciprocals) +
                    (Harmonics > 0 ? ", harmonic for " + std::to_string(Harmonics) : ""));
  }
  return lines;
}

}  // namespace Tavric
