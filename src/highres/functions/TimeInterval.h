#pragma once

// The time from each rising edge of channel A to the next rising edge of channel B, averaged
// over a gate. An edge of A whose edge of B falls in a later gate waits for it there.

#include <span>
#include <vector>

#include "highres/functions/CounterFunction.h"
#include "highres/functions/EdgeTracker.h"

namespace Tavric {

class IntervalMeter {
 public:
  // Room for `capacity` edges of A waiting at once, reserved once.
  explicit IntervalMeter(size_t capacity);

  // One gate's edges of a channel in time order, its noise (0 when unknown), and its level's
  // standard uncertainty when the level comes from the signal's extremes.
  struct Channel {
    std::span<const Edge> Edges;
    double Noise = 0;
    double LevelSd = 0;
  };
  // Allocates nothing.
  [[nodiscard]] FunctionReading Measure(const Channel& a, const Channel& b, double secondsPerSample);
  // After a gap no edge of A waits any more.
  void Restart() { Waiting.clear(); }

 private:
  std::vector<Edge> Waiting;
};

}  // namespace Tavric
