/*
 * Checks PrepareReadoutText, which turns a reading's text, a separator character and a
 * zero-padding flag into the seven characters a six-digit readout shows, or an empty result when
 * the text is rejected. Each TextCase runs through the one parameterised test, and three suites
 * group the cases into texts shown as given, texts with too many digits that are rounded, and
 * texts refused.
 */
#include "display/ReadoutText.h"

#include <gtest/gtest.h>

#include <string>

namespace Tavric {
namespace {

struct TextCase {
  std::string Text;
  // The only character accepted as the point; the same text with the other character is rejected,
  // as "12.345" with ',' is.
  char Separator;
  // When set, leading blank places become '0', so "12.3" reads "00012.3" instead of "   12.3".
  bool PadWithZeros;
  std::string Shown;  // the seven characters scanned, or "invalid"
};

std::string Prepared(const TextCase& c) {
  const auto chars = PrepareReadoutText(c.Text, c.Separator, c.PadWithZeros);
  // An empty result maps to the word "invalid", so every case compares a single string whether or
  // not the text was accepted.
  return chars ? std::string(chars->begin(), chars->end()) : "invalid";
}

class DisplayText : public testing::TestWithParam<TextCase> {};

TEST_P(DisplayText, FitsTheSixDigitReadout) {
  EXPECT_EQ(Prepared(GetParam()), GetParam().Shown);
}

// The separator takes one of the seven places, so six digits and a point fill the field
// ("1234.56"), while six digits alone keep one leading blank (" 123456"); shorter texts are
// right-aligned.
INSTANTIATE_TEST_SUITE_P(
    UpToSixDigitsAsGiven, DisplayText,
    testing::Values(TextCase{"0", '.', false, "      0"}, TextCase{"12.345", '.', false, " 12.345"},
                    TextCase{"12.3", '.', true, "00012.3"}, TextCase{"5.", '.', false, "     5."},
                    TextCase{".5", '.', false, "     .5"}, TextCase{".5", '.', true, "00000.5"},
                    TextCase{"123456", '.', false, " 123456"}, TextCase{"1234.56", '.', false, "1234.56"},
                    TextCase{".123456", '.', false, ".123456"}, TextCase{"12,345", ',', false, " 12,345"}));

// Seven or more digits are rounded half up to six; the point stays after the integer digits.
INSTANTIATE_TEST_SUITE_P(
    SevenDigitsRounded, DisplayText,
    testing::Values(TextCase{"150.0003", '.', false, "150.000"}, TextCase{"150.0005", '.', false, "150.001"},
                    TextCase{"199.9996", '.', false, "200.000"}, TextCase{"1.411200", '.', false, "1.41120"},
                    TextCase{"9.999996", '.', false, "10.0000"}, TextCase{"9.999994", '.', false, "9.99999"},
                    TextCase{"99.99995", '.', false, "100.000"}, TextCase{"123456.7", '.', false, "123457."},
                    TextCase{"123456.4", '.', false, "123456."}, TextCase{"1000.2500", '.', false, "1000.25"},
                    TextCase{"150,0003", ',', false, "150,000"}, TextCase{"0.1234567", '.', false, "0.12346"},
                    TextCase{".1234567", '.', false, " .12346"}, TextCase{".9999996", '.', false, "1.00000"},
                    TextCase{"0000123", '.', false, "    123"}, TextCase{"00012.345", '.', true, "012.345"},
                    TextCase{"2.2050000000", '.', false, "2.20500"}));

// Not a reading, or an integer part the six digits cannot hold.
INSTANTIATE_TEST_SUITE_P(
    Invalid, DisplayText,
    testing::Values(TextCase{"", '.', false, "invalid"}, TextCase{"-1", '.', false, "invalid"},
                    TextCase{"+1", '.', false, "invalid"}, TextCase{" 1", '.', false, "invalid"},
                    TextCase{"1 ", '.', false, "invalid"}, TextCase{"1a", '.', false, "invalid"},
                    TextCase{"1E3", '.', false, "invalid"}, TextCase{"1.2.3", '.', false, "invalid"},
                    TextCase{"..", '.', false, "invalid"}, TextCase{"12.345", ',', false, "invalid"},
                    TextCase{"1234567", '.', false, "invalid"}, TextCase{"1234567.5", '.', false, "invalid"},
                    TextCase{"999999.5", '.', false, "invalid"},
                    TextCase{"00001234567", '.', false, "invalid"}));

}  // namespace
}  // namespace Tavric
