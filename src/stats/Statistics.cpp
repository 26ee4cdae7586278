#include "stats/Statistics.h"

#include <algorithm>
#include <cmath>

namespace Tavric {

namespace {

// x[i + 2m] - 2 x[i + m] + x[i]
double SecondDifference(std::span<const double> x, size_t i, size_t m) {
  return x[i + 2 * m] - 2 * x[i + m] + x[i];
}

}  // namespace

Summary Summarise(std::span<const double> values) {
  Summary summary;
  summary.Count = static_cast<int64_t>(values.size());
  if (values.empty()) return summary;
  const auto [min, max] = std::minmax_element(values.begin(), values.end());
  summary.Min = *min;
  summary.Max = *max;
  // Two passes: the mean, then the squares about it.
  double sum = 0;
  for (const double v : values) sum += v;
  summary.Mean = sum / static_cast<double>(values.size());
  if (values.size() > 1) {
    double squares = 0;
    for (const double v : values) squares += (v - summary.Mean) * (v - summary.Mean);
    summary.Sd = std::sqrt(squares / static_cast<double>(values.size() - 1));
  }
  return summary;
}

std::vector<double> PhaseFromFrequency(std::span<const double> y, double tau0) {
  std::vector<double> x(y.size() + 1);
  for (size_t i = 0; i < y.size(); ++i) x[i + 1] = x[i] + y[i] * tau0;
  return x;
}

std::optional<double> AllanDeviation(std::span<const double> x, int64_t m, double tau0) {
  if (m < 1 || x.size() < 3) return std::nullopt;
  const auto step = static_cast<size_t>(m);
  const size_t terms = (x.size() - 1) / step;  // non-overlapping averages of m values
  if (terms < 2) return std::nullopt;
  double sum = 0;
  for (size_t j = 0; j + 2 <= terms; ++j) {
    const double d = SecondDifference(x, j * step, step);
    sum += d * d;
  }
  const double tau = static_cast<double>(m) * tau0;
  return std::sqrt(sum / (2 * tau * tau * static_cast<double>(terms - 1)));
}

std::optional<double> OverlappingAllanDeviation(std::span<const double> x, int64_t m, double tau0) {
  if (m < 1) return std::nullopt;
  const auto step = static_cast<size_t>(m);
  if (x.size() < 2 * step + 1) return std::nullopt;
  const size_t terms = x.size() - 2 * step;
  double sum = 0;
  for (size_t i = 0; i < terms; ++i) {
    const double d = SecondDifference(x, i, step);
    sum += d * d;
  }
  const double tau = static_cast<double>(m) * tau0;
  return std::sqrt(sum / (2 * tau * tau * static_cast<double>(terms)));
}

std::optional<double> ModifiedAllanDeviation(std::span<const double> x, int64_t m, double tau0) {
  if (m < 1) return std::nullopt;
  const auto step = static_cast<size_t>(m);
  if (x.size() < 3 * step) return std::nullopt;
  const size_t terms = x.size() - 3 * step + 1;
  // The inner sum over m second differences, slid along one term at a time.
  double inner = 0;
  for (size_t i = 0; i < step; ++i) inner += SecondDifference(x, i, step);
  double sum = inner * inner;
  for (size_t j = 1; j < terms; ++j) {
    inner += SecondDifference(x, j + step - 1, step) - SecondDifference(x, j - 1, step);
    sum += inner * inner;
  }
  const double tau = static_cast<double>(m) * tau0;
  const double mm = static_cast<double>(m);
  return std::sqrt(sum / (2 * mm * mm * tau * tau * static_cast<double>(terms)));
}

std::optional<double> TimeDeviation(std::span<const double> x, int64_t m, double tau0) {
  const auto mdev = ModifiedAllanDeviation(x, m, tau0);
  if (!mdev) return std::nullopt;
  return static_cast<double>(m) * tau0 / std::sqrt(3.0) * *mdev;
}

std::vector<int64_t> OctaveFactors(int64_t values) {
  std::vector<int64_t> factors;
  for (int64_t m = 1; m == 1 || 4 * m <= values; m *= 2) factors.push_back(m);
  return factors;
}

std::vector<DeviationRow> DeviationTable(std::span<const double> x, double tau0) {
  std::vector<DeviationRow> rows;
  for (const int64_t m : OctaveFactors(static_cast<int64_t>(x.size()) - 1)) {
    DeviationRow row;
    row.Tau = static_cast<double>(m) * tau0;
    row.Adev = AllanDeviation(x, m, tau0);
    row.Oadev = OverlappingAllanDeviation(x, m, tau0);
    row.Mdev = ModifiedAllanDeviation(x, m, tau0);
    row.Tdev = TimeDeviation(x, m, tau0);
    if (!row.Adev && !row.Oadev && !row.Mdev) break;
    rows.push_back(row);
  }
  return rows;
}

}  // namespace Tavric
