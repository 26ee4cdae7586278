/*
 * Checks UncertainReading: the uncertainty is kept to two significant digits, as 0.0000263 becomes
 * 0.000026 and 4200 stays 4200, and the frequency is rounded to the same decimal place, with the
 * given separator.
 */
#include "highres/ReadingText.h"

#include <gtest/gtest.h>

namespace Tavric {
namespace {

TEST(ReadingTextTest, ShowsTheDigitsTheUncertaintySupports) {
  struct Case {
    double Hz, Uncertainty;
    char Separator;
    const char* Expected;
  } cases[] = {
      {1000.1234564, 0.0000263, '.', "1000.123456 Hz \u00b1 0.000026"},
      {1000.1234564, 0.0000263, ',', "1000,123456 Hz \u00b1 0,000026"},
      {440.004, 0.26, '.', "440.00 Hz \u00b1 0.26"},
      {440.004, 0.099, '.', "440.004 Hz \u00b1 0.099"},
      {12345.6, 37, '.', "12346 Hz \u00b1 37"},
      {3e6, 4200, '.', "3000000 Hz \u00b1 4200"},
      {-0.0001, 0.5, '.', "0.00 Hz \u00b1 0.50"},
  };
  // -0.0001 shows as 0.00, with no sign.
  for (const Case& c : cases) EXPECT_EQ(UncertainReading(c.Hz, c.Uncertainty, c.Separator), c.Expected);
}

}  // namespace
}  // namespace Tavric
