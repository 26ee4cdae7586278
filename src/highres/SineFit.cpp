#include "highres/SineFit.h"

#include <fftw3.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <complex>
#include <cstring>
#include <numbers>

#include "highres/TargetClones.h"

namespace Tavric {

// FFTW_ESTIMATE: measuring plans takes seconds here and gains nothing at these lengths.
struct SpectrumPlan {
  explicit SpectrumPlan(size_t length)
      : Length(length),
        Input(fftw_alloc_real(length)),
        Spectrum(fftw_alloc_complex(length / 2 + 1)),
        Forward(fftw_plan_dft_r2c_1d(static_cast<int>(length), Input, Spectrum, FFTW_ESTIMATE)) {}
  SpectrumPlan(const SpectrumPlan&) = delete;
  SpectrumPlan& operator=(const SpectrumPlan&) = delete;
  ~SpectrumPlan() {
    fftw_destroy_plan(Forward);
    fftw_free(Spectrum);
    fftw_free(Input);
  }
  size_t Length;
  double* Input;
  fftw_complex* Spectrum;
  fftw_plan Forward;
};

namespace {

constexpr double TwoPi = 2 * std::numbers::pi;
constexpr int MaxIterations = 8;
constexpr size_t ReseedInterval = 1024;  // exact cos and sin this often keep the rotation's error below 1e-13
constexpr int HighestHarmonic = 10;
constexpr int PeakHalfWidth = 2;  // bins each side counted as the tone's
constexpr double MinRecordSnr = 100;
// Below this bin of the segment's spectrum the negative-frequency image is too close.
constexpr size_t MinSegmentBin = 16;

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
// Time symmetric about the centre makes the sums that hold no data odd or even in t; those
// are closed forms of the Dirichlet kernel, so a pass over the samples gathers four sums.
struct NormalEquations {
  Matrix4 M{};
  Vector4 R{};
};

// D(x) = sum of cos(x k) over the n offsets k of the samples from the centre, and its first two
// derivatives.
struct Dirichlet {
  double D, D1, D2;
};

Dirichlet Kernel(double x, double n) {
  const double s = std::sin(n * x / 2), t = std::sin(x / 2);
  const double s1 = n / 2 * std::cos(n * x / 2), t1 = std::cos(x / 2) / 2;
  Dirichlet k{};
  k.D = s / t;
  k.D1 = (s1 * t - s * t1) / (t * t);
  k.D2 = -(n * n - 1) / 4 * k.D - 2 * t1 * k.D1 / t;
  return k;
}

struct DataSums {
  double Yc = 0, Ys = 0, Ykc = 0, Yks = 0;  // y cos, y sin, y k cos, y k sin; k the offset from the centre
};

// Four rotations a quarter of the samples apart in phase run side by side in one vector, so
// that the rotation's chain of multiplications does not hold the loop up.
constexpr size_t Lanes = 4;
using Vector = double __attribute__((vector_size(Lanes * sizeof(double))));

// Built for AVX2 as well where the processor has it: four lanes in one register.
[[TAVRIC_TARGET_CLONES]] DataSums Gather(std::span<const double> y, double perSample) {
  const size_t n = y.size();
  const double centre = (static_cast<double>(n) - 1) / 2;
  const double cosStep = std::cos(perSample * Lanes), sinStep = std::sin(perSample * Lanes);
  Vector c{}, s{}, yc{}, ys{}, ykc{}, yks{};
  Vector k = {-centre, 1 - centre, 2 - centre, 3 - centre};
  size_t i = 0;
  for (; i + Lanes <= n; i += Lanes, k += Lanes) {
    if (i % ReseedInterval == 0) {
      for (size_t l = 0; l < Lanes; ++l) {
        c[l] = std::cos(perSample * k[l]);
        s[l] = std::sin(perSample * k[l]);
      }
    }
    Vector v;
    std::memcpy(&v, &y[i], sizeof v);
    const Vector vk = v * k;
    yc += v * c;
    ys += v * s;
    ykc += vk * c;
    yks += vk * s;
    const Vector next = c * cosStep - s * sinStep;
    s = s * cosStep + c * sinStep;
    c = next;
  }
  DataSums sums;
  for (size_t l = 0; l < Lanes; ++l) {
    sums.Yc += yc[l];
    sums.Ys += ys[l];
    sums.Ykc += ykc[l];
    sums.Yks += yks[l];
  }
  for (; i < n; ++i) {
    const double offset = static_cast<double>(i) - centre;
    const double angle = perSample * offset;
    sums.Yc += y[i] * std::cos(angle);
    sums.Ys += y[i] * std::sin(angle);
    sums.Ykc += y[i] * offset * std::cos(angle);
    sums.Yks += y[i] * offset * std::sin(angle);
  }
  return sums;
}

// Sum of (y - a cos - b sin - c)^2 over the record, term by term: sum y^2 less the fitted part
// cancels to nothing for a clean tone in a fine sample format.
[[TAVRIC_TARGET_CLONES]] double Residuals(std::span<const double> y, double perSample, double a, double b,
                                          double c) {
  const size_t n = y.size();
  const double centre = (static_cast<double>(n) - 1) / 2;
  const double cosStep = std::cos(perSample * Lanes), sinStep = std::sin(perSample * Lanes);
  Vector co{}, si{}, squares{};
  Vector k = {-centre, 1 - centre, 2 - centre, 3 - centre};
  size_t i = 0;
  for (; i + Lanes <= n; i += Lanes, k += Lanes) {
    if (i % ReseedInterval == 0) {
      for (size_t l = 0; l < Lanes; ++l) {
        co[l] = std::cos(perSample * k[l]);
        si[l] = std::sin(perSample * k[l]);
      }
    }
    Vector v;
    std::memcpy(&v, &y[i], sizeof v);
    const Vector r = v - a * co - b * si - c;
    squares += r * r;
    const Vector next = co * cosStep - si * sinStep;
    si = si * cosStep + co * sinStep;
    co = next;
  }
  double sum = 0;
  for (size_t l = 0; l < Lanes; ++l) sum += squares[l];
  for (; i < n; ++i) {
    const double angle = perSample * (static_cast<double>(i) - centre);
    const double r = y[i] - a * std::cos(angle) - b * std::sin(angle) - c;
    sum += r * r;
  }
  return sum;
}

// The equations at `w` (radians per half record) for the amplitudes `a` and `b`, from the
// sums gathered at `w`; `sumY` the samples' sum.
NormalEquations Equations(const DataSums& data, size_t length, double sumY, double w, double a, double b) {
  const double n = static_cast<double>(length);
  const double half = n / 2;
  const double perSample = w / half;
  const Dirichlet k1 = Kernel(perSample, n), k2 = Kernel(2 * perSample, n);
  // Over the offsets k: sum cos = D(x), sum sin = 0, sum cos^2 = (n + D(2x)) / 2,
  // sum k sin(x k) = -D'(x), sum k^2 cos(x k) = -D''(x), sum k^2 = n (n^2 - 1) / 12; t = k / half.
  const double scc = (n + k2.D) / 2, sss = (n - k2.D) / 2, sc = k1.D;
  const double sg = a * k1.D1 / half;
  const double sgc = a * k2.D1 / (2 * half), sgs = -b * k2.D1 / (2 * half);
  const double kk = n * (n * n - 1) / 12 / (half * half), kkCos2 = -k2.D2 / (half * half);
  const double sgg = (b * b * (kk + kkCos2) + a * a * (kk - kkCos2)) / 2;
  NormalEquations eq;
  eq.M = {{{scc, 0, sc, sgc}, {0, sss, 0, sgs}, {sc, 0, n, sg}, {sgc, sgs, sg, sgg}}};
  eq.R = {data.Yc, data.Ys, sumY, (b * data.Ykc - a * data.Yks) / half};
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

namespace {

struct Coarse {
  double Frequency = 0;  // cycles per sample
  double HarmonicRatio = 0;
  size_t PeakBin = 0;
  bool Found = false;
};

// The strongest bin above DC and below Nyquist of the plan's record, placed between bins by
// Jacobsen's estimator with Candan's correction for the rectangular window.
Coarse FindPeak(const SpectrumPlan& plan, std::span<const double> samples) {
  Coarse coarse;
  const size_t n = plan.Length;
  std::copy(samples.begin(), samples.begin() + static_cast<std::ptrdiff_t>(n), plan.Input);
  fftw_execute(plan.Forward);
  const fftw_complex* spectrum = plan.Spectrum;
  const size_t bins = n / 2 + 1;
  const size_t last = n % 2 == 0 ? bins - 2 : bins - 1;
  size_t peak = 1;
  double peakPower = Power(spectrum[1]);
  for (size_t k = 2; k <= last; ++k) {
    const double power = Power(spectrum[k]);
    if (power > peakPower) {
      peak = k;
      peakPower = power;
    }
  }
  if (!(peakPower > 0)) return coarse;

  using Complex = std::complex<double>;
  const auto at = [&](size_t k) { return Complex(spectrum[k][0], spectrum[k][1]); };
  double delta = 0;
  if (peak + 1 < bins) {
    const Complex denominator = 2.0 * at(peak) - at(peak - 1) - at(peak + 1);
    const double pi = std::numbers::pi / static_cast<double>(n);
    if (std::abs(denominator) > 0)
      delta = std::clamp(std::tan(pi) / pi * ((at(peak - 1) - at(peak + 1)) / denominator).real(), -0.5, 0.5);
  }
  const double bin = static_cast<double>(peak) + delta;
  coarse.Frequency = bin / static_cast<double>(n);
  coarse.PeakBin = peak;

  const double fundamental = PowerAround(spectrum, bins, peak);
  double harmonics = 0;
  for (int h = 2; h <= HighestHarmonic; ++h) {
    const auto harmonic = static_cast<size_t>(std::lround(h * bin));
    if (harmonic + PeakHalfWidth >= bins) break;
    harmonics += PowerAround(spectrum, bins, harmonic);
  }
  coarse.HarmonicRatio = harmonics / fundamental;
  coarse.Found = true;
  return coarse;
}

struct Moments {
  double Sum = 0, Squares = 0;
};

Moments SumAndSquares(std::span<const double> y) {
  Vector sum{}, squares{};
  size_t i = 0;
  for (; i + Lanes <= y.size(); i += Lanes) {
    Vector v;
    std::memcpy(&v, &y[i], sizeof v);
    sum += v;
    squares += v * v;
  }
  Moments moments;
  for (size_t l = 0; l < Lanes; ++l) {
    moments.Sum += sum[l];
    moments.Squares += squares[l];
  }
  for (; i < y.size(); ++i) {
    moments.Sum += y[i];
    moments.Squares += y[i] * y[i];
  }
  return moments;
}

}  // namespace

SineFit::SineFit(size_t length)
    : RecordLength(std::max<size_t>(length, 16)),
      Segment(std::make_unique<SpectrumPlan>(std::min(RecordLength, SegmentLength))),
      Whole(RecordLength > SegmentLength ? std::make_unique<SpectrumPlan>(RecordLength) : nullptr) {}

SineFit::~SineFit() = default;

SineFitResult SineFit::Fit(std::span<const double> samples, double start) {
  SineFitResult result;
  const size_t n = RecordLength;
  if (samples.size() != n) return result;
  Coarse coarse;
  if (start > 0 && start < 0.5) {
    coarse.Frequency = start;
    coarse.HarmonicRatio = std::nan("");
  } else {
    // The segment places the tone well within a bin of the whole record, unless it holds too
    // few cycles; then the whole record is transformed.
    coarse = FindPeak(*Segment, samples);
    if (Whole && (!coarse.Found || coarse.PeakBin < MinSegmentBin)) coarse = FindPeak(*Whole, samples);
    if (!coarse.Found) return result;
  }
  result.HarmonicRatio = coarse.HarmonicRatio;

  // Frequency as radians per half record, the unit in which the model's columns are alike.
  const double half = static_cast<double>(n) / 2;
  double w = TwoPi * coarse.Frequency * half;
  const Moments moments = SumAndSquares(samples);
  // The amplitudes first, at the coarse frequency; the same sums then give the first step.
  DataSums data = Gather(samples, w / half);
  NormalEquations eq = Equations(data, n, moments.Sum, w, 0, 0);
  Vector4 x = eq.R;
  if (!Solve(eq.M, x, 3)) return result;
  double a = x[0], b = x[1], c = x[2];
  double wVariance = 0;
  double unitVariance = 0;
  double residual = 0;
  bool converged = false;
  for (int iteration = 0; iteration < MaxIterations && !converged; ++iteration) {
    if (iteration > 0) data = Gather(samples, w / half);
    eq = Equations(data, n, moments.Sum, w, a, b);
    x = eq.R;
    Vector4 unit{0, 0, 0, 1};
    if (!Solve(eq.M, x, 4) || !Solve(eq.M, unit, 4)) return result;
    // What the linear fit leaves: sum y^2 - x . (J^T y).
    residual =
        std::max(0.0, moments.Squares - (x[0] * eq.R[0] + x[1] * eq.R[1] + x[2] * eq.R[2] + x[3] * eq.R[3]));
    unitVariance = unit[3];
    wVariance = residual / static_cast<double>(n - 4) * unitVariance;
    a = x[0];
    b = x[1];
    c = x[2];
    w += x[3];
    // Gauss-Newton halves the square of the step: a step d leaves about d^2 / 2, so one of
    // d^2 <= sigma / 100 leaves less than 1 % of the uncertainty.
    const double step = x[3] * x[3];
    converged = step <= 0.01 * std::sqrt(wVariance) || step < 1e-30 * w * w;
  }

  residual = Residuals(samples, w / half, a, b, c);
  wVariance = residual / static_cast<double>(n - 4) * unitVariance;
  result.Frequency = w / (TwoPi * half);
  result.FrequencySd = std::sqrt(std::max(0.0, wVariance)) / (TwoPi * half);
  result.Amplitude = std::hypot(a, b);
  result.Offset = c;
  result.NoiseRms = std::sqrt(residual / static_cast<double>(n - 4));
  // a cos + b sin = R sin(W t + theta) with R sin(theta) = a and R cos(theta) = b.
  const double phase = std::atan2(a, b) / TwoPi;
  result.CentrePhase = phase - std::floor(phase);
  // Over the whole record the tone must stand 20 dB above the noise: the strongest of the
  // spectrum's bins of white noise alone stands about 10 dB above its mean.
  const double recordSnr =
      result.Amplitude * result.Amplitude / 2 / (result.NoiseRms * result.NoiseRms) * static_cast<double>(n);
  result.Valid = converged && recordSnr >= MinRecordSnr && result.Frequency > 0 && result.Frequency < 0.5;
  return result;
}

}  // namespace Tavric
