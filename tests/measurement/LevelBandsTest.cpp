/*
 * Tests the level gauge. PeakLevel takes the larger magnitude of the two extremes and caps it at
 * 30000. LevelBandColors maps that progress to a fore and back colour: red below 600 and above
 * 29990, orange from 600 to 1500 and from 24001 to 29990, and green from 1501 to 24000.
 */
#include <gtest/gtest.h>

#include "measurement/LevelBands.h"

namespace Tavric {
namespace {

constexpr uint32_t Red = 0x0000FF;
constexpr uint32_t Orange = 0x00B0FF;
constexpr uint32_t Green = 0x00FF00;

TEST(LevelBands, PeakIsTheLargerMagnitudeLimitedToTheGauge) {
  struct Case {
    int32_t minSample;
    int32_t maxSample;
    int32_t peak;
  };
  const Case cases[] = {
      {0, 0, 0},           {0, 32767, 30000}, {-32768, 100, 30000},
      {-5000, 3000, 5000}, {-700, 0, 700},    {-29999, 30000, 30000},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(PeakLevel(c.minSample, c.maxSample), c.peak) << c.minSample << ", " << c.maxSample;
  }
}

TEST(LevelBands, BandEdges) {
  struct Case {
    int32_t progress;
    uint32_t fore;
    uint32_t back;
  };
  const Case cases[] = {
      {0, Red, 0xBFBFFF},      {599, Red, 0xBFBFFF},     {600, Orange, 0x9FDFEF},   {1500, Orange, 0x9FDFEF},
      {1501, Green, 0xBFFFBF}, {24000, Green, 0xBFFFBF}, {24001, Orange, 0x9FDFEF}, {29990, Orange, 0x9FDFEF},
      {29991, Red, 0xBFBFFF},  {30000, Red, 0xBFBFFF},
  };
  for (const Case& c : cases) {
    const LevelColors colors = LevelBandColors(c.progress);
    EXPECT_EQ(colors.ForeColor, c.fore) << c.progress;
    EXPECT_EQ(colors.BackColor, c.back) << c.progress;
  }
}

}  // namespace
}  // namespace Tavric
