#include "highres/SignalWarnings.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace Tavric {

namespace {

// Gaussian noise beyond 5 sigma against the signal's own step: rare enough.
constexpr double SafeNoiseMultiple = 5;

}  // namespace

std::string_view ToString(Warning warning) {
  switch (warning) {
    case Warning::Gap:
      return "gap";
    case Warning::Clipped:
      return "clipped";
    case Warning::Weak:
      return "weak";
    case Warning::NoiseExits:
      return "noise";
    case Warning::Offset:
      return "offset";
    case Warning::Interference:
      return "interference";
    case Warning::Ringing:
      return "ringing";
  }
  return "?";
}

std::string WarningNames(WarningSet warnings) {
  std::string names;
  for (const Warning warning : AllWarnings) {
    if (!warnings.Has(warning)) continue;
    if (!names.empty()) names += '|';
    names += ToString(warning);
  }
  return names.empty() ? "-" : names;
}

bool Clipped(const GateSignal& signal) {
  return signal.Max >= FullScale - 1 || signal.Min <= -FullScale;
}

BandCheck CheckBand(const GateSignal& signal, double level) {
  BandCheck check;
  if (signal.WentAbove != signal.WentBelow) check.Warnings.Add(Warning::Offset);
  const double peak = std::min(signal.Max, -signal.Min);
  const double reach = peak * std::cos(std::numbers::pi * std::clamp(signal.Frequency, 0.0, 0.5));
  if (!signal.WentAbove || !signal.WentBelow || reach <= level) {
    // Cycles may be missed, and the noise seen in the crossing times is then no measure.
    check.Warnings.Add(Warning::Weak);
  } else if (SafeNoiseMultiple * signal.NoiseRms > level + signal.EdgeStep / 2) {
    check.Warnings.Add(Warning::NoiseExits);
    const double safe = std::max(1.0, std::ceil(SafeNoiseMultiple * signal.NoiseRms - signal.EdgeStep / 2));
    check.SafeLevel = safe <= std::min(MaxTriggerLevel, reach) ? safe : 0;
  }
  return check;
}

}  // namespace Tavric
