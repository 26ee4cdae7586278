#include "highres/Reference.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "highres/Tones.h"

namespace Tavric {
namespace {

using Tones::Shape;

// The card's clock runs 200 ppm slow: every tone is sampled as if 1.0002 times its frequency.
constexpr double Fast = 1.0002;

struct Collected : ReadingSink {
  std::vector<GateReading> Readings;
  void Add(const GateReading& reading) override { Readings.push_back(reading); }
};

std::vector<GateReading> Measure(const std::vector<double>& samples) {
  GateSettings settings;
  GateAnalyser analyser(settings);
  Collected sink;
  for (size_t start = 0; start < samples.size(); start += 44100)
    analyser.Feed(std::span(samples).subspan(start, std::min<size_t>(44100, samples.size() - start)),
                  static_cast<int64_t>(start), sink);
  return sink.Readings;
}

TEST(Reference, AToneOnTheOtherChannelCancelsTheCardsClock) {
  constexpr double SignalHz = 1000.123456, ReferenceHz = 5000;
  const auto signal =
      Measure(Tones::Make(Shape::Sine, Tones::Steady(SignalHz * Fast), 5 * 44100, 16384).Samples);
  const auto reference =
      Measure(Tones::Make(Shape::Sine, Tones::Steady(ReferenceHz * Fast), 5 * 44100, 16384, 0, 0, 2).Samples);
  ASSERT_EQ(signal.size(), 5u);
  ASSERT_EQ(reference.size(), 5u);
  for (size_t i = 0; i < signal.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_GT(std::abs(signal[i].Frequency / SignalHz - 1), 1.9e-4) << "uncorrected, it is 200 ppm off";
    const ClockScale scale = ToneClockScale(reference[i], ReferenceHz);
    ASSERT_TRUE(scale.Valid);
    EXPECT_NEAR(scale.ErrorPpm(), (1 / Fast - 1) * 1e6, 0.01);
    const GateReading corrected = Rescaled(signal[i], scale);
    EXPECT_TRUE(corrected.Valid);
    EXPECT_NEAR(corrected.Frequency / SignalHz - 1, 0, 1e-9);
    EXPECT_GE(corrected.Uncertainty, signal[i].Uncertainty / Fast);
    EXPECT_LT(corrected.Uncertainty, 1e-6);
  }
  EXPECT_FALSE(Rescaled(signal[0], ToneClockScale(GateReading{}, ReferenceHz)).Valid)
      << "no reference, no reading";
}

// 10 ms pulses each true second from -3000 to 20000, the first `offset` samples in, each edge
// as smooth as a sound card passes it (an error function three samples wide): every edge has
// the same shape, so the crossing of any level lies the same time after it.
std::vector<double> PulsesPerSecond(double samplesPerSecond, int seconds, double offset, int missing = -1) {
  std::vector<double> samples(static_cast<size_t>(seconds * 44100), -3000);
  for (int k = 0; k < seconds; ++k) {
    const double edge = offset + k * samplesPerSecond;
    if (k == missing) continue;
    for (auto i = static_cast<size_t>(std::max(edge - 40, 0.0)); i < samples.size() && i < edge + 520; ++i) {
      const double t = static_cast<double>(i) - edge;
      samples[i] = -3000 + 23000 * (std::erf(t / 3) - std::erf((t - 441) / 3)) / 2;
    }
  }
  return samples;
}

TEST(Reference, PulsesPerSecondGiveTheTrueSampleRate) {
  const double trueRate = 44100 / Fast;
  const struct {
    const char* Name;
    int Missing;
  } cases[] = {{"every pulse", -1}, {"one pulse missed", 4}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    const auto samples = PulsesPerSecond(trueRate, 10, 1234.56, c.Missing);
    PpsClock clock(44100, 5000);
    EXPECT_FALSE(clock.Scale().Valid);
    for (size_t start = 0; start < samples.size(); start += 22050)
      clock.Feed(std::span(samples).subspan(start, 22050), static_cast<int64_t>(start));
    EXPECT_EQ(clock.Edges(), c.Missing < 0 ? 10u : 9u);
    const ClockScale scale = clock.Scale();
    ASSERT_TRUE(scale.Valid);
    EXPECT_NEAR(scale.Scale * 44100, trueRate, 1e-3);
    EXPECT_NEAR(scale.ErrorPpm(), (1 / Fast - 1) * 1e6, 1e-4);
    // Straight edges leave no residual; what is left is the 16-bit rounding's noise on the edges.
    EXPECT_LT(scale.Uncertainty, 1e-9);
  }
}

TEST(Reference, PulsesAfterAGapStartAfresh) {
  const auto samples = PulsesPerSecond(44100, 6, 100);
  PpsClock clock(44100, 5000);
  clock.Feed(std::span(samples).first(3 * 44100), 0);
  EXPECT_EQ(clock.Edges(), 3u);
  clock.Feed(std::span(samples).subspan(4 * 44100), 4 * 44100);
  EXPECT_EQ(clock.Edges(), 2u) << "edges before the gap are forgotten";
  EXPECT_NEAR(clock.Scale().Scale, 1, 1e-9);
}

}  // namespace
}  // namespace Tavric
