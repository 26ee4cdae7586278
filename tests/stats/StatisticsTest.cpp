/*
 * Checks the deviation and summary functions against reference values and against how known noise
 * behaves. Frequency data are first turned into phase by PhaseFromFrequency. Each deviation then
 * takes that phase, an averaging factor m and tau0, and returns an empty optional when the record
 * is too short for m. DeviationTable gathers the four deviations and their error bars per tau, in
 * octaves of m.
 */
#include "stats/Statistics.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <vector>

namespace Tavric {
namespace {

// The NBS frequency data as fractional frequencies at tau0 = 1, with the deviations that NIST
// SP 1065 (table 31) gives for them.
const std::vector<double> NbsData = {892, 809, 823, 798, 671, 644, 883, 903, 677};

struct Reference {
  const char* Name;
  // A shared signature of phase, m and tau0 lets one table drive all four deviation functions.
  std::optional<double> (*Deviation)(std::span<const double>, int64_t, double);
  int64_t M;
  double Expected;
};

TEST(StatisticsTest, NbsDataGiveTheHandbookDeviations) {
  const std::vector<double> x = PhaseFromFrequency(NbsData, 1.0);
  const Reference references[] = {
      {"adev", AllanDeviation, 1, 91.22945},
      {"adev", AllanDeviation, 2, 115.8082},
      {"oadev", OverlappingAllanDeviation, 1, 91.22945},
      {"oadev", OverlappingAllanDeviation, 2, 85.95287},
      {"mdev", ModifiedAllanDeviation, 1, 91.22945},
      {"mdev", ModifiedAllanDeviation, 2, 74.78849},
      {"tdev", TimeDeviation, 1, 52.67135},
      {"tdev", TimeDeviation, 2, 86.35831},
  };
  for (const Reference& reference : references) {
    SCOPED_TRACE(std::string(reference.Name) + " m=" + std::to_string(reference.M));
    const auto value = reference.Deviation(x, reference.M, 1.0);
    ASSERT_TRUE(value.has_value());
    // The expected values carry about seven significant digits, so they are compared as a ratio: a
    // relative tolerance that fits any magnitude.
    EXPECT_NEAR(*value / reference.Expected, 1.0, 1e-6);
  }
}

TEST(StatisticsTest, SummaryOfTheNbsData) {
  const Summary summary = Summarise(NbsData);
  EXPECT_EQ(summary.Count, 9);
  EXPECT_NEAR(summary.Mean, 7100.0 / 9, 1e-9);
  EXPECT_EQ(summary.Min, 644);
  EXPECT_EQ(summary.Max, 903);
  EXPECT_EQ(summary.PeakToPeak(), 259);
  // sum of squares 5682682, sum 7100, n - 1 = 8
  EXPECT_NEAR(summary.Sd, std::sqrt((5682682 - 7100.0 * 7100 / 9) / 8), 1e-9);
}

TEST(StatisticsTest, TableRunsInOctavesToAQuarterOfTheRecord) {
  const std::vector<double> y(100, 1e-9);
  const auto rows = DeviationTable(PhaseFromFrequency(y, 0.5), 0.5);
  ASSERT_EQ(rows.size(), 5u);  // m = 1, 2, 4, 8, 16; 32 is past 100 / 4
  for (size_t k = 0; k < rows.size(); ++k) {
    // Tau is m times tau0 with m doubling per row; for example, row 4 has m = 16 and tau 8 s.
    EXPECT_DOUBLE_EQ(rows[k].Tau, 0.5 * (1 << k));
    EXPECT_TRUE(rows[k].Adev && rows[k].Oadev && rows[k].Mdev && rows[k].Tdev);
    // A constant offset (a linear phase) leaves no second difference.
    EXPECT_NEAR(*rows[k].Oadev, 0, 1e-15);
    EXPECT_NEAR(*rows[k].Mdev, 0, 1e-15);
  }
}

// The plots' error bars: sigma / sqrt(N / m), N frequency values averaged m at a time.
TEST(StatisticsTest, ErrorBarsShrinkWithTheAveragesThereAre) {
  std::mt19937 generator(3);
  std::normal_distribution<double> noise(0, 1e-9);
  std::vector<double> y(100);
  for (double& v : y) v = noise(generator);
  for (const DeviationRow& row : DeviationTable(PhaseFromFrequency(y, 1.0), 1.0)) {
    // With tau0 = 1, tau equals m, so this is floor(N / m); for example, tau 8 gives 12 averages
    // and an error bar of Oadev / sqrt(12).
    const double averages = std::floor(100 / row.Tau);
    EXPECT_DOUBLE_EQ(*row.OadevError, *row.Oadev / std::sqrt(averages)) << row.Tau;
    EXPECT_DOUBLE_EQ(*row.MdevError, *row.Mdev / std::sqrt(averages)) << row.Tau;
  }
}

TEST(StatisticsTest, WhiteFrequencyNoiseFallsAsOneOverRootTau) {
  std::mt19937 generator(7);
  std::normal_distribution<double> noise(0, 1e-9);
  std::vector<double> y(8192);
  for (double& v : y) v = noise(generator);
  const auto x = PhaseFromFrequency(y, 2.0);
  for (const int64_t m : {1, 2, 4, 8}) {
    SCOPED_TRACE(m);
    const double root = std::sqrt(static_cast<double>(m));
    // With white frequency noise of sigma 1e-9, ADEV falls as 1 / sqrt(m), so scaling it back by
    // sqrt(m) should give 1e-9 within 10%.
    EXPECT_NEAR(*AllanDeviation(x, m, 2.0) * root, 1e-9, 0.1e-9);
    EXPECT_NEAR(*OverlappingAllanDeviation(x, m, 2.0) * root, 1e-9, 0.1e-9);
  }
  // MDEV equals ADEV at m = 1 for any data; in white frequency noise it tends to ADEV / sqrt(2).
  EXPECT_DOUBLE_EQ(*ModifiedAllanDeviation(x, 1, 2.0), *AllanDeviation(x, 1, 2.0));
  EXPECT_NEAR(*ModifiedAllanDeviation(x, 8, 2.0) / *OverlappingAllanDeviation(x, 8, 2.0), 1 / std::sqrt(2.0),
              0.1);
}

TEST(StatisticsTest, TooShortRecordsGiveNothing) {
  const std::vector<double> x = {0, 1, 2};  // two frequency values
  EXPECT_TRUE(AllanDeviation(x, 1, 1).has_value());
  // Three phase points hold one second difference at m = 1, but m = 2 needs five points.
  EXPECT_FALSE(AllanDeviation(x, 2, 1).has_value());
  EXPECT_FALSE(OverlappingAllanDeviation(x, 2, 1).has_value());
  EXPECT_FALSE(ModifiedAllanDeviation(x, 2, 1).has_value());
  // A single phase point holds no frequency value at all, so no row can be formed.
  EXPECT_TRUE(DeviationTable(std::vector<double>{0}, 1).empty());
  EXPECT_EQ(Summarise({}).Count, 0);
}

}  // namespace
}  // namespace Tavric
