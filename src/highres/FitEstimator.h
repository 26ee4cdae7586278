#pragma once

// A sine fitted to every sample of the gate; a gate whose sine does not hold throughout (a
// second tone, a modulation, a step) is flagged and its uncertainty widened.

#include <memory>

#include "highres/Estimator.h"
#include "highres/SineFit.h"

namespace Tavric {

class FitEstimator final : public Estimator {
 public:
  explicit FitEstimator(size_t samples);
  [[nodiscard]] Estimate Measure(GateView& gate) override;

 private:
  void CheckThirds(std::span<const double> samples, Estimate& estimate);

  SineFit Fitter;
  SineFit ThirdFitter;          // a third of the gate
  double LastFitFrequency = 0;  // cycles per sample of the last gate found sine-like; 0 for none
};

[[nodiscard]] std::unique_ptr<Estimator> MakeFitEstimator(size_t samples);

}  // namespace Tavric
