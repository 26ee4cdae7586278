#include "highres/functions/EdgeTracker.h"

#include <algorithm>

#include "highres/functions/CubicCrossing.h"

namespace Tavric {

EdgeTracker::EdgeTracker(size_t capacity) {
  Found.reserve(capacity);
}

void EdgeTracker::SetBand(double level, double halfWidth) {
  Level = level;
  HalfWidth = halfWidth;
}

void EdgeTracker::Restart() {
  Held = 0;
  Current = Side::Unknown;
  HaveCrossing = false;
  Crossings = 0;
  LastCommitted = false;
}

void EdgeTracker::Process(std::span<const double> samples, int64_t first) {
  if (first != Next) {
    Restart();
    Next = first;
  }
  for (const double v : samples) Step(v);
}

void EdgeTracker::Commit(bool rising) {
  if (HaveCrossing && Pending.Rising == rising && Found.size() < Found.capacity()) {
    Edge edge = Pending;
    edge.Doubtful = Crossings > 1;
    Found.push_back(edge);
    LastCommitted = true;
  } else {
    LastCommitted = false;
  }
}

// Sample `Next` arrives: two before it, the fourth of the last six, is judged now, since its
// crossing's cubic and the fourth difference after it need the two samples after it.
void EdgeTracker::Step(double next) {
  std::copy(Last.begin() + 1, Last.end(), Last.begin());
  Last.back() = next;
  if (Held < 6) ++Held;
  if (Held == 6) {
    const double before = Last[2], sample = Last[3];
    const int64_t index = Next - 2;  // of `sample`
    if ((before < Level) != (sample < Level)) {
      const Crossing crossing = CubicCrossing(Last, Level);
      Pending = {static_cast<double>(index - 1) + crossing.Offset,
                 crossing.Slope,
                 crossing.NoiseGain,
                 crossing.InterpolationSd,
                 sample >= Level,
                 false};
      HaveCrossing = true;
      ++Crossings;
    }
    const bool above = sample > Level + HalfWidth, below = sample < Level - HalfWidth;
    if (above || below) {
      const Side side = above ? Side::Above : Side::Below;
      if (Current != side) {
        if (Current != Side::Unknown) Commit(above);
        Current = side;
      } else if (Crossings > 0 && LastCommitted && !Found.empty()) {
        // Back across the level and out on the same side: the last edge rang.
        Found.back().Doubtful = true;
      }
      Crossings = 0;
    }
  }
  ++Next;
}

}  // namespace Tavric
