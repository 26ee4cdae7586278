#pragma once

// One gate's frequency, as each high-resolution method finds it, behind one interface: the
// analyser cuts the gates and turns an estimate into a reading; an estimator looks at one gate.
// Settings (the gate's length), the per-gate work (Measure) and its result (Estimate) are three
// things. A method is one unit behind this interface and one line of the methods' table
// (Method.cpp).

#include <cstdint>
#include <memory>
#include <span>

#include "highres/CrossingTracker.h"
#include "highres/Method.h"
#include "highres/PeriodNoise.h"
#include "highres/SignalWarnings.h"

namespace Tavric {

struct Estimate {
  double Frequency = 0;  // cycles per sample
  double FrequencySd = 0;
  double Phase = 0;  // cycles at the gate's centre
  double NoiseRms = 0;
  double EdgeStep = 0;  // between the two samples around a crossing of the band's centre
  double SnrDb = 0;
  Tavric::Method Used = Method::Fit;
  bool Valid = false;
  bool Sine = false;  // a fit found a sine
  WarningSet Flags;   // what the method's own checks found
};

// What an estimator sees of a finished gate.
struct GateView {
  std::span<const double> Samples;  // the whole gate, 16-bit units
  int64_t Start = 0;                // its first sample's number in the stream
  double SumSquares = 0;            // of its samples
  double Min = 0, Max = 0;          // its extremes
  double TriggerLevel = 0;          // the band's half-width
  CrossingTracker& Tracker;         // the band's crossings; fed as samples arrive when TracksCrossings()
  PeriodNoise& Noise;
};

class Estimator {
 public:
  virtual ~Estimator() = default;
  // Whether the analyser feeds the crossing tracker with every sample as it arrives, so that
  // crossings carry on from one gate to the next.
  [[nodiscard]] virtual bool TracksCrossings() const { return false; }
  // Called on the thread that feeds the analyser; allocates nothing.
  [[nodiscard]] virtual Estimate Measure(GateView& gate) = 0;
};

// The estimator of `method` for gates of `samples` samples; none for the gate counter, which is
// not one of them.
[[nodiscard]] std::unique_ptr<Estimator> MakeEstimator(Method method, size_t samples);

}  // namespace Tavric
