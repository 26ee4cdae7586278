#include "highres/functions/TimeInterval.h"

#include <cmath>

#include "highres/functions/EdgeStatistics.h"

namespace Tavric {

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
  for (const Edge& edgeB : b) {
    if (!edgeB.Rising) continue;
    for (; nextA < a.size() && a[nextA].Time < edgeB.Time; ++nextA)
      if (a[nextA].Rising) wait(a[nextA]);
    if (edgeB.Doubtful) {
      reading.Flags.Add(FunctionFlag::Ringing);
      ++reading.Doubtful;
    }
    if (edgeB.Timed)
      for (const Edge& edgeA : Waiting) intervals.Add(edgeA, noiseA, edgeB, noiseB);
    Waiting.clear();
  }
  for (; nextA < a.size(); ++nextA)
    if (a[nextA].Rising) wait(a[nextA]);
  reading.Count = intervals.Count();
  if (intervals.Count() == 0) {
    reading.Flags.Add(FunctionFlag::FewEdges);
    return reading;
  }
  reading.Value = intervals.Mean() * secondsPerSample;
  // A level too high delays each rising edge by the level's error over its slope.
  const double sd = std::hypot(intervals.Sd(), channelA.LevelSd * intervals.EarlierLevelGain(),
                               channelB.LevelSd * intervals.LaterLevelGain());
  reading.Uncertainty = sd * secondsPerSample;
  reading.Valid = true;
  return reading;
}

}  // namespace Tavric
