#include "highres/SineNoise.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

#include "highres/Tones.h"

namespace Tavric {
namespace {

using Tones::Shape;

// What one sine fitted to the whole second would leave, beyond the noise, the estimate does
// not see.
TEST(SineNoiseTest, SeesTheNoiseAloneWhereOneFitWouldSeeModelErrorToo) {
  struct Case {
    const char* Name;
    double Hz, HzPerSecond, Amplitude, Noise, Offset, SecondHarmonic;
  } cases[] = {
      {"steady", 1000, 0, 10000, 60, 0, 0},
      {"slow", 20, 0, 10000, 60, 0, 0},
      {"with an offset", 2000, 0, 10000, 60, 3000, 0},
      {"high", 15000, 0, 10000, 60, 0, 0},
      {"sweeping", 100, 20, 10000, 10, 0, 0},
      {"with a second harmonic at -34 dB", 500, 0, 10000, 30, 0, 200},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    auto signal =
        Tones::Make(Shape::Sine, Tones::Sweep(c.Hz, c.HzPerSecond), 44100, c.Amplitude, c.Noise, c.Offset);
    for (size_t i = 0; i < signal.Samples.size(); ++i)
      signal.Samples[i] += std::nearbyint(
          c.SecondHarmonic * std::sin(4 * std::numbers::pi * c.Hz * static_cast<double>(i) / 44100));
    // Rounding adds its own 1/12 of a unit squared.
    const double noise = std::sqrt(c.Noise * c.Noise + 1.0 / 12);
    EXPECT_NEAR(SineNoiseRms(signal.Samples, c.Hz / 44100), noise, 0.03 * noise);
  }
}

}  // namespace
}  // namespace Tavric
