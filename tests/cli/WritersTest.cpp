// The writers' table: each format over one record with a break in it.

#include "cli/Writers.h"

#include <gmock/gmock.h>

#include <cmath>
#include <vector>

namespace Tavric {
namespace {

// Five one-second readings of 1000 Hz; the third has none.
std::vector<GateReading> BrokenRecord() {
  // Readings 0 to 4, each starting at its own index; only reading 2 is not Valid, and every phase
  // is NaN.
  std::vector<GateReading> readings(5);
  for (size_t k = 0; k < readings.size(); ++k) {
    GateReading& r = readings[k];
    r.Index = static_cast<int64_t>(k);
    r.Start = static_cast<double>(k);
    r.Frequency = 1000;
    r.Uncertainty = 0.001;
    r.Phase = std::nan("");
    r.LevelDbfs = -6;
    r.SnrDb = 60;
    r.Valid = k != 2;
  }
  return readings;
}

// Drives a writer as a caller would: the header, then each reading, then the record's end.
std::string Written(const char* format, const CountOptions& options) {
  const Writer* writer = FindWriter(format);
  EXPECT_NE(writer, nullptr) << format;
  const RecordContext context{options, 1, std::nullopt, "a.wav"};
  const std::vector<GateReading> readings = BrokenRecord();
  std::string out;
  writer->Header(options, out);
  for (const GateReading& reading : readings) writer->Reading(reading, nullptr, context, out);
  AppendRecordEnd(*writer, readings, context, out);
  return out;
}

TEST(Writers, EachFormatWritesTheRecordAndMarksItsBreak) {
  CountOptions options;
  options.Nominal = 1000;
  // A nominal of 1000 makes every fractional deviation y zero. The invalid reading prints as "no
  // reading".
  EXPECT_EQ(Written("text", options),
            "1000.0000 Hz \u00b1 0.0010  y 0.000e+00\n1000.0000 Hz \u00b1 0.0010  y 0.000e+00\nno reading\n"
            "1000.0000 Hz \u00b1 0.0010  y 0.000e+00\n1000.0000 Hz \u00b1 0.0010  y 0.000e+00\n");
  EXPECT_THAT(
      Written("csv", options),
      testing::StartsWith("time,frequency_hz,uncertainty_hz,fractional_deviation,level_dbfs,snr_db,flags,"
                          "method\n0.000,1000.0000,0.0010,0.0000000,-6.0,60.0,-,fit\n"));
  // In tsv the invalid reading keeps its time, level, SNR, flags and method, with the frequency
  // columns left empty.
  EXPECT_THAT(Written("tsv", options), testing::HasSubstr("\n2.000\t\t\t\t-6.0\t60.0\t-\tfit\n"));
  // From the frequencies: three points for the two readings before the break, three after.
  const std::string zero = "0.000000000000e+00\n";
  EXPECT_EQ(Written("phase", options), zero + zero + zero + "nan\n" + zero + zero + zero);
  // The freq output gives one value per valid reading, with nan between the two before the break
  // and the two after it.
  EXPECT_EQ(Written("freq", options), zero + zero + "nan\n" + zero + zero);

  // With two input files the csv gains a leading file column, naming the record's file.
  options.Files = {"a.wav", "b.wav"};
  EXPECT_THAT(Written("csv", options), testing::HasSubstr("\na.wav,1.000,1000.0000,"));
  EXPECT_THAT(Written("csv", options), testing::StartsWith("file,time,"));
}

TEST(Writers, NamesComeFromTheTable) {
  // Names are listed in the table's order. The text writer is its first entry, and an unknown name
  // finds nothing.
  EXPECT_EQ(WriterNames(), "text, tsv, csv, phase or freq");
  EXPECT_EQ(FindWriter("xml"), nullptr);
  EXPECT_EQ(&TextWriter(), &Writers().front());
}

}  // namespace
}  // namespace Tavric
