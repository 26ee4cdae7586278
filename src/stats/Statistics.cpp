/*
 * Computes summary statistics and the Allan family of stability deviations from time-error points.
 * Each deviation works on a set of runs. The term functions sum squared second differences only
 * inside one run, and Deviation divides that sum by the term count and a scale. Table evaluates
 * all four deviations at octave averaging factors. The single-series functions wrap one span as a
 * one-run set, while the PhaseRecord path passes each run as its own span, so no term crosses a
 * break.
 */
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
    // Sample standard deviation, dividing by n - 1; with a single value Sd is not set here.
    summary.Sd = std::sqrt(squares / static_cast<double>(values.size() - 1));
  }
  return summary;
}

std::vector<double> PhaseFromFrequency(std::span<const double> y, double tau0) {
  std::vector<double> x(y.size() + 1);
  // x[0] = 0 and each step adds y tau0: y = {1e-6, 2e-6} with tau0 = 1 gives x = {0, 1e-6, 3e-6}.
  for (size_t i = 0; i < y.size(); ++i) x[i + 1] = x[i] + y[i] * tau0;
  return x;
}

namespace {

// The squared terms of a deviation summed over every run, and how many there were: no term
// reaches across two runs.
struct Terms {
  double Sum = 0;
  size_t Count = 0;
};

using Runs = std::span<const std::span<const double>>;

// Second differences of non-overlapping averages of m values.
Terms AllanTerms(Runs runs, size_t m) {
  Terms terms;
  for (const std::span<const double> x : runs) {
    if (x.size() < 3) continue;
    // The x.size() - 1 intervals hold this many whole groups of m; a term needs the group edges j
    // m, (j+1) m and (j+2) m. Example: 9 points with m = 2 give 4 groups and terms at j = 0, 1, 2.
    const size_t averages = (x.size() - 1) / m;
    for (size_t j = 0; j + 2 <= averages; ++j) {
      const double d = SecondDifference(x, j * m, m);
      terms.Sum += d * d;
      ++terms.Count;
    }
  }
  return terms;
}

Terms OverlappingTerms(Runs runs, size_t m) {
  Terms terms;
  for (const std::span<const double> x : runs) {
    if (x.size() < 2 * m + 1) continue;
    // Every start i with i + 2m still inside the run: 9 points and m = 2 give i = 0..4, five
    // terms.
    for (size_t i = 0; i + 2 * m < x.size(); ++i) {
      const double d = SecondDifference(x, i, m);
      terms.Sum += d * d;
      ++terms.Count;
    }
  }
  return terms;
}

Terms ModifiedTerms(Runs runs, size_t m) {
  Terms terms;
  for (const std::span<const double> x : runs) {
    if (x.size() < 3 * m) continue;
    // The starts j whose m second differences, reaching up to index j + 3m - 1, all stay inside
    // the run.
    const size_t count = x.size() - 3 * m + 1;
    // The inner sum over m second differences, slid along one term at a time.
    double inner = 0;
    for (size_t i = 0; i < m; ++i) inner += SecondDifference(x, i, m);
    terms.Sum += inner * inner;
    for (size_t j = 1; j < count; ++j) {
      // Sliding by one adds the difference entering at j + m - 1 and drops the one that left at j
      // - 1, so each term costs two differences instead of m.
      inner += SecondDifference(x, j + m - 1, m) - SecondDifference(x, j - 1, m);
      terms.Sum += inner * inner;
    }
    terms.Count += count;
  }
  return terms;
}

std::optional<double> Deviation(const Terms& terms, double scale) {
  if (terms.Count == 0) return std::nullopt;
  // Example: squares summing to 8e-12 over 4 terms with scale 2 give sqrt(8e-12 / 8) = 1e-6.
  return std::sqrt(terms.Sum / (scale * static_cast<double>(terms.Count)));
}

std::optional<double> Adev(Runs runs, int64_t m, double tau0) {
  if (m < 1) return std::nullopt;
  const double tau = static_cast<double>(m) * tau0;
  // The scale 2 tau^2 turns squared second differences of time error into the Allan variance of
  // fractional frequency.
  return Deviation(AllanTerms(runs, static_cast<size_t>(m)), 2 * tau * tau);
}

std::optional<double> Oadev(Runs runs, int64_t m, double tau0) {
  if (m < 1) return std::nullopt;
  const double tau = static_cast<double>(m) * tau0;
  return Deviation(OverlappingTerms(runs, static_cast<size_t>(m)), 2 * tau * tau);
}

std::optional<double> Mdev(Runs runs, int64_t m, double tau0) {
  if (m < 1) return std::nullopt;
  const double tau = static_cast<double>(m) * tau0;
  const double mm = static_cast<double>(m);
  // The extra m^2 in the scale accounts for the inner sum of m second differences in each term.
  return Deviation(ModifiedTerms(runs, static_cast<size_t>(m)), 2 * mm * mm * tau * tau);
}

std::optional<double> Tdev(Runs runs, int64_t m, double tau0) {
  const auto mdev = Mdev(runs, m, tau0);
  if (!mdev) return std::nullopt;
  // TDEV is tau / sqrt(3) times MDEV, and it is absent wherever MDEV is.
  return static_cast<double>(m) * tau0 / std::sqrt(3.0) * *mdev;
}

std::vector<DeviationRow> Table(Runs runs, double tau0) {
  size_t longest = 0;
  for (const std::span<const double> x : runs) longest = std::max(longest, x.size());
  std::vector<DeviationRow> rows;
  // The factors come from the longest run, counted as its points minus one.
  for (const int64_t m : OctaveFactors(static_cast<int64_t>(longest) - 1)) {
    DeviationRow row;
    row.Tau = static_cast<double>(m) * tau0;
    row.Adev = Adev(runs, m, tau0);
    row.Oadev = Oadev(runs, m, tau0);
    row.Mdev = Mdev(runs, m, tau0);
    row.Tdev = Tdev(runs, m, tau0);
    // Stops at the first factor where no run yields a term for any of the three; Tdev is absent
    // exactly when Mdev is, so it needs no check of its own.
    if (!row.Adev && !row.Oadev && !row.Mdev) break;
    rows.push_back(row);
  }
  return rows;
}

}  // namespace

