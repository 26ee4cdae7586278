#pragma once

// A counter's statistics: the spread of the readings, and the Allan family of deviations from
// a phase record by the definitions of NIST SP 1065 (Riley, Handbook of Frequency Stability
// Analysis, 2008).

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace Tavric {

struct Summary {
  int64_t Count = 0;
  double Mean = 0;
  double Sd = 0;  // sample standard deviation (n - 1); 0 for one value
  double Min = 0;
  double Max = 0;
  [[nodiscard]] double PeakToPeak() const { return Max - Min; }
};

[[nodiscard]] Summary Summarise(std::span<const double> values);

// Phase (time error, seconds) x[0..n] from fractional frequencies y[0..n-1] at spacing tau0:
// x[0] = 0, x[i+1] = x[i] + y[i] tau0.
[[nodiscard]] std::vector<double> PhaseFromFrequency(std::span<const double> y, double tau0);

// The deviations at tau = m tau0 from phase x (N points); nothing when N is too short for m.
[[nodiscard]] std::optional<double> AllanDeviation(std::span<const double> x, int64_t m, double tau0);
[[nodiscard]] std::optional<double> OverlappingAllanDeviation(std::span<const double> x, int64_t m,
                                                              double tau0);
[[nodiscard]] std::optional<double> ModifiedAllanDeviation(std::span<const double> x, int64_t m, double tau0);
[[nodiscard]] std::optional<double> TimeDeviation(std::span<const double> x, int64_t m, double tau0);

struct DeviationRow {
  double Tau = 0;
  std::optional<double> Adev, Oadev, Mdev, Tdev;
};

// The averaging factors m = 2^k up to a quarter of `values` frequency values (1 alone when there
// are fewer than four).
[[nodiscard]] std::vector<int64_t> OctaveFactors(int64_t values);

// Rows at tau = tau0 2^k up to a quarter of the record (tau0 alone when the record is shorter).
[[nodiscard]] std::vector<DeviationRow> DeviationTable(std::span<const double> x, double tau0);
// The same over a record in runs: no term reaches across two runs, and each deviation is
// normalised by the terms there were.
[[nodiscard]] std::vector<DeviationRow> DeviationTable(std::span<const std::vector<double>> runs,
                                                       double tau0);

}  // namespace Tavric
