#pragma once

// The mean of differences between edge times, with an uncertainty that is honest both ways:
// the larger of what each edge's time noise (the signal's noise over its slope at the
// crossing, as the reconstruction between samples keeps one sample's noise) predicts and what
// the differences' own scatter shows, and beside it what the reconstruction may miss, which
// need not average out: its own floor, and where the edges hold content beyond a sound card's
// pass band (sharper than the samples can hold), a bound from that content.

#include <cstdint>

#include "highres/functions/EdgeTracker.h"

namespace Tavric {

// The time noise of one edge, samples, for a signal noise of `noiseRms`.
[[nodiscard]] double EdgeTimeSd(const Edge& edge, double noiseRms);

class DifferenceMean {
 public:
  // One difference `later` minus `earlier`, each edge with its signal's noise; both timed.
  void Add(const Edge& earlier, double earlierNoise, const Edge& later, double laterNoise);
  [[nodiscard]] int64_t Count() const { return N; }
  [[nodiscard]] double Mean() const;  // samples
  [[nodiscard]] double Sd() const;    // standard uncertainty of the mean, samples
  [[nodiscard]] double Shortest() const { return Min; }
  // The time noise of one difference, as the edges' noise predicts it on average, samples.
  [[nodiscard]] double TypicalSd() const;
  // What the reconstruction may miss of one edge's time, samples.
  [[nodiscard]] double ReconstructionSd() const;
  // The mean of 1 / slope of the earlier and of the later edges: how far a difference moves for
  // a unit move of either edge's level.
  [[nodiscard]] double EarlierLevelGain() const {
    return N > 0 ? InverseEarlier / static_cast<double>(N) : 0;
  }
  [[nodiscard]] double LaterLevelGain() const { return N > 0 ? InverseLater / static_cast<double>(N) : 0; }

 private:
  int64_t N = 0;
  double Sum = 0, Squares = 0, PredictedVariance = 0, InverseEarlier = 0, InverseLater = 0;
  // Over the edges: the top band's power and the noise's share of it, each over the slope squared.
  double TopBand = 0, TopBandNoise = 0;
  double First = 0;  // differences are summed less this, for the scatter's precision
  double Min = 0;
};

}  // namespace Tavric
