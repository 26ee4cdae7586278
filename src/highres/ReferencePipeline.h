#pragma once

// The parts of measuring against a reference channel that every caller shares: the reference
// analyser's settings, the pairing of each signal gate with the reference's reading of the same
// gate, and the check that the reference is what it is said to be.

#include <cstdint>
#include <span>

#include "highres/GateAnalyser.h"
#include "highres/Reference.h"

namespace Tavric {

// The reference is measured as the signal is, but auto where the signal uses the gate counter
// (its half counts are far too coarse for a clock), and without prescaler or calibration: the
// reference's own frequency is what is known.
[[nodiscard]] GateSettings ReferenceSettings(GateSettings signal);

// The clock for signal gate `index`, from the reference's reading of the gate with the same
// index among `referenceGates`; not valid when there is none, or when it lies more than
// MaxClockErrorPpm from `nominalHz` (not the reference it is said to be).
[[nodiscard]] ClockScale ClockOfGate(int64_t index, std::span<const GateReading> referenceGates,
                                     double nominalHz);

// A PPS clock's scale, not valid when implausible.
[[nodiscard]] ClockScale PlausibleOrNone(const ClockScale& clock);

}  // namespace Tavric
