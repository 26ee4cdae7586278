#include "highres/functions/ToneAtFrequency.h"

#include <array>
#include <cmath>
#include <numbers>

namespace Tavric {

namespace {

using Matrix3 = std::array<std::array<double, 3>, 3>;
using Vector3 = std::array<double, 3>;

// Cramer's rule: the system is small and well conditioned away from DC and Nyquist.
double Determinant(const Matrix3& m) {
  return m[0][0] * (m[1][1] * m[2][2] - m[1][2] * m[2][1]) -
         m[0][1] * (m[1][0] * m[2][2] - m[1][2] * m[2][0]) +
         m[0][2] * (m[1][0] * m[2][1] - m[1][1] * m[2][0]);
}

bool Solve(const Matrix3& m, const Vector3& r, Vector3& x) {
  const double d = Determinant(m);
  if (!(std::abs(d) > 0)) return false;
  for (size_t col = 0; col < 3; ++col) {
    Matrix3 replaced = m;
    for (size_t row = 0; row < 3; ++row) replaced[row][col] = r[row];
    x[col] = Determinant(replaced) / d;
  }
  return true;
}

}  // namespace

FixedTone ToneAtFrequency(std::span<const double> samples, double frequency) {
  FixedTone tone;
  const size_t n = samples.size();
  if (n < 8 || !(frequency > 0 && frequency < 0.5)) return tone;
  const double w = 2 * std::numbers::pi * frequency;
  const double centre = (static_cast<double>(n) - 1) / 2;
  Matrix3 m{};
  Vector3 r{};
  double squares = 0;
  for (size_t i = 0; i < n; ++i) {
    const double angle = w * (static_cast<double>(i) - centre);
    const double c = std::cos(angle), s = std::sin(angle), y = samples[i];
    const Vector3 column = {c, s, 1};
    for (size_t row = 0; row < 3; ++row) {
      for (size_t col = 0; col < 3; ++col) m[row][col] += column[row] * column[col];
      r[row] += column[row] * y;
    }
    squares += y * y;
  }
  Vector3 x{};
  if (!Solve(m, r, x)) return tone;
  const double residual = std::max(0.0, squares - (x[0] * r[0] + x[1] * r[1] + x[2] * r[2]));
  tone.NoiseRms = std::sqrt(residual / static_cast<double>(n - 3));
  // a cos + b sin = R cos(w k + phi) with R cos(phi) = a and R sin(phi) = -b.
  tone.Amplitude = std::hypot(x[0], x[1]);
  tone.Phase = std::atan2(-x[1], x[0]);
  // Away from DC and Nyquist the columns are nearly orthogonal, each of power n / 2.
  tone.PhaseSd =
      tone.Amplitude > 0 ? tone.NoiseRms / tone.Amplitude * std::sqrt(2 / static_cast<double>(n)) : 0;
  tone.Valid = tone.Amplitude > 0;
  return tone;
}

}  // namespace Tavric
