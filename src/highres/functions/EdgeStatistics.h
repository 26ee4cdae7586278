#pragma once

// The mean of differences between edge times, with an uncertainty that is honest both ways:
// the larger of what each edge's time noise (noise / slope at its crossing) predicts and what
// the differences' own scatter shows, and beside it what the interpolation may miss, which
// need not average out: edges at the same places between samples miss alike.

#include <cstdint>

#include "highres/functions/EdgeTracker.h"

namespace Tavric {

// The time noise of one edge, samples, for a signal noise of `noiseRms`.
[[nodiscard]] double EdgeTimeSd(const Edge& edge, double noiseRms);

class DifferenceMean {
 public:
  // One difference `later` minus `earlier`, each edge with its signal's noise.
  void Add(const Edge& earlier, double earlierNoise, const Edge& later, double laterNoise);
  [[nodiscard]] int64_t Count() const { return N; }
  [[nodiscard]] double Mean() const;  // samples
  [[nodiscard]] double Sd() const;    // standard uncertainty of the mean, samples
  [[nodiscard]] double Shortest() const { return Min; }

 private:
  int64_t N = 0;
  double Sum = 0, Squares = 0, PredictedVariance = 0, InterpolationSum = 0;
  double First = 0;  // differences are summed less this, for the scatter's precision
  double Min = 0;
};

}  // namespace Tavric
