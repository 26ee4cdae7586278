#include "ui/analysis/AnalysisRecord.h"

#include <gtest/gtest.h>

#include <cmath>

namespace Tavric {
namespace {

GateReading Steady(int64_t index, double hz = 1000, uint32_t warnings = 0) {
  GateReading reading;
  reading.Index = index;
  reading.Start = static_cast<double>(index);
  reading.Frequency = hz;
  reading.Uncertainty = 1e-6;
  reading.Phase = hz * (static_cast<double>(index) + 0.5);
  reading.Warnings.Bits = warnings;
  reading.Valid = true;
  return reading;
}

TEST(AnalysisRecordTest, KeepsTheNewestReadingsAndTheirPhase) {
  AnalysisRecord record(1, 5);
  for (int64_t k = 0; k < 8; ++k) record.Add(Steady(k), 100.0 + static_cast<double>(k));
  ASSERT_EQ(record.Readings().size(), 5u);
  EXPECT_EQ(record.Readings().front().Time, 103);
  EXPECT_EQ(record.Values().size(), 5u);
  // A steady tone at the reference has no time error.
  const std::vector<double> x = record.Phase();
  ASSERT_EQ(x.size(), 5u);
  for (const double v : x) EXPECT_NEAR(v, 0, 1e-12);
}

TEST(AnalysisRecordTest, GapsAndLostReadingsStartThePhaseRecordAfresh) {
  struct Case {
    const char* Name;
    GateReading Breaker;
    bool BreakPhase;
    size_t Kept;
  };
  GateReading lost = Steady(3);
  lost.Valid = false;
  const Case cases[] = {
      {"gap", Steady(3, 1000, static_cast<uint32_t>(Warning::Gap)), false, 5},
      {"no frequency", lost, false, 4},
      {"new scale", Steady(3), true, 5},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    AnalysisRecord record(1);
    for (int64_t k = 0; k < 3; ++k) record.Add(Steady(k), static_cast<double>(k));
    record.Add(c.Breaker, 3, c.BreakPhase);
    record.Add(Steady(4), 4);
    EXPECT_EQ(record.Readings().size(), c.Kept);
    // The phase record holds only what came after the break.
    EXPECT_EQ(record.Phase().size(), c.Kept - 3);
  }
}

// The window breaks its record where tavric-count breaks its own: at lost input, at a gate without
// a reading and where the start times leave a hole; the deviations come from those runs alone.
TEST(AnalysisRecordTest, PhaseRecordAndDeviationsAreTheCoresOnTheSameReadings) {
  std::vector<GateReading> readings;
  for (int64_t k = 0; k < 40; ++k) {
    // A wandering tone, so that the deviations are no zeros.
    GateReading reading = Steady(k, 1000 + 1e-4 * static_cast<double>((k * 7) % 5));
    reading.Phase = std::nan("");
    if (k == 9) reading.Warnings.Add(Warning::Gap);
    if (k == 17) reading.Valid = false;
    if (k >= 30) reading.Start += 5;  // a hole in the time stamps
    readings.push_back(reading);
  }
  AnalysisRecord record(1);
  for (const GateReading& reading : readings) record.Add(reading, 1e9 + reading.Start);

  const PhaseRecord expected = PhaseRecordOf(readings, 1, record.NominalOrMean());
  const PhaseRecord runs = record.PhaseRuns();
  ASSERT_EQ(runs.Runs.size(), 4u);
  EXPECT_EQ(runs.Runs, expected.Runs);
  EXPECT_EQ(record.Phase(), expected.Runs.back());
  const std::vector<DeviationRow> deviations = DeviationTable(runs);
  const std::vector<DeviationRow> core = DeviationTable(expected);
  ASSERT_EQ(deviations.size(), core.size());
  ASSERT_FALSE(core.empty());
  for (size_t k = 0; k < core.size(); ++k) {
    EXPECT_EQ(deviations[k].Tau, core[k].Tau);
    EXPECT_EQ(deviations[k].Oadev, core[k].Oadev);
    EXPECT_EQ(deviations[k].OadevError, core[k].OadevError);
    EXPECT_EQ(deviations[k].Mdev, core[k].Mdev);
  }
  EXPECT_GT(core.front().Oadev.value_or(0), 0);

  // A change of scale is one more break, which the readings themselves do not show.
  AnalysisRecord rescaled(1);
  for (const GateReading& reading : readings) rescaled.Add(reading, 1e9 + reading.Start, reading.Index == 25);
  EXPECT_EQ(rescaled.PhaseRuns().Runs.size(), 5u);
}

// The window's export is tavric-count's csv: the same columns, LF line ends, the row built by
// the record core (its cases are tested there).
TEST(AnalysisRecordTest, CsvIsTheCommandLinesTable) {
  AnalysisRecord record(1);
  record.Add(Steady(0), 1797233400);
  EXPECT_EQ(record.Csv(),
            "time,frequency_hz,uncertainty_hz,fractional_deviation,level_dbfs,snr_db,flags,method\n"
            "2026-12-14T07:30:00.000Z,1000.0000000,0.0000010,,0.0,0.0,-,fit\n");
}

}  // namespace
}  // namespace Tavric
