#pragma once

// The noise of a periodic signal, whatever its waveform: each sample against the one a whole
// number of periods later, where that number of periods lies within a hundredth of a sample of
// a whole number of samples. The waveform cancels, two samples' noise is left; the median of
// the differences ignores the few at steep edges, which the leftover fraction of a sample
// does not cancel. Crossing times cannot measure this on squares, band-limited or not, whose
// edge times the sampling sets.

#include <optional>
#include <span>
#include <vector>

namespace Tavric {

class PeriodNoise {
 public:
  // Room for records of up to `samples` samples, reserved once.
  explicit PeriodNoise(size_t samples);

  // The noise's rms estimate for `samples` with a period of `period` samples; nothing when the
  // record holds too few periods.
  [[nodiscard]] std::optional<double> Estimate(std::span<const double> samples, double period);

 private:
  std::vector<double> Differences;
};

}  // namespace Tavric
