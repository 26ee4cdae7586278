#include "stats/Record.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>

namespace Tavric {
namespace {

TEST(RecordTest, IsoTimesInUtcWithMilliseconds) {
  const struct {
    double Seconds;
    const char* Text;
  } rows[] = {
      {0, "1970-01-01T00:00:00.000Z"},
      {1.5, "1970-01-01T00:00:01.500Z"},
      {-0.25, "1969-12-31T23:59:59.750Z"},
      {1797233400.0625, "2026-12-14T07:30:00.063Z"},
  };
  for (const auto& row : rows) EXPECT_EQ(IsoTime(row.Seconds), row.Text) << row.Seconds;
}

GateReading Reading(double hz, double uncertainty) {
  GateReading reading;
  reading.Frequency = hz;
  reading.Uncertainty = uncertainty;
  reading.LevelDbfs = -6.02;
  reading.SnrDb = 61.26;
  reading.Valid = true;
  return reading;
}

// One row per case: the digits the uncertainty supports, and empty fields where a value does not
// exist (never 0, inf or nan).
TEST(RecordTest, RowsCarryTheSupportedDigitsAndLeaveMissingValuesEmpty) {
  const double inf = std::numeric_limits<double>::infinity();
  GateReading none = Reading(0, 0);
  none.Valid = false;
  none.LevelDbfs = -80;
  none.SnrDb = std::nan("");
  GateReading clean = Reading(1000.123456000473652, 1.1e-10);
  clean.SnrDb = inf;
  GateReading flagged = Reading(999.5, 0.25);
  flagged.Warnings.Add(Warning::Clipped);
  flagged.Used = Method::Reciprocal;
  const struct {
    const char* Name;
    GateReading Reading;
    RowTime Time;
    std::optional<double> Nominal;
    const char* Row;
  } cases[] = {
      {"seconds from the start",
       Reading(1000.1234567, 0.000026),
       {2.5, false},
       std::nullopt,
       "2.500,1000.123457,0.000026,,-6.0,61.3,-,fit\n"},
      {"UTC, nominal",
       Reading(1000.1234567, 0.000026),
       {1797233400, true},
       1000.0,
       "2026-12-14T07:30:00.000Z,1000.123457,0.000026,0.000123457,-6.0,61.3,-,fit\n"},
      {"every digit of a tiny uncertainty",
       clean,
       {0, false},
       std::nullopt,
       "0.000,1000.12345600047,0.00000000011,,-6.0,,-,fit\n"},
      {"no reading", none, {1, false}, 1000.0, "1.000,,,,-80.0,,-,fit\n"},
      {"flags and method",
       flagged,
       {0, false},
       std::nullopt,
       "0.000,999.50,0.25,,-6.0,61.3,clipped,reciprocal\n"},
  };
  for (const auto& c : cases) {
    std::string row;
    AppendRow(c.Reading, c.Time, c.Nominal, ',', row);
    EXPECT_EQ(row, c.Row) << c.Name;
  }
  std::string tabbed;
  AppendRow(Reading(5, 1), {0, false}, std::nullopt, '\t', tabbed);
  EXPECT_EQ(tabbed, "0.000\t5.0\t1.0\t\t-6.0\t61.3\t-\tfit\n");
}

TEST(RecordTest, NominalOrMean) {
  const double hz[] = {999, 1001, 1003};
  EXPECT_EQ(NominalOrMean(std::nullopt, hz), 1001);
  EXPECT_EQ(NominalOrMean(1000.0, hz), 1000);
}

// Readings a second apart of a tone with white frequency noise; `phase` carries its cycles.
std::vector<GateReading> Noisy(size_t count, bool phase, unsigned seed = 5) {
  std::mt19937 generator(seed);
  std::normal_distribution<double> noise(0, 1e-3);
  std::vector<GateReading> readings(count);
  double cycles = 0;
  for (size_t k = 0; k < count; ++k) {
    GateReading& r = readings[k];
    r = Reading(1000 + noise(generator), 1e-3);
    r.Index = static_cast<int64_t>(k);
    r.Start = static_cast<double>(k);
    cycles += r.Frequency;
    r.Phase = phase ? cycles : std::nan("");
  }
  return readings;
}

// A missing reading, lost input or a hole in the time stamps breaks the record; within a run x
// comes from the phase when every reading has one, else from the frequencies (one point more).
TEST(RecordTest, ThePhaseRecordBreaksAtEveryKindOfGap) {
  struct Case {
    const char* Name;
    bool Phase;
    void (*Break)(std::vector<GateReading>&);
    std::vector<size_t> RunSizes;
    std::vector<double> RunStarts;  // the first reading of each run
  };
  const Case cases[] = {
      {"continuous, phase", true, [](std::vector<GateReading>&) {}, {10}, {0}},
      {"continuous, frequencies", false, [](std::vector<GateReading>&) {}, {11}, {0}},
      {"no reading", true, [](std::vector<GateReading>& r) { r[4].Valid = false; }, {4, 5}, {0, 5}},
      {"lost input",
       true,
       [](std::vector<GateReading>& r) { r[4].Warnings.Add(Warning::Gap); },
       {4, 6},
       {0, 4}},
      {"hole in time",
       false,
       [](std::vector<GateReading>& r) {
         for (size_t k = 6; k < r.size(); ++k) r[k].Start += 3600;
       },
       {7, 5},
       {0, 6}},
      {"one reading without phase",
       true,
       [](std::vector<GateReading>& r) { r[2].Phase = std::nan(""); },
       {11},
       {0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    std::vector<GateReading> readings = Noisy(10, c.Phase);
    c.Break(readings);
    const PhaseRecord record = PhaseRecordOf(readings, 1, 1000);
    ASSERT_EQ(record.Runs.size(), c.RunSizes.size());
    for (size_t k = 0; k < c.RunSizes.size(); ++k) {
      EXPECT_EQ(record.Runs[k].size(), c.RunSizes[k]) << "run " << k;
      EXPECT_EQ(record.Runs[k].front(), 0) << "run " << k;
    }
    // A time error read directly (x = each reading's number here) breaks at the same places, a
    // point a reading.
    std::vector<double> x(readings.size());
    for (size_t k = 0; k < x.size(); ++k) x[k] = static_cast<double>(k);
    const PhaseRecord direct = TimeErrorRecordOf(readings, x, 1);
    ASSERT_EQ(direct.Runs.size(), c.RunStarts.size());
    for (size_t k = 0; k < c.RunStarts.size(); ++k) {
      const double end = k + 1 < c.RunStarts.size() ? c.RunStarts[k + 1] : static_cast<double>(x.size());
      const bool skipsOne = k + 1 < c.RunStarts.size() && !readings[static_cast<size_t>(end) - 1].Valid;
      std::vector<double> run;
      for (double v = c.RunStarts[k]; v < end - (skipsOne ? 1 : 0); ++v) run.push_back(v);
      EXPECT_EQ(direct.Runs[k], run) << "run " << k;
    }
  }
}

// A jump of a whole second across a hole must not reach the deviations: with the hole's terms
// left out they are those of the noise alone, as if the two runs had been measured apart.
TEST(RecordTest, DeviationsAreTakenOnlyWithinRuns) {
  std::vector<GateReading> readings = Noisy(400, true);
  for (size_t k = 200; k < readings.size(); ++k) {
    readings[k].Start += 10;
    readings[k].Phase += 1e6;
  }
  const auto rows = DeviationTable(PhaseRecordOf(readings, 1, 1000));
  const std::vector<GateReading> first(readings.begin(), readings.begin() + 200);
  const std::vector<GateReading> second(readings.begin() + 200, readings.end());
  const PhaseRecord a = PhaseRecordOf(first, 1, 1000), b = PhaseRecordOf(second, 1, 1000);
  ASSERT_FALSE(rows.empty());
  for (const DeviationRow& row : rows) {
    SCOPED_TRACE(row.Tau);
    const auto m = static_cast<int64_t>(row.Tau);
    // The overlapping terms pooled: (n_a s_a^2 + n_b s_b^2) / (n_a + n_b).
    const double na = static_cast<double>(a.Runs[0].size() - 2 * m),
                 nb = static_cast<double>(b.Runs[0].size() - 2 * m);
    const double sa = *OverlappingAllanDeviation(a.Runs[0], m, 1),
                 sb = *OverlappingAllanDeviation(b.Runs[0], m, 1);
    EXPECT_NEAR(*row.Oadev, std::sqrt((na * sa * sa + nb * sb * sb) / (na + nb)), 1e-12 * sa);
    EXPECT_LT(*row.Adev, 1e-5);  // the 1 s jump would give about 0.7
  }
}

}  // namespace
}  // namespace Tavric
