/*
 * Checks ReadingAverage over a span of three. Readings pass unchanged until three valid ones have
 * come. From then on, each valid reading is replaced by the mean of the last three valid ones,
 * whose uncertainty is the root of the summed squares divided by three.
 */
#include "highres/ReadingAverage.h"

#include <gtest/gtest.h>

#include <cmath>

namespace Tavric {
namespace {

GateReading Reading(double hz, double uncertainty, bool valid = true) {
  GateReading reading;
  reading.Frequency = hz;
  reading.Uncertainty = uncertainty;
  reading.Valid = valid;
  return reading;
}

TEST(ReadingAverage, FromTheLastOfASpanOnTheMeanOfTheLastSpanTakesEachReadingsPlace) {
  ReadingAverage average(3);
  EXPECT_EQ(average.Next(Reading(10, 0.3)).Frequency, 10) << "fewer than the span: as it is";
  EXPECT_EQ(average.Next(Reading(0, 0, false)).Valid, false) << "without a frequency: as it is";
  EXPECT_EQ(average.Next(Reading(11, 0.4)).Frequency, 11);
  const GateReading third = average.Next(Reading(15, 1.2));
  EXPECT_TRUE(third.Valid);
  EXPECT_DOUBLE_EQ(third.Frequency, 12) << "the reading without a frequency did not enter";
  // sqrt(0.09 + 0.16 + 1.44) = 1.3, divided by 3.
  EXPECT_DOUBLE_EQ(third.Uncertainty, std::sqrt(0.09 + 0.16 + 1.44) / 3);
  // 10 leaves, and (11 + 15 + 13) / 3 = 13.
  EXPECT_DOUBLE_EQ(average.Next(Reading(13, 0)).Frequency, 13) << "the oldest leaves the ring";
}

}  // namespace
}  // namespace Tavric
