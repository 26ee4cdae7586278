#pragma once

// The time from each rising edge of channel A to the next rising edge of channel B, averaged
// over a gate. An edge of A whose edge of B falls in a later gate waits for it there. Where an
// edge of B lies within the edges' noise of one of A, either may come first: the next edge of B
// is then at about 0 or a whole period, and the mean is flagged as a mix of the two.

#include <optional>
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
  void Restart() {
    Waiting.clear();
    LastB.reset();
  }

 private:
  std::vector<Edge> Waiting;
  std::optional<double> LastB;  // the time of the last timed rising edge of B
};

}  // namespace Tavric
