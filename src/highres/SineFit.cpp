#include "highres/SineFit.h"

#include <fftw3.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <complex>
#include <numbers>

namespace Tavric {

struct SineFit::Plan {
  double* Input = nullptr;
  fftw_complex* Spectrum = nullptr;
  fftw_plan Forward = nullptr;

  explicit Plan(size_t length)
      : Input(fftw_alloc_real(length)),
        Spectrum(fftw_alloc_complex(length / 2 + 1)),
        Forward(fftw_plan_dft_r2c_1d(static_cast<int>(length), Input, Spectrum, FFTW_ESTIMATE)) {}
  Plan(const Plan&) = delete;
  Plan& operator=(const Plan&) = delete;
  ~Plan() {
    fftw_destroy_plan(Forward);
    fftw_free(Spectrum);
    fftw_free(Input);
  }
};

namespace {

constexpr double TwoPi = 2 * std::numbers::pi;
constexpr int MaxIterations = 8;
constexpr size_t ReseedInterval = 1024;  // exact cos and sin this often keep the rotation's error below 1e-13
constexpr int HighestHarmonic = 10;
constexpr int PeakHalfWidth = 2;  // bins each side counted as the tone's

using Matrix4 = std::array<std::array<double, 4>, 4>;
using Vector4 = std::array<double, 4>;

// Solves m x = v for the first `n` unknowns by elimination with partial pivoting; false when
// singular.
bool Solve(Matrix4 m, Vector4& v, int n) {
  for (int col = 0; col < n; ++col) {
    int pivot = col;
    for (int row = col + 1; row < n; ++row)
      if (std::abs(m[row][col]) > std::abs(m[pivot][col])) pivot = row;
    if (!(std::abs(m[pivot][col]) > 0)) return false;
    std::swap(m[col], m[pivot]);
    std::swap(v[col], v[pivot]);
    for (int row = col + 1; row < n; ++row) {
      const double factor = m[row][col] / m[col][col];
      for (int k = col; k < n; ++k) m[row][k] -= factor * m[col][k];
      v[row] -= factor * v[col];
    }
  }
  for (int row = n - 1; row >= 0; --row) {
    double sum = v[row];
    for (int k = row + 1; k < n; ++k) sum -= m[row][k] * v[k];
    v[row] = sum / m[row][row];
  }
  return true;
}

// The normal equations of the model a cos(W t) + b sin(W t) + c + d t (b cos - a sin)(W t),
// t running from -1 to 1 over the record: columns cos, sin, 1 and the frequency's derivative.
struct NormalEquations {
  Matrix4 M{};
  Vector4 R{};
  double SumSquares = 0;
};

NormalEquations Accumulate(std::span<const double> y, double w, double a, double b) {
  const size_t n = y.size();
  const double half = static_cast<double>(n) / 2;
  const double t0 = -(static_cast<double>(n) - 1) / 2 / half;
  const double dt = 1 / half;
  const double cosStep = std::cos(w * dt);
  const double sinStep = std::sin(w * dt);
  double sc = 0, ss = 0, scc = 0, scs = 0, sg = 0, sgc = 0, sgs = 0, sgg = 0;
  double syc = 0, sys = 0, sy = 0, syg = 0, syy = 0;
  double c = 0, s = 0;
  for (size_t i = 0; i < n; ++i) {
    const double t = t0 + static_cast<double>(i) * dt;
    if (i % ReseedInterval == 0) {
      c = std::cos(w * t);
      s = std::sin(w * t);
    }
    const double g = t * (b * c - a * s);
    const double v = y[i];
    sc += c;
    ss += s;
    scc += c * c;
    scs += c * s;
    sg += g;
    sgc += g * c;
    sgs += g * s;
    sgg += g * g;
    syc += v * c;
    sys += v * s;
    sy += v;
    syg += v * g;
    syy += v * v;
    const double next = c * cosStep - s * sinStep;
    s = s * cosStep + c * sinStep;
    c = next;
  }
  NormalEquations eq;
  const double count = static_cast<double>(n);
  eq.M = {{{scc, scs, sc, sgc}, {scs, count - scc, ss, sgs}, {sc, ss, count, sg}, {sgc, sgs, sg, sgg}}};
  eq.R = {syc, sys, sy, syg};
  eq.SumSquares = syy;
  return eq;
}

double Power(const fftw_complex& x) {
  return x[0] * x[0] + x[1] * x[1];
}

double PowerAround(const fftw_complex* spectrum, size_t bins, size_t centre) {
  double sum = 0;
  const size_t first = centre > PeakHalfWidth ? centre - PeakHalfWidth : 1;
  for (size_t k = first; k <= centre + PeakHalfWidth && k < bins; ++k) sum += Power(spectrum[k]);
  return sum;
}

}  // namespace

SineFit::SineFit(size_t length) : RecordLength(std::max<size_t>(length, 16)), Transform(new Plan(RecordLength)) {}

SineFit::~SineFit() = default;

SineFitResult SineFit::Fit(std::span<const double> samples) {
  SineFitResult result;
  const size_t n = RecordLength;
  if (samples.size() != n) return result;
  std::copy(samples.begin(), samples.end(), Transform->Input);
  fftw_execute(Transform->Forward);
  const fftw_complex* spectrum = Transform->Spectrum;

  // The strongest bin above DC and below Nyquist.
  const size_t bins = n / 2 + 1;
  const size_t last = n % 2 == 0 ? bins - 2 : bins - 1;
  size_t peak = 1;
  for (size_t k = 2; k <= last; ++k)
    if (Power(spectrum[k]) > Power(spectrum[peak])) peak = k;
  if (!(Power(spectrum[peak]) > 0)) return result;

  // Jacobsen: delta = Re((X[k-1] - X[k+1]) / (2 X[k] - X[k-1] - X[k+1])), in bins.
  using Complex = std::complex<double>;
  const auto at = [&](size_t k) { return Complex(spectrum[k][0], spectrum[k][1]); };
  double delta = 0;
  if (peak + 1 < bins) {
    const Complex denominator = 2.0 * at(peak) - at(peak - 1) - at(peak + 1);
    if (std::abs(denominator) > 0) delta = std::clamp(((at(peak - 1) - at(peak + 1)) / denominator).real(), -0.5, 0.5);
  }
  const double coarse = (static_cast<double>(peak) + delta) / static_cast<double>(n);

  const double fundamental = PowerAround(spectrum, bins, peak);
  double harmonics = 0;
  for (int h = 2; h <= HighestHarmonic; ++h) {
    const auto bin = static_cast<size_t>(std::lround(h * (static_cast<double>(peak) + delta)));
    if (bin + PeakHalfWidth >= bins) break;
    harmonics += PowerAround(spectrum, bins, bin);
  }
  result.HarmonicRatio = harmonics / fundamental;

  // Frequency as radians per half record, the unit in which the model's columns are alike.
  const double half = static_cast<double>(n) / 2;
  double w = TwoPi * coarse * half;
  NormalEquations eq = Accumulate(samples, w, 0, 0);
  Vector4 x = eq.R;
  if (!Solve(eq.M, x, 3)) return result;
  double a = x[0], b = x[1], c = x[2];
  double wVariance = 0;
  double residual = 0;
  for (int iteration = 0; iteration < MaxIterations; ++iteration) {
    eq = Accumulate(samples, w, a, b);
    x = eq.R;
    Vector4 unit{0, 0, 0, 1};
    if (!Solve(eq.M, x, 4) || !Solve(eq.M, unit, 4)) return result;
    // What the linear fit leaves: sum y^2 - x . (J^T y).
    residual = std::max(0.0, eq.SumSquares - (x[0] * eq.R[0] + x[1] * eq.R[1] + x[2] * eq.R[2] + x[3] * eq.R[3]));
    wVariance = residual / static_cast<double>(n - 4) * unit[3];
    a = x[0];
    b = x[1];
    c = x[2];
    w += x[3];
    if (x[3] * x[3] <= 1e-4 * wVariance || std::abs(x[3]) < 1e-15 * std::abs(w)) break;
  }

  result.Frequency = w / (TwoPi * half);
  result.FrequencySd = std::sqrt(std::max(0.0, wVariance)) / (TwoPi * half);
  result.Amplitude = std::hypot(a, b);
  result.Offset = c;
  result.NoiseRms = std::sqrt(residual / static_cast<double>(n - 4));
  // a cos + b sin = R sin(W t + theta) with R sin(theta) = a and R cos(theta) = b.
  const double phase = std::atan2(a, b) / TwoPi;
  result.CentrePhase = phase - std::floor(phase);
  result.Valid = result.Frequency > 0 && result.Frequency < 0.5;
  return result;
}

}  // namespace Tavric
