#include "highres/functions/TimeInterval.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "highres/BandLimitedCrossing.h"
#include "highres/functions/EdgeStatistics.h"

namespace Tavric {

namespace {

// Edges of A and B closer than this many of a difference's time noise may swap places.
constexpr double CoincidingSds = 5;

}  // namespace

IntervalMeter::IntervalMeter(size_t capacity) {
  Waiting.reserve(capacity);
}

FunctionReading IntervalMeter::Measure(const Channel& channelA, const Channel& channelB,
                                       double secondsPerSample) {
  const std::span<const Edge> a = channelA.Edges, b = channelB.Edges;
  const double noiseA = channelA.Noise, noiseB = channelB.Noise;
  FunctionReading reading;
  DifferenceMean intervals;
  size_t nextA = 0;
  const auto wait = [&](const Edge& edge) {
    if (edge.Doubtful) {
      reading.Flags.Add(FunctionFlag::Ringing);
      ++reading.Doubtful;
    }
    if (edge.Timed && Waiting.size() < Waiting.capacity()) Waiting.push_back(edge);
  };
  // How near an edge of B came to one of A, after it or just before it.
  double closest = std::numeric_limits<double>::infinity();
  for (const Edge& edgeB : b) {
    if (!edgeB.Rising) continue;
    for (; nextA < a.size() && a[nextA].Time < edgeB.Time; ++nextA)
      if (a[nextA].Rising) wait(a[nextA]);
    if (edgeB.Doubtful) {
      reading.Flags.Add(FunctionFlag::Ringing);
      ++reading.Doubtful;
    }
    if (!edgeB.Timed) {
      Waiting.clear();
      continue;
    }
    for (const Edge& edgeA : Waiting) {
      intervals.Add(edgeA, noiseA, edgeB, noiseB);
      closest = std::min(closest, edgeB.Time - edgeA.Time);
      if (LastB) closest = std::min(closest, edgeA.Time - *LastB);
    }
    Waiting.clear();
    LastB = edgeB.Time;
  }
  for (; nextA < a.size(); ++nextA)
    if (a[nextA].Rising) wait(a[nextA]);
  reading.Count = intervals.Count();
  if (intervals.Count() == 0) {
    reading.Flags.Add(FunctionFlag::FewEdges);
    return reading;
  }
  // Within the edges' noise either could have come first: the next edge of B lies at about 0 or
  // a whole period, and the mean is a mix of the two.
  if (closest < CoincidingSds * intervals.TypicalSd() + BandLimitedError)
    reading.Flags.Add(FunctionFlag::Coinciding);
  reading.Value = intervals.Mean() * secondsPerSample;
  // A level too high delays each rising edge by the level's error over its slope.
  const double sd = std::hypot(intervals.Sd(), channelA.LevelSd * intervals.EarlierLevelGain(),
                               channelB.LevelSd * intervals.LaterLevelGain());
  reading.Uncertainty = sd * secondsPerSample;
  reading.Valid = true;
  return reading;
}

}  // namespace Tavric
