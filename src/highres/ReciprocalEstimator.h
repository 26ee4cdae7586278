#pragma once

// Crossing times against crossing numbers: the least-squares period through the band's exits,
// carried on from gate to gate.

#include <memory>

#include "highres/Estimator.h"

namespace Tavric {

class ReciprocalEstimator final : public Estimator {
 public:
  [[nodiscard]] bool TracksCrossings() const override { return true; }
  [[nodiscard]] Estimate Measure(GateView& gate) override;
};

[[nodiscard]] std::unique_ptr<Estimator> MakeReciprocalEstimator(size_t samples);

}  // namespace Tavric
