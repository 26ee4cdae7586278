#pragma once

// Channel B's phase relative to channel A's, in degrees, for tones of one frequency: both are
// fitted at one shared frequency (the two fits' frequencies weighed by their uncertainties), so
// their phases at the gate's centre compare directly. Readings are unwrapped over a run: each
// lies within half a turn of the last, the first within -180 to 180.

#include <span>

#include "highres/SineFit.h"
#include "highres/functions/CounterFunction.h"

namespace Tavric {

class PhaseMeter {
 public:
  // `a` and `b` hold one gate of each channel, `fitA` and `fitB` their fits; `secondsPerSample`
  // turns the shared frequency into hertz.
  [[nodiscard]] FunctionReading Measure(std::span<const double> a, std::span<const double> b,
                                        const SineFitResult& fitA, const SineFitResult& fitB,
                                        double secondsPerSample);
  // After a gap the next reading starts within -180 to 180 again.
  void Restart() { HaveLast = false; }

 private:
  bool HaveLast = false;
  double Last = 0;
};

}  // namespace Tavric
