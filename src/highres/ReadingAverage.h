#pragma once

// A running mean of readings: from the `span`th reading on, the mean of the last `span` takes
// each one's place, its uncertainty as if theirs were independent. Readings without a frequency
// pass as they are and do not enter. Not measurement's averaging: that one averages the gate
// counter's state, which has no uncertainty, and enters every gate.

#include <cstddef>
#include <vector>

#include "highres/GateAnalyser.h"

namespace Tavric {

class ReadingAverage {
 public:
  explicit ReadingAverage(size_t span);

  // `reading`, or the mean in its place. Allocates nothing.
  [[nodiscard]] GateReading Next(const GateReading& reading);

 private:
  std::vector<GateReading> Recent;  // a ring of the last `span`
  size_t Count = 0;
};

}  // namespace Tavric
