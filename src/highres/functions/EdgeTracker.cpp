#include "highres/functions/EdgeTracker.h"

#include <algorithm>
#include <array>
#include <cmath>

#include "highres/BandLimitedCrossing.h"
#include "highres/functions/TopBand.h"

namespace Tavric {

namespace {

// The samples around a crossing that its timing reads: the reach each side, a sample more for
// the secant's steps, and the crossing's own two.
constexpr int Around = BandLimitedReach + 2;
// The top band is measured at the two samples each side of the crossing.
constexpr int TopBandSide = 2;
// Samples before and after the crossing's own two that an edge needs.
constexpr int Reach = std::max(Around - 1, TopBandReach + TopBandSide - 1);

}  // namespace

EdgeTracker::EdgeTracker(size_t capacity) {
  Found.reserve(capacity);
}

void EdgeTracker::SetBand(double level, double halfWidth) {
  Level = level;
  HalfWidth = halfWidth;
}

void EdgeTracker::Restart() {
  HavePrevious = false;
  Current = Side::Unknown;
  HaveCrossing = false;
  Crossings = 0;
  LastCommitted = false;
}

void EdgeTracker::ClearEdges() {
  if (Ready == Found.size()) LastCommitted = false;
  Found.erase(Found.begin(), Found.begin() + static_cast<std::ptrdiff_t>(Ready));
  Ready = 0;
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

void EdgeTracker::Process(std::span<const double> samples, int64_t first) {
  if (first != Next) {
    Restart();
    Next = first;
  }
  for (const double sample : samples) {
    if (HavePrevious && (Previous < Level) != (sample < Level)) {
      // Where the straight line between the two samples meets the level: where to look.
      const double offset = Previous == sample ? 0 : (Previous - Level) / (Previous - sample);
      Pending = {.Time = static_cast<double>(Next - 1) + offset,
                 .Slope = std::abs(sample - Previous),
                 .Level = Level,
                 .Rising = sample >= Level};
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
    Previous = sample;
    HavePrevious = true;
    ++Next;
  }
}

void EdgeTracker::Time(std::span<const double> window, int64_t first) {
  const auto size = static_cast<int64_t>(window.size());
  for (; Ready < Found.size(); ++Ready) {
    Edge& edge = Found[Ready];
    const auto before = static_cast<int64_t>(std::floor(edge.Time)) - first;  // the sample before it
    if (before + 1 + Reach >= size) return;                                   // waits for more samples
    if (before - Reach < 0) continue;                                         // given untimed
    // The samples around it less the level, whose crossing of zero the reconstruction times.
    std::array<double, 2 * Around> around{};
    const int64_t start = before - Around + 1;
    for (size_t i = 0; i < around.size(); ++i)
      around[i] = window[static_cast<size_t>(start) + i] - edge.Level;
    const double guess = edge.Time - static_cast<double>(first + start);
    const auto time = BandLimitedCrossing(around, guess);
    if (!time) continue;
    edge.Time = static_cast<double>(first + start) + *time;
    edge.Slope = std::abs(BandLimitedSlope(around, *time));
    edge.TopBand = TopBandPower(window, static_cast<size_t>(before - TopBandSide + 1), 2 * TopBandSide);
    edge.Timed = true;
  }
}

}  // namespace Tavric
