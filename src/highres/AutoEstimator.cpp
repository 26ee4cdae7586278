#include "highres/AutoEstimator.h"

namespace Tavric {

Estimate AutoEstimator::Measure(GateView& gate) {
  const Estimate fitted = Fit.Measure(gate);
  const bool counted = !fitted.Valid;
  // Crossings are counted only in the gates that need it: from the gate's samples, carrying on
  // from the last gate when that was counted too.
  if (counted) {
    if (!CountedLastGate) gate.Tracker.Restart();
    gate.Tracker.Process(gate.Samples, gate.Start);
  }
  CountedLastGate = counted;
  return counted ? Reciprocal.Measure(gate) : fitted;
}

std::unique_ptr<Estimator> MakeAutoEstimator(size_t samples) {
  return std::make_unique<AutoEstimator>(samples);
}

}  // namespace Tavric
