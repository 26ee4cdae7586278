// Files of readings in each form we write, and the damaged ones: what is kept, where the gaps
// lie, and the line a refusal names.

#include "cli/ReadingsFile.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

namespace Tavric {
namespace {

namespace fs = std::filesystem;

// Writes the text to a temporary file named by the process id, reads it back with
// ReadReadingsFile, and deletes the file. Binary mode keeps CR LF pairs and the byte-order mark
// exactly as written, so the reader meets them.
ReadingsFile ReadText(const std::string& text, double tau0 = 1) {
  const fs::path path = fs::temp_directory_path() / ("tavric-readings-" + std::to_string(getpid()));
  std::ofstream(path, std::ios::binary) << text;
  ReadingsFile file = ReadReadingsFile(path.string(), tau0);
  fs::remove(path);
  return file;
}

// Hz holds the readings that are kept, in order. GapsBefore holds the indices into Hz before which
// time is missing. In the midnight case the times 23:59:58, 00:00:00, 00:00:04 and 00:00:06 give a
// 2 s step, so Tau0 is 2, and the 4 s step falls before reading 2. In the tavric-count case the
// dropped clipped row puts a gap before index 1, the "gap" flag puts one before index 2, and the
// row without a frequency puts one before index 3.
TEST(ReadingsFile, EachFormWeWriteGivesItsReadingsTimesAndGaps) {
  const struct {
    const char* Name;
    std::string Text;
    std::vector<double> Hz;
    std::vector<size_t> GapsBefore;
    double Tau0;
  } cases[] = {
      {"bare values, a byte-order mark",
       "\xEF\xBB\xBF"
       "1000\n1000.5\n999,5\n",
       {1000, 1000.5, 999.5},
       {},
       7},
      {"the recorder's file across midnight, a reading missing",
       "14.12.2026\t11:59:58 PM\t1000,5\r\n15.12.2026\t12:00:00 AM\t1000,7\r\n"
       "15.12.2026\t12:00:04 AM\t1000,3\r\n15.12.2026\t12:00:06 AM\t1000,1\r\n",
       {1000.5, 1000.7, 1000.3, 1000.1},
       {2},
       2},
      {"the recorder's 0 Hz of silence is left out",
       "14.12.2026\t10:00:00\t1000\r\n14.12.2026\t10:00:01\t0\r\n14.12.2026\t10:00:02\t1001\r\n",
       {1000, 1001},
       {1},
       1},
      {"tavric-count's csv: UTC times, a doubtful row, one after lost input, one without a reading",
       "time,frequency_hz,uncertainty_hz,fractional_deviation,level_dbfs,snr_db,flags,method\n"
       "2026-12-14T10:00:00.500Z,1000.1,0.1,,-6.0,80.0,-,fit\n"
       "2026-12-14T10:00:01.500Z,1000.2,0.1,,-6.0,80.0,clipped,fit\n"
       "2026-12-14T10:00:02.500Z,1000.3,0.1,,-6.0,80.0,-,fit\n"
       "2026-12-14T10:00:03.500Z,1000.4,0.1,,-6.0,80.0,gap,fit\n"
       "2026-12-14T10:00:04.500Z,,,,-90.0,,-,fit\n"
       "2026-12-14T10:00:05.500Z,1000.5,0.1,,-6.0,80.0,-,fit\n",
       {1000.1, 1000.3, 1000.4, 1000.5},
       {1, 2, 3},
       1},
      {"the Analysis window's csv: seconds, CR LF, a hole in the times",
       "time,freq,unc,y,method,flags\r\n0.0,1000,0.1,,fit,-\r\n10.0,1001,0.1,,fit,-\r\n"
       "20.0,1002,0.1,,fit,-\r\n50.0,1003,0.1,,fit,-\r\n",
       {1000, 1001, 1002, 1003},
       {3},
       10},
  };
  for (const auto& c : cases) {
    // Every case passes 7. Only the bare values, which carry no times, expect it back; files with
    // times report their own step, such as 10 for the times 0, 10, 20 and 50.
    const ReadingsFile file = ReadText(c.Text, 7);
    EXPECT_EQ(file.Error, "") << c.Name;
    EXPECT_EQ(file.Hz, c.Hz) << c.Name;
    EXPECT_EQ(file.GapsBefore, c.GapsBefore) << c.Name;
    EXPECT_EQ(file.Tau0, c.Tau0) << c.Name;
  }
}

TEST(ReadingsFile, ImpossibleTimesAndValuesAreRefusedWithTheLine) {
  const struct {
    std::string Text;
    const char* Error;
  } cases[] = {
      {"14.12.2026\t10:00:00\t1000\r\n14.12.2026\t00:2000:00\t1000\r\n", "line 2 holds no time of day"},
      {"14.12.2026\t23:59:59\t1000\r\n14.12.2026\t23:59:60\t1000\r\n", "line 2 holds no time of day"},
      {"14.12.2026\t25:00:00\t1000\r\n", "line 1 holds no time of day"},
      {"14.12.2026\t13:00:00 PM\t1000\r\n", "line 1 holds no time of day"},
      {"14.12.2026\t99999999999999999999:00:00\t1000\r\n", "line 1 holds no time of day"},
      {"14.12.2026\t10:00:00\t1000\r\n\r\n14.12.2026\t10:00:00\t1000\r\n",
       "line 3 has the time of the line before it"},
      {"14.12.2026\t10:00:05\t1000\r\n14.12.2026\t10:00:01\t1000\r\n", "line 2 goes back in time"},
      {"14.12.2026\t10:00:00\t1000\r\n1000\r\n", "line 2 is not date, time and frequency"},
      {"time,frequency_hz\n2026-02-30T10:00:00Z,1000\n", "line 2 holds no time"},
      {"time,frequency_hz\n5,1000\n5,1001\n", "line 3 has the time of the line before it"},
      {"time,frequency_hz\n5,1000\n7\n", "line 3 has fewer columns than the header"},
      {"time,level\n5,1000\n", "line 1 names no frequency_hz or freq column"},
      {"1000\n-1000\n", "line 2 holds a negative frequency"},
      {"1000\nnan\n", "line 2 holds no frequency"},
      {"0\n0\n",
       "holds no readings: 2 rows without a reading, of 0 Hz or flagged left out (the first at line 1)"},
      {"", "holds no readings"},
      {std::string(5000, '1'), "line 1 is longer than 4096 bytes"},
  };
  // The failure message shows only the first 80 bytes of the text, so the 5000-byte case stays
  // short.
  for (const auto& c : cases)
    EXPECT_THAT(ReadText(c.Text).Error, testing::StartsWith(c.Error)) << c.Text.substr(0, 80);
}

// A line is quoted in part, with what a terminal would act on escaped.
TEST(ReadingsFile, AnOffendingLineIsQuotedShortAndEscaped) {
  // The second line starts with an escape byte and a tab, and its 3000 x's make it far longer than
  // the quote.
  const ReadingsFile file = ReadText("1000\n\x1b[2J\t" + std::string(3000, 'x') + "\n");
  // 40 bytes of the line: the escape, "[2J", the tab and 35 of the x.
  EXPECT_EQ(file.Error, "line 2 holds no frequency: \"\\x1b[2J\\t" + std::string(35, 'x') + "\"...");
}

TEST(ReadingsFile, DegenerateStatisticsAreSaid) {
  // An empty string means the statistics can be computed. A nominal of std::nullopt, equal
  // readings, and readings far from a nominal of 1 Hz all pass.
  EXPECT_EQ(DegenerateStatistics({1000, 1001}, std::nullopt), "");
  EXPECT_EQ(DegenerateStatistics({1000, 1000}, std::nullopt), "") << "equal readings deviate by 0";
  EXPECT_EQ(DegenerateStatistics({892, 809}, 1), "") << "far from a nominal of 1 Hz, still numbers";
  // Both tiny nominals must give the overflow message, and 1e300 must give the one for deviations
  // too small to differ.
  for (const double tiny : {1e-308, 1e-300})
    EXPECT_EQ(DegenerateStatistics({1000, 1001}, tiny),
              "the readings' fractional deviations from the nominal overflow: no statistics")
        << tiny;
  EXPECT_EQ(
      DegenerateStatistics({1000, 1001}, 1e300),
      "the readings differ, their fractional deviations from the nominal do not (too small a part of it): "
      "no statistics");
}

}  // namespace
}  // namespace Tavric
