#pragma once

// A sine fitted to every sample of the gate.

#include <memory>

#include "highres/Estimator.h"
#include "highres/SineFit.h"

namespace Tavric {

class FitEstimator final : public Estimator {
 public:
  // `sinesOnly`: a gate that is not sine-like gives no estimate (auto then counts it).
  FitEstimator(size_t samples, bool sinesOnly);
  [[nodiscard]] Estimate Measure(GateView& gate) override;

 private:
  SineFit Fitter;
  bool SinesOnly;
  double LastFitFrequency = 0;  // cycles per sample of the last gate found sine-like; 0 for none
};

[[nodiscard]] std::unique_ptr<Estimator> MakeFitEstimator(size_t samples);

}  // namespace Tavric
