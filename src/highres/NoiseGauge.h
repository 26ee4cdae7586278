#pragma once

// The noise of a gate judged from second differences of the samples, x[i] - 2 x[i-1] + x[i-2],
// taken at every eighth sample: flat stretches and straight slopes give none, white noise of
// sigma gives sqrt(6) sigma, and the median ignores the few large ones at the edges of squares
// and the corners of triangles. Crossing jitter cannot see the noise of a square wave, whose
// edge times are set by the sampling; this can. On fast sines this overstates.

#include <cstddef>
#include <optional>
#include <span>
#include <vector>

namespace Tavric {

class NoiseGauge {
 public:
  // Room for a gate of `gateSamples` samples, reserved once.
  explicit NoiseGauge(size_t gateSamples);

  void StartGate();
  void Process(std::span<const double> samples);
  // After a gap: the last two samples are unknown.
  void Restart();

  // The noise's rms estimate for this gate; nothing with too few samples. Reorders the
  // gathered differences.
  [[nodiscard]] std::optional<double> Estimate();

 private:
  std::vector<double> Differences;
  size_t Known = 0;  // samples before these whose values are kept, up to 2
  double Last = 0, BeforeLast = 0;
  size_t Phase = 0;  // samples seen, modulo the stride: every eighth one is taken
};

}  // namespace Tavric
