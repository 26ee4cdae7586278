#pragma once

// auto: the fit for sine-like gates, the reciprocal method for the rest, chosen gate by gate.

#include <memory>

#include "highres/FitEstimator.h"
#include "highres/ReciprocalEstimator.h"

namespace Tavric {

class AutoEstimator final : public Estimator {
 public:
  explicit AutoEstimator(size_t samples) : Fit(samples, true) {}
  [[nodiscard]] Estimate Measure(GateView& gate) override;

 private:
  FitEstimator Fit;
  ReciprocalEstimator Reciprocal;
  bool CountedLastGate = false;  // the crossing tracker saw the last gate
};

[[nodiscard]] std::unique_ptr<Estimator> MakeAutoEstimator(size_t samples);

}  // namespace Tavric
