/*
 * Checks TextToInt and TextToFloat parsing and the FormatGeneral and FormatFixed output. The
 * Separators suite runs each table twice, with '.' and with ',', by rewriting the table texts
 * through WithSeparator. The read-back tests tie the two sides: finite formatted values parse back
 * close to the value, and non-finite ones do not parse at all.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

#include "platform/numbers/Numbers.h"

namespace Tavric {
namespace {

// Every formatting and parsing case runs with both separators: the table is written with '.',
// and the comma run swaps it in.
std::string WithSeparator(std::string text, char separator) {
  // Every point is replaced, so the tables use '.' only as the decimal separator.
  for (char& c : text) {
    if (c == '.') c = separator;
  }
  return text;
}

class Separators : public testing::TestWithParam<char> {};
// Gives the two runs readable names in the test output.
INSTANTIATE_TEST_SUITE_P(PointAndComma, Separators, testing::Values('.', ','),
                         [](const auto& info) { return info.param == '.' ? "Point" : "Comma"; });

// Leading spaces or tabs and one sign are accepted, but trailing blanks are not. Anything outside
// int32, including 20 digits, gives nullopt rather than a wrapped value.
TEST(TextToInt, AcceptsBlanksSignAndDigitsOnly) {
  struct Case {
    const char* text;
    std::optional<int32_t> expected;
  };
  const Case cases[] = {
      {"0", 0},
      {"  42", 42},
      {"\t-17", -17},
      {"+8", 8},
      {"2147483647", 2147483647},
      {"-2147483648", std::numeric_limits<int32_t>::min()},
      {"2147483648", std::nullopt},
      {"-2147483649", std::nullopt},
      {"99999999999999999999", std::nullopt},
      {"42 ", std::nullopt},
      {"4 2", std::nullopt},
      {"", std::nullopt},
      {"   ", std::nullopt},
      {"-", std::nullopt},
      {"+-1", std::nullopt},
      {"1.0", std::nullopt},
      {"0x10", std::nullopt},
      {"$10", std::nullopt},
      {"1e3", std::nullopt},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(TextToInt(c.text), c.expected) << '"' << c.text << '"';
  }
}

// Blanks are allowed at both ends here. Digits may be missing on one side of the separator but not
// on both. An exponent needs digits after E and its optional sign. Underflow gives 0, and a huge
// exponent on zero still gives 0, but overflow past the double maximum gives nullopt. inf, nan and
// hex forms are rejected.
TEST_P(Separators, TextToFloatReadsTheSeparatorGivenAndNoOther) {
  const char sep = GetParam();
  const char other = sep == '.' ? ',' : '.';
  struct Case {
    std::string text;
    std::optional<double> expected;
  };
  const Case cases[] = {
      {"1.5", 1.5},
      {"  -2.25  ", -2.25},
      {"+3", 3.0},
      {".5", 0.5},
      {"5.", 5.0},
      {"1.5E3", 1500.0},
      {"1.5e-3", 0.0015},
      {"2E+2", 200.0},
      {"1.7976931348623157E308", 1.7976931348623157e308},
      {"1E-400", 0.0},
      {"0E99999999999", 0.0},
      {"1E309", std::nullopt},
      {"1E99999999999", std::nullopt},
      {"1.2.3", std::nullopt},
      {"", std::nullopt},
      {".", std::nullopt},
      {"-", std::nullopt},
      {"1E", std::nullopt},
      {"1E+", std::nullopt},
      {"E5", std::nullopt},
      {"1 2", std::nullopt},
      {"inf", std::nullopt},
      {"nan", std::nullopt},
      {"INF", std::nullopt},
      {"0x1p3", std::nullopt},
      {"12kHz", std::nullopt},
  };
  for (const Case& c : cases) {
    const std::string text = WithSeparator(c.text, sep);
    EXPECT_EQ(TextToFloat(text, sep), c.expected) << '"' << text << '"';
  }
  // The other separator is rejected: "1,5" under '.' and "1.5" under ','.
  EXPECT_EQ(TextToFloat(std::string("1") + other + "5", sep), std::nullopt);
}

// Fifteen significant digits. Plain notation covers 1e-4 up to below 1e15, so 0.00009999 goes to E
// form. The E form has no plus sign and no leading exponent zeros. 999999999999999.9 rounds up at
// 15 digits to 1E15.
TEST_P(Separators, GeneralFormat) {
  const char sep = GetParam();
  struct Case {
    double value;
    const char* expected;
  };
  const Case cases[] = {
      {0.0, "0"},
      {1.0, "1"},
      {-2.5, "-2.5"},
      {1000.0, "1000"},
      {22049.5, "22049.5"},
      {0.1, "0.1"},
      {1.0 / 3.0, "0.333333333333333"},
      {2.0 / 3.0, "0.666666666666667"},
      {0.0001, "0.0001"},
      {0.00012345, "0.00012345"},
      {0.00009999, "9.999E-5"},
      {1e-5, "1E-5"},
      {-1.5e-10, "-1.5E-10"},
      {123456789012345.0, "123456789012345"},
      {999999999999999.0, "999999999999999"},
      {999999999999999.9, "1E15"},
      {1e15, "1E15"},
      {1234567890123456.0, "1.23456789012346E15"},
      {1.5e20, "1.5E20"},
      {40000000.0, "40000000"},
      {1.0003e3, "1000.3"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(FormatGeneral(c.value, sep), WithSeparator(c.expected, sep)) << c.value;
  }
}

// Fifteen digits keep the relative error within 1e-14.
TEST_P(Separators, GeneralFormatReadsBack) {
  const char sep = GetParam();
  for (double value : {0.1, 22049.5, 1e-5, 1.5e20, -123.456, 1.0 / 7.0}) {
    const auto back = TextToFloat(FormatGeneral(value, sep), sep);
    ASSERT_TRUE(back.has_value()) << value;
    EXPECT_NEAR(*back, value, std::fabs(value) * 1e-14) << value;
  }
}

// Halves round away from zero (2.5 gives 3, -2.5 gives -3), and a negative value that rounds to
// zero prints without a minus. At most seven significant digits are kept: 123.456789 becomes
// 123.4568 and is padded with "00" to six decimals. Negative decimals act as 0.
TEST_P(Separators, FixedFormat) {
  const char sep = GetParam();
  struct Case {
    long double value;
    int decimals;
    const char* expected;
  };
  const Case cases[] = {
      {0.0L, 0, "0"},
      {0.0L, 1, "0.0"},
      {-0.0L, 3, "0.000"},
      {0.5L, 0, "1"},
      {2.5L, 0, "3"},
      {-2.5L, 0, "-3"},
      {1.5L, 0, "2"},
      {0.4L, 0, "0"},
      {-0.4L, 0, "0"},
      {-0.04L, 1, "0.0"},
      {999.5L, 0, "1000"},
      {1.0L, 3, "1.000"},
      // 1234.5 / 1000 is not exact in binary; the 18-digit form still sees the half.
      {1234.5L / 1000, 3, "1.235"},
      {22049.5L / 1000, 3, "22.050"},
      {220495.0L / 1000, 2, "220.50"},
      {12352.0L / 1000, 2, "12.35"},
      {999950.0L / 1000, 1, "1000.0"},
      {1000.25L / 1000, 4, "1.0003"},
      {999.95L, 1, "1000.0"},
      {40000000.0L / 1000000, 2, "40.00"},
      // Seven significant digits at most; the rest of the decimals are zeros.
      {123.456789L, 6, "123.456800"},
      {9999999.4L, 1, "9999999.0"},
      {1234567.0L, 0, "1234567"},
      // Below one: zeros between the separator and the first digit.
      {0.0012345L, 5, "0.00123"},
      {0.0096L, 2, "0.01"},
      {0.0004L, 3, "0.000"},
      {0.0005L, 3, "0.001"},
      {0.96L, 1, "1.0"},
      // Negative decimals are whole units.
      {12.6L, -1, "13"},
      {123.4L, -5, "123"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(FormatFixed(c.value, c.decimals, sep), WithSeparator(c.expected, sep))
        << static_cast<double>(c.value) << " with " << c.decimals;
  }
}

// Once the rounded value needs more than seven integer digits, E form with up to seven significant
// digits is used. 9999999.5 rounds to 10000000 and prints 1E7, and 12345678 prints 1.234568E7.
// Seven digits read back within 1e-6 relative.
TEST_P(Separators, FixedFormatAboveSevenIntegerDigitsIsExponentFormThatReadsBack) {
  const char sep = GetParam();
  struct Case {
    long double value;
    int decimals;
    const char* expected;
  };
  const Case cases[] = {
      {9999999.5L, 0, "1E7"},
      {10000000.0L, 3, "1E7"},
      {12345678.0L, 2, "1.234568E7"},
      {-2.5e13L, 1, "-2.5E13"},
  };
  for (const Case& c : cases) {
    const std::string text = FormatFixed(c.value, c.decimals, sep);
    EXPECT_EQ(text, WithSeparator(c.expected, sep));
    const auto back = TextToFloat(text, sep);
    ASSERT_TRUE(back.has_value()) << text;
    EXPECT_NEAR(*back, static_cast<double>(c.value), std::fabs(static_cast<double>(c.value)) * 1e-6);
  }
}

// Only the rejection by TextToFloat is checked, not the texts themselves.
TEST(Numbers, NonFiniteValuesGiveTextsThatDoNotReadBack) {
  const double inf = std::numeric_limits<double>::infinity();
  for (const std::string& text :
       {FormatGeneral(inf, '.'), FormatGeneral(-inf, '.'), FormatFixed(NAN, 3, '.')}) {
    EXPECT_EQ(TextToFloat(text, '.'), std::nullopt) << text;
  }
}

}  // namespace
}  // namespace Tavric
