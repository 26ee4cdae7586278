#pragma once

// Duty cycle and pulse widths of one gate, from its edges: each rising edge with the next
// falling one is a positive pulse, each falling edge with the next rising one a negative pulse,
// and the period is the mean spacing of the rising edges.

#include <span>

#include "highres/functions/CounterFunction.h"
#include "highres/functions/EdgeTracker.h"

namespace Tavric {

struct PulseSettings {
  CounterFunction Function = CounterFunction::Duty;  // Duty, WidthPositive or WidthNegative
  double SecondsPerSample = 1.0 / 44100;
  double LevelSd = 0;  // the level's standard uncertainty, when it comes from the signal's extremes
};

// `edges` in time order; `noiseRms` the signal's noise in the same units as the edges' slopes
// (0 when unknown: the scatter of the widths alone then says the uncertainty). Value in % or s.
[[nodiscard]] FunctionReading MeasurePulses(std::span<const Edge> edges, double noiseRms,
                                            const PulseSettings& settings);

}  // namespace Tavric
