/*
 * Tests FormatReading. It turns a frequency into text with the given separator and a unit prefix:
 * ' ' for Hz, 'k' or 'M'. The number of decimals depends on the prescaler and on whether the value
 * is averaged. ReadingInHz parses such a text back into Hz, or gives nullopt, and UnitName names
 * the prefix. The tables are written with '.', and ExpectReadings swaps in the separator under
 * test.
 */
#include <gtest/gtest.h>

#include <string>

#include "measurement/ReadingFormat.h"

namespace Tavric {
namespace {

class ReadingFormatTest : public testing::TestWithParam<char> {};
INSTANTIATE_TEST_SUITE_P(PointAndComma, ReadingFormatTest, testing::Values('.', ','),
                         [](const auto& info) { return info.param == '.' ? "Point" : "Comma"; });

struct Case {
  double frequency;
  int32_t prescaler;
  bool averaged;
  const char* text;  // written with '.'
  char unitPrefix;
};

void ExpectReadings(const std::vector<Case>& cases, char separator) {
  for (const Case& c : cases) {
    std::string expected = c.text;
    // Replacing every '.' lets one table serve both separators.
    for (char& ch : expected) {
      if (ch == '.') ch = separator;
    }
    const Reading reading = FormatReading(c.frequency, c.averaged, c.prescaler, separator);
    EXPECT_EQ(reading.Text, expected)
        << c.frequency << " Hz, prescaler " << c.prescaler << ", averaged " << c.averaged;
    EXPECT_EQ(reading.UnitPrefix, c.unitPrefix) << c.frequency << " Hz, prescaler " << c.prescaler;
  }
}

TEST_P(ReadingFormatTest, RangesDecimalsAndRounding) {
  ExpectReadings(
      {
          {0.0, 1, false, "0", ' '},
          {0.0, 1, true, "0.0", ' '},
          {0.5, 1, false, "1", ' '},
          {2.5, 1, false, "3", ' '},
          {999.5, 1, false, "1000", ' '},
          {1000.0, 1, false, "1.000", 'k'},
          {1234.5, 1, false, "1.235", 'k'},
          {22049.5, 1, false, "22.050", 'k'},
          {220495.0, 10, false, "220.50", 'k'},
          {12352.0, 64, false, "12.35", 'k'},
          {999950.0, 100, false, "1000.0", 'k'},
          {500.0, 1000, false, "500", ' '},
          {1000000.0, 1000, false, "1.000", 'M'},
          {20000000.0, 1000, false, "20.000", 'M'},
          {40000000.0, 10000, false, "40.00", 'M'},
          {1000.25, 1, true, "1.0003", 'k'},
          {999.95, 1, true, "1000.0", ' '},
          {440.0, 1, false, "440", ' '},
          {999999.5, 1, false, "1000.000", 'k'},
          {1000000.0, 1, true, "1.0000000", 'M'},
      },
      GetParam());
}

TEST_P(ReadingFormatTest, PrescalersWithManyDigitsGiveWholeUnits) {
  ExpectReadings(
      {
          // kHz with a five-digit prescaler: no decimals left.
          {12345678.0 / 1000, 10000, false, "12", 'k'},
          {500000.0, 12345, false, "500", 'k'},
          {500000.0, 123456, true, "500", 'k'},
          {123456789.0, 12345678, false, "123", 'M'},
      },
      GetParam());
}

TEST_P(ReadingFormatTest, OutOfRangeValuesGiveTextsThatAreNotPlainNumbers) {
  // Ten million in the chosen unit and more: exponent form, which the display rejects.
  ExpectReadings(
      {
          {1e13, 1, false, "1E7", 'M'},
          {-1.0, 1, false, "-0.000001", 'M'},
          {-1000.0, 1, false, "-0.001000", 'M'},
      },
      GetParam());
}

TEST_P(ReadingFormatTest, ReadingsTurnBackIntoHz) {
  const char sep = GetParam();
  struct Case {
    double frequency;
    int32_t prescaler;
    bool averaged;
    double hz;
    const char* unit;
  };
  const Case cases[] = {
      {440.0, 1, false, 440.0, "Hz"},
      {1234.5, 1, false, 1235.0, "kHz"},
      {1000.25, 1, true, 1000.3, "kHz"},
      {20000000.0, 1000, false, 20000000.0, "MHz"},
      // Whole kHz with a five-digit prescaler: recorded in steps of 1000 Hz.
      {512345.0, 10000, false, 512000.0, "kHz"},
      {1e13, 1, false, 1e13, "MHz"},
  };
  for (const Case& c : cases) {
    const Reading reading = FormatReading(c.frequency, c.averaged, c.prescaler, sep);
    EXPECT_EQ(ReadingInHz(reading.Text, reading.UnitPrefix, sep), c.hz) << reading.Text;
    EXPECT_EQ(UnitName(reading.UnitPrefix), c.unit) << reading.Text;
  }
  // Text that is not a number gives no value.
  EXPECT_EQ(ReadingInHz("NAN", 'M', sep), std::nullopt);
}

}  // namespace
}  // namespace Tavric
