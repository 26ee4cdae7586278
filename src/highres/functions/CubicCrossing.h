#pragma once

// Where a signal crosses a level between two samples, by the cubic through the four samples
// around the crossing (one before, the two around it, one after). Its time noise is the
// samples' noise times NoiseGain, over Slope. What the cubic misses of the signal is of the
// order of the signal's fourth difference times the cubic's error polynomial; the larger of
// the two fourth differences around the crossing, so taken, is the crossing's interpolation
// uncertainty.

#include <span>

namespace Tavric {

struct Crossing {
  double Offset = 0;           // from the sample before the crossing, 0 to 1
  double Slope = 0;            // magnitude of the cubic's slope there, signal units per sample
  double NoiseGain = 1;        // rms of the cubic's weights there: its value's noise over one sample's
  double InterpolationSd = 0;  // samples
};

// y holds six samples at -2 to 3; y[2] and y[3] lie on either side of `level` (y[2] may equal
// it). The cubic goes through y[1] to y[4].
[[nodiscard]] Crossing CubicCrossing(std::span<const double, 6> y, double level);

}  // namespace Tavric
