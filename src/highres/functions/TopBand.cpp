/*
 * Builds a 201-tap high-pass once, on first use, as a unit impulse less a Kaiser-windowed sinc
 * low-pass. It applies the filter by direct convolution to give the mean output power over a range
 * of samples. The sum of the squared taps scales a white noise's power to what the filter passes.
 */
#include "highres/functions/TopBand.h"

#include <array>
#include <cmath>
#include <numbers>

namespace Tavric {

namespace {

constexpr double Cutoff = 0.4652;  // of the sample rate, halfway through the transition
constexpr double Beta = 7.31;      // Kaiser's shape for about 75 dB

using Taps = std::array<double, 2 * TopBandReach + 1>;

// The high-pass as one less the windowed-sinc low-pass.
const Taps& HighPass() {
  // Function-local statics are initialised once, on the first call, and the language makes that
  // thread-safe.
  static const Taps taps = [] {
    Taps t{};
    const double norm = std::cyl_bessel_i(0.0, Beta);
    for (int j = -TopBandReach; j <= TopBandReach; ++j) {
      // u runs from -1 to 1 across the taps, so the window tapers towards the two ends.
      const double u = static_cast<double>(j) / TopBandReach;
      const double window = std::cyl_bessel_i(0.0, Beta * std::sqrt(1 - u * u)) / norm;
      const double sinc =
          j == 0 ? 2 * Cutoff : std::sin(2 * std::numbers::pi * Cutoff * j) / (std::numbers::pi * j);
      t[static_cast<size_t>(j + TopBandReach)] = (j == 0 ? 1 : 0) - sinc * window;
    }
    return t;
  }();
  return taps;
}

}  // namespace

double TopBandNoiseGain() {
  static const double gain = [] {
    double sum = 0;
    for (const double h : HighPass()) sum += h * h;
    return sum;
  }();
  return gain;
}

double TopBandPower(std::span<const double> samples, size_t first, size_t count) {
  const Taps& taps = HighPass();
  double sum = 0;
  for (size_t n = first; n < first + count; ++n) {
    double out = 0;
    // There is no bounds check: `first` must be at least TopBandReach, and `first + count - 1 +
    // TopBandReach` must lie inside `samples`.
    for (size_t k = 0; k < taps.size(); ++k) out += taps[k] * samples[n - TopBandReach + k];
    sum += out * out;
  }
  // An empty range gives 0, not a division by zero.
  return count > 0 ? sum / static_cast<double>(count) : 0;
}

}  // namespace Tavric
