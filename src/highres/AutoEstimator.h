#pragma once

// auto, chosen gate by gate: the fit for a sine, the harmonic fit for another waveform that it
// describes, else the count of crossings; but never a count whose own check says its band lies
// in the noise or its edges are irregular, where a fit has a reading.

#include <memory>

#include "highres/HarmonicEstimator.h"
#include "highres/ReciprocalEstimator.h"

namespace Tavric {

class AutoEstimator final : public Estimator {
 public:
  explicit AutoEstimator(size_t samples) : Harmonic(samples) {}
  [[nodiscard]] Estimate Measure(GateView& gate) override;

 private:
  HarmonicEstimator Harmonic;
  ReciprocalEstimator Reciprocal;
  bool CountedLastGate = false;  // the crossing tracker saw the last gate
};

[[nodiscard]] std::unique_ptr<Estimator> MakeAutoEstimator(size_t samples);

}  // namespace Tavric
