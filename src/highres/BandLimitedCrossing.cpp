#include "highres/BandLimitedCrossing.h"

#include <array>
#include <cmath>
#include <numbers>

namespace Tavric {

namespace {

constexpr double Beta = 14;  // Kaiser's shape: stop band near -130 dB
constexpr size_t WindowPoints = 1 << 16;

// The window over |x| / reach from 0 to 1, tabulated once (linear between points: below 1e-8).
const std::array<double, WindowPoints + 1>& Window() {
  static const auto table = [] {
    std::array<double, WindowPoints + 1> t{};
    const double norm = std::cyl_bessel_i(0.0, Beta);
    for (size_t i = 0; i <= WindowPoints; ++i) {
      const double u = static_cast<double>(i) / WindowPoints;
      t[i] = std::cyl_bessel_i(0.0, Beta * std::sqrt(std::max(0.0, 1 - u * u))) / norm;
    }
    return t;
  }();
  return table;
}

double WindowAt(const std::array<double, WindowPoints + 1>& table, double x) {
  const double u = std::abs(x) / BandLimitedReach * WindowPoints;
  const auto i = static_cast<size_t>(u);
  if (i >= WindowPoints) return 0;
  const double f = u - static_cast<double>(i);
  return table[i] + f * (table[i + 1] - table[i]);
}

// The reconstruction at t, from samples m - reach + 1 .. m + reach around it (m = floor t).
double Reconstructed(std::span<const double> y, double t, const std::array<double, WindowPoints + 1>& table) {
  const double m = std::floor(t);
  const double frac = t - m;
  const auto centre = static_cast<ptrdiff_t>(m);
  if (frac == 0) return y[static_cast<size_t>(centre)];
  // sin(pi (t - j)) = (-1)^(m - j) sin(pi frac).
  const double s = std::sin(std::numbers::pi * frac) / std::numbers::pi;
  double sum = 0;
  for (int j = -BandLimitedReach + 1; j <= BandLimitedReach; ++j) {
    const double x = frac - j;
    const double sign = (j % 2 == 0) ? 1 : -1;
    sum += y[static_cast<size_t>(centre + j)] * sign * s / x * WindowAt(table, x);
  }
  return sum;
}

}  // namespace

std::optional<double> BandLimitedCrossing(std::span<const double> samples, double guess) {
  const auto& table = Window();
  const double low = BandLimitedReach, high = static_cast<double>(samples.size()) - BandLimitedReach - 1;
  if (!(guess >= low + 1 && guess <= high - 1)) return std::nullopt;
  // The secant from the line's crossing and a point beside it; the line is within a few
  // hundredths of a sample, so a few steps reach 1e-10.
  double t0 = guess, t1 = guess + 1e-3;
  double v0 = Reconstructed(samples, t0, table), v1 = Reconstructed(samples, t1, table);
  for (int step = 0; step < 8; ++step) {
    if (v1 == v0) break;
    const double t2 = t1 - v1 * (t1 - t0) / (v1 - v0);
    if (!(std::abs(t2 - guess) < 1)) return std::nullopt;
    t0 = t1;
    v0 = v1;
    t1 = t2;
    if (std::abs(t1 - t0) < 1e-10) break;
    v1 = Reconstructed(samples, t1, table);
  }
  return t1;
}

double BandLimitedSlope(std::span<const double> samples, double t) {
  // A central difference over a thousandth of a sample: its error is a millionth of the
  // signal's third derivative, far below any noise.
  constexpr double Step = 1e-3;
  const auto& table = Window();
  return (Reconstructed(samples, t + Step, table) - Reconstructed(samples, t - Step, table)) / (2 * Step);
}

}  // namespace Tavric