std::optional<double> AllanDeviation(std::span<const double> x, int64_t m, double tau0) {
  const std::span<const double> runs[] = {x};
  return Adev(runs, m, tau0);
}

std::optional<double> OverlappingAllanDeviation(std::span<const double> x, int64_t m, double tau0) {
  const std::span<const double> runs[] = {x};
  return Oadev(runs, m, tau0);
}

std::optional<double> ModifiedAllanDeviation(std::span<const double> x, int64_t m, double tau0) {
  const std::span<const double> runs[] = {x};
  return Mdev(runs, m, tau0);
}

std::optional<double> TimeDeviation(std::span<const double> x, int64_t m, double tau0) {
  const std::span<const double> runs[] = {x};
  return Tdev(runs, m, tau0);
}

std::vector<int64_t> OctaveFactors(int64_t values) {
  std::vector<int64_t> factors;
  // m = 1 is included even for zero or negative values; each further doubling needs 4m <= values,
  // so values = 16 gives 1, 2, 4.
  for (int64_t m = 1; m == 1 || 4 * m <= values; m *= 2) factors.push_back(m);
  return factors;
}

std::vector<DeviationRow> DeviationTable(std::span<const double> x, double tau0) {
  const std::span<const double> runs[] = {x};
  return Table(runs, tau0);
}

std::vector<DeviationRow> DeviationTable(std::span<const std::vector<double>> runs, double tau0) {
  // Each run vector is viewed as a span over its own data for the length of the call.
  const std::vector<std::span<const double>> spans(runs.begin(), runs.end());
  return Table(spans, tau0);
}

}  // namespace Tavric
