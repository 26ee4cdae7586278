#pragma once

// Fundamental and harmonics fitted together with one frequency, started from the sine fit's.

#include <memory>

#include "highres/Estimator.h"
#include "highres/FitEstimator.h"
#include "highres/HarmonicFit.h"

namespace Tavric {

class HarmonicEstimator final : public Estimator {
 public:
  explicit HarmonicEstimator(size_t samples) : Sine(samples), Harmonics(samples) {}
  [[nodiscard]] Estimate Measure(GateView& gate) override;

  // The sine fit alone, whose spectrum finds the fundamental.
  [[nodiscard]] Estimate MeasureSine(GateView& gate) { return Sine.Measure(gate); }
  // The harmonic fit from a fundamental of `start` cycles per sample.
  [[nodiscard]] Estimate MeasureFrom(GateView& gate, double start);

 private:
  FitEstimator Sine;
  HarmonicFit Harmonics;
};

[[nodiscard]] std::unique_ptr<Estimator> MakeHarmonicEstimator(size_t samples);

}  // namespace Tavric
