#include "highres/HarmonicFit.h"

#include <algorithm>
#include <cmath>
#include <complex>
#include <numbers>

namespace Tavric {

namespace {

constexpr double TwoPi = 2 * std::numbers::pi;
constexpr int MaxIterations = 8;
constexpr double MinRecordSnr = 100;  // as the sine fit: 20 dB over the whole record
constexpr size_t MaxColumns = 2 * HarmonicFit::MaxHarmonics + 2;

// Cholesky factor of the upper triangle of the n by n matrix `m` into `l` (lower, row-major);
// false when not positive definite.
bool Factorise(const std::vector<double>& m, std::vector<double>& l, size_t n) {
  for (size_t j = 0; j < n; ++j) {
    double d = m[j * n + j];
    for (size_t k = 0; k < j; ++k) d -= l[j * n + k] * l[j * n + k];
    if (!(d > 0)) return false;
    l[j * n + j] = std::sqrt(d);
    for (size_t i = j + 1; i < n; ++i) {
      double s = m[j * n + i];
      for (size_t k = 0; k < j; ++k) s -= l[i * n + k] * l[j * n + k];
      l[i * n + j] = s / l[j * n + j];
    }
  }
  return true;
}

void Substitute(const std::vector<double>& l, std::vector<double>& x, size_t n) {
  for (size_t i = 0; i < n; ++i) {
    double s = x[i];
    for (size_t k = 0; k < i; ++k) s -= l[i * n + k] * x[k];
    x[i] = s / l[i * n + i];
  }
  for (size_t i = n; i-- > 0;) {
    double s = x[i];
    for (size_t k = i + 1; k < n; ++k) s -= l[k * n + i] * x[k];
    x[i] = s / l[i * n + i];
  }
}

}  // namespace

HarmonicFit::HarmonicFit(size_t length)
    : Length(length),
      Column(MaxColumns),
      Gram(MaxColumns * MaxColumns),
      Right(MaxColumns),
      Solution(MaxColumns),
      Unit(MaxColumns),
      Factor(MaxColumns * MaxColumns) {}

// Columns: 1, cos(h theta) and sin(h theta) for each harmonic, and with `withDerivative` the
// model's change with the frequency in radians per half record (`offset` is the sample's
// offset from the centre in half records), for the amplitudes in Solution.
size_t HarmonicFit::Columns(double theta, double offset, bool withDerivative) {
  const std::complex<double> step(std::cos(theta), std::sin(theta));
  std::complex<double> z = step;
  Column[0] = 1;
  double derivative = 0;
  for (int h = 1; h <= Count; ++h, z *= step) {
    const auto at = static_cast<size_t>(2 * h - 1);
    Column[at] = z.real();
    Column[at + 1] = z.imag();
    derivative += h * (Solution[at + 1] * z.real() - Solution[at] * z.imag());
  }
  const auto linear = static_cast<size_t>(2 * Count + 1);
  if (!withDerivative) return linear;
  Column[linear] = offset * derivative;
  return linear + 1;
}

bool HarmonicFit::Accumulate(std::span<const double> samples, double omega, bool withDerivative) {
  const double centre = (static_cast<double>(samples.size()) - 1) / 2;
  const double half = static_cast<double>(samples.size()) / 2;
  const size_t n = static_cast<size_t>(2 * Count + 1) + (withDerivative ? 1 : 0);
  std::fill(Gram.begin(), Gram.begin() + static_cast<std::ptrdiff_t>(n * n), 0.0);
  std::fill(Right.begin(), Right.begin() + static_cast<std::ptrdiff_t>(n), 0.0);
  for (size_t i = 0; i < samples.size(); ++i) {
    const double k = static_cast<double>(i) - centre;
    Columns(omega * k, k / half, withDerivative);
    const double y = samples[i];
    for (size_t j = 0; j < n; ++j) {
      const double cj = Column[j];
      Right[j] += y * cj;
      double* row = &Gram[j * n];
      for (size_t l = j; l < n; ++l) row[l] += cj * Column[l];
    }
  }
  if (!Factorise(Gram, Factor, n)) return false;
  std::copy(Right.begin(), Right.begin() + static_cast<std::ptrdiff_t>(n), Solution.begin());
  Substitute(Factor, Solution, n);
  return true;
}

// Summed one by one, not as sum y^2 less the fitted part: that difference cancels to nothing
// for a clean tone in a fine sample format.
HarmonicFit::Residuals HarmonicFit::Residual(std::span<const double> samples, double omega) const {
  const double centre = (static_cast<double>(samples.size()) - 1) / 2;
  Residuals sums;
  double last = 0;
  for (size_t i = 0; i < samples.size(); ++i) {
    const double theta = omega * (static_cast<double>(i) - centre);
    const std::complex<double> step(std::cos(theta), std::sin(theta));
    std::complex<double> z = step;
    double model = Solution[0];
    for (int h = 1; h <= Count; ++h, z *= step) {
      const auto at = static_cast<size_t>(2 * h - 1);
      model += Solution[at] * z.real() + Solution[at + 1] * z.imag();
    }
    const double r = samples[i] - model;
    sums.Squares += r * r;
    sums.Lagged += r * last;
    last = r;
  }
  return sums;
}

HarmonicFitResult HarmonicFit::Fit(std::span<const double> samples, double start) {
  HarmonicFitResult result;
  if (samples.size() != Length || !(start > 0) || start >= HighestFrequency || Length < 16) return result;
  Count = std::min(MaxHarmonics, static_cast<int>(HighestFrequency / start));
  const double half = static_cast<double>(Length) / 2;
  double omega = TwoPi * start;
  // The amplitudes at the start, then Gauss-Newton with the frequency.
  if (!Accumulate(samples, omega, false)) return result;
  const auto linear = static_cast<size_t>(2 * Count + 1);
  const size_t n = linear + 1;
  bool converged = false;
  double unitVariance = 0;
  for (int iteration = 0; iteration < MaxIterations && !converged; ++iteration) {
    const double variance = Residual(samples, omega).Squares / static_cast<double>(Length - n);
    if (!Accumulate(samples, omega, true)) return result;
    std::fill(Unit.begin(), Unit.begin() + static_cast<std::ptrdiff_t>(n), 0.0);
    Unit[n - 1] = 1;
    Substitute(Factor, Unit, n);
    unitVariance = Unit[n - 1];
    const double step = Solution[n - 1];
    omega += step / half;
    // Many harmonics bend the model more than one sine: steps until one is a hundredth of the uncertainty.
    converged = std::abs(step) <= 1e-2 * std::sqrt(variance * unitVariance) ||
                step * step < 1e-30 * omega * omega * half * half;
  }
  if (!Accumulate(samples, omega, false)) return result;
  const Residuals residuals = Residual(samples, omega);
  const double variance = residuals.Squares / static_cast<double>(Length - n);
  double power = 0;
  for (size_t j = 1; j < linear; ++j) power += Solution[j] * Solution[j] / 2;
  result.Frequency = omega / TwoPi;
  result.FrequencySd = std::sqrt(variance * unitVariance) / half / TwoPi;
  result.Power = power;
  result.NoiseRms = std::sqrt(variance);
  result.Correlation = residuals.Squares > 0 ? residuals.Lagged / residuals.Squares : 0;
  result.Harmonics = Count;
  // The slope of the fitted waveform at points spread over a period.
  constexpr int Points = 256;
  for (int p = 0; p < Points; ++p) {
    const double theta = TwoPi * p / Points;
    double slope = 0;
    for (int h = 1; h <= Count; ++h) {
      const auto at = static_cast<size_t>(2 * h - 1);
      slope += h * (Solution[at + 1] * std::cos(h * theta) - Solution[at] * std::sin(h * theta));
    }
    result.SteepestStep = std::max(result.SteepestStep, std::abs(slope) * omega);
  }
  const double phase = std::atan2(Solution[1], Solution[2]) / TwoPi;
  result.CentrePhase = phase - std::floor(phase);
  result.Valid = converged && power * static_cast<double>(Length) >= MinRecordSnr * variance &&
                 result.Frequency > 0 && result.Frequency < 0.5;
  return result;
}

}  // namespace Tavric
