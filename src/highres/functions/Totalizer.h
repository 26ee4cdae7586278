#pragma once

// The rising edges of channel A counted over a run, with those that were doubtful (ringing,
// or noise at the threshold). Each doubtful edge may or may not be a real one: the count's
// standard uncertainty is half a count for each.

#include <span>

#include "highres/functions/CounterFunction.h"
#include "highres/functions/EdgeTracker.h"

namespace Tavric {

class Totalizer {
 public:
  // One gate's edges; the reading holds the run's totals so far.
  [[nodiscard]] FunctionReading Add(std::span<const Edge> edges);

 private:
  int64_t Count = 0, Doubtful = 0;
};

}  // namespace Tavric
