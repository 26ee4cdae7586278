#include "highres/GateAnalyser.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "highres/Tones.h"

namespace Tavric {
namespace {

using Tones::Shape;

struct Collected : ReadingSink {
  std::vector<GateReading> Readings;
  void Add(const GateReading& reading) override { Readings.push_back(reading); }
};

// Feeds the stream in buffers of `buffer` samples, numbered from 0.
std::vector<GateReading> Measure(const GateSettings& settings, const std::vector<double>& samples,
                                 size_t buffer = 44100) {
  GateAnalyser analyser(settings);
  Collected sink;
  for (size_t start = 0; start < samples.size(); start += buffer) {
    const size_t take = std::min(buffer, samples.size() - start);
    analyser.Feed(std::span(samples).subspan(start, take), static_cast<int64_t>(start), sink);
  }
  return sink.Readings;
}

GateSettings With(Method method, double gateSeconds = 1) {
  GateSettings settings;
  settings.Method = method;
  settings.GateSeconds = gateSeconds;
  return settings;
}

double StandardDeviation(const std::vector<GateReading>& readings) {
  double mean = 0;
  for (const auto& r : readings) mean += r.Frequency;
  mean /= static_cast<double>(readings.size());
  double squares = 0;
  for (const auto& r : readings) squares += (r.Frequency - mean) * (r.Frequency - mean);
  return std::sqrt(squares / static_cast<double>(readings.size() - 1));
}

TEST(GateAnalyserTest, SinesAcrossTheBandReadTheTrueFrequencyWithinThreeUncertainties) {
  for (const double hz : {10.0, 97.31, 1000.0, 4321.123, 12345.678, 20000.0}) {
    SCOPED_TRACE(hz);
    const auto signal = Tones::Make(Shape::Sine, Tones::Steady(hz, 0.3), 3 * 44100, Tones::MinusSixDbfs);
    const auto readings = Measure(With(Method::Fit), signal.Samples);
    ASSERT_EQ(readings.size(), 3u);
    for (const GateReading& reading : readings) {
      ASSERT_TRUE(reading.Valid);
      EXPECT_GT(reading.Uncertainty, 0);
      EXPECT_LE(std::abs(reading.Frequency - hz), 3 * reading.Uncertainty);
      EXPECT_TRUE(reading.Warnings.Empty()) << WarningNames(reading.Warnings);
    }
  }
}

// 30 one-second gates of a tone in white noise: the spread of the readings against the bound
// at the SNR the generated noise really has.
TEST(GateAnalyserTest, FitSitsOnTheCramerRaoBoundAt40And60Db) {
  for (const double snrDb : {40.0, 60.0}) {
    SCOPED_TRACE(snrDb);
    const double noise = Tones::MinusSixDbfs / std::sqrt(2 * std::pow(10, snrDb / 10));
    const auto signal =
        Tones::Make(Shape::Sine, Tones::Steady(1234.5678), 30 * 44100, Tones::MinusSixDbfs, noise, 0, 7);
    const auto readings = Measure(With(Method::Fit), signal.Samples);
    ASSERT_EQ(readings.size(), 30u);
    const double bound = Tones::CramerRaoBound(Tones::MinusSixDbfs, signal.NoisePower, 44100);
    EXPECT_LT(StandardDeviation(readings), 1.5 * bound);
    for (const GateReading& reading : readings) {
      // The uncertainty estimated from each gate's residuals is the bound itself.
      EXPECT_NEAR(reading.Uncertainty / bound, 1, 0.05);
      EXPECT_NEAR(reading.SnrDb, snrDb, 0.2);
    }
  }
}

TEST(GateAnalyserTest, ReciprocalReadsOtherWaveformsExactly) {
  struct Case {
    Shape Waveform;
    double Hz;
  } cases[] = {{Shape::Square, 1000}, {Shape::Pulse, 1000}, {Shape::Triangle, 440}, {Shape::Square, 12345.6}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Hz);
    const auto signal = Tones::Make(c.Waveform, Tones::Steady(c.Hz, 0.1), 4 * 44100, 8000);
    const auto readings = Measure(With(Method::Reciprocal), signal.Samples);
    ASSERT_EQ(readings.size(), 4u);
    for (const GateReading& reading : readings) {
      ASSERT_TRUE(reading.Valid);
      EXPECT_NEAR(reading.Frequency, c.Hz, 1e-6 * c.Hz);
      EXPECT_LE(std::abs(reading.Frequency - c.Hz), 3 * reading.Uncertainty + 1e-9);
      EXPECT_EQ(reading.Used, Method::Reciprocal);
    }
  }
}

// The gate counter reads a 1 kHz square as 999.5 Hz: an exit between two buffers is lost.
TEST(GateAnalyserTest, OneKilohertzSquareFromADividerReadsOneThousand) {
  GateSettings settings = With(Method::Reciprocal);
  settings.Prescaler = 1000;
  settings.CalibrationFactor = 1.000002;
  const auto signal = Tones::Make(Shape::Square, Tones::Steady(1000), 5 * 44100, 12000);
  const auto readings = Measure(settings, signal.Samples);
  ASSERT_EQ(readings.size(), 5u);
  for (const GateReading& reading : readings) {
    // Edges fall between samples: their timing is known to about a sample, the frequency to 1e-6.
    EXPECT_LT(reading.Uncertainty, 1e-6 * 1e6);
    EXPECT_LE(std::abs(reading.Frequency - 1000 * 1000 * 1.000002), 3 * reading.Uncertainty);
  }
}

TEST(GateAnalyserTest, AutoChoosesTheFitForSinesAndCountsTheRest) {
  struct Case {
    Shape Waveform;
    Method Expected;
  } cases[] = {
      {Shape::Sine, Method::Fit}, {Shape::Square, Method::Reciprocal}, {Shape::Triangle, Method::Reciprocal}};
  for (const Case& c : cases) {
    SCOPED_TRACE(ToString(c.Expected));
    const auto signal = Tones::Make(c.Waveform, Tones::Steady(777.7), 44100, 10000, 3);
    const auto readings = Measure(With(Method::Auto), signal.Samples);
    ASSERT_EQ(readings.size(), 1u);
    EXPECT_EQ(readings[0].Used, c.Expected);
    EXPECT_NEAR(readings[0].Frequency, 777.7, 1e-3);
  }
}

// A sweep of 2 Hz/s: each gate reads the frequency at its centre, and the phase record carries
// the cycles from gate to gate, (f[k-1] + f[k]) / 2 per second.
TEST(GateAnalyserTest, SlowSweepIsFollowedGateByGateWithAContinuousPhase) {
  const double start = 1000, rate = 2;
  for (const Method method : {Method::Fit, Method::Reciprocal}) {
    SCOPED_TRACE(ToString(method));
    const auto signal =
        Tones::Make(Shape::Sine, Tones::Sweep(start, rate), 6 * 44100, Tones::MinusSixDbfs, 16);
    const auto readings = Measure(With(method, 0.5), signal.Samples, 30000);
    ASSERT_EQ(readings.size(), 12u);
    for (size_t k = 0; k < readings.size(); ++k) {
      const double centre = (readings[k].Start * 44100 + (22050 - 1) / 2.0) / 44100;
      EXPECT_NEAR(readings[k].Frequency, start + rate * centre, 4 * readings[k].Uncertainty + 1e-6);
      if (k == 0) continue;
      const double cycles = readings[k].Phase - readings[k - 1].Phase;
      EXPECT_NEAR(cycles, (readings[k].Frequency + readings[k - 1].Frequency) / 2 * 0.5, 1e-3);
      EXPECT_TRUE(readings[k].Warnings.Empty()) << WarningNames(readings[k].Warnings);
    }
  }
}

TEST(GateAnalyserTest, GatesOfAnyLengthFromBuffersOfAnyLength) {
  struct Case {
    double Gate;
    size_t Buffer;
    size_t Readings;
  } cases[] = {{0.1, 44100, 30}, {1, 16001, 3}, {2.5, 44100, 1}, {0.25, 1000, 12}};
  const auto signal = Tones::Make(Shape::Sine, Tones::Steady(3000), 3 * 44100, 10000);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Gate);
    const auto readings = Measure(With(Method::Fit, c.Gate), signal.Samples, c.Buffer);
    ASSERT_EQ(readings.size(), c.Readings);
    for (size_t k = 0; k < readings.size(); ++k) {
      EXPECT_EQ(readings[k].Index, static_cast<int64_t>(k));
      EXPECT_NEAR(readings[k].Start, static_cast<double>(k) * c.Gate, 1e-4);
      EXPECT_NEAR(readings[k].Frequency, 3000, 1e-3);
      if (k > 0) {
        EXPECT_NEAR(readings[k].Phase - readings[k - 1].Phase, 3000 * c.Gate, 1e-4);
      }
    }
  }
}

// One second missing from a live stream: the gate after it is flagged and starts the phase
// record afresh instead of bridging the hole.
TEST(GateAnalyserTest, AMissingSecondIsFlaggedNotBridged) {
  const auto signal = Tones::Make(Shape::Sine, Tones::Steady(1000.25), 5 * 44100, 10000);
  GateAnalyser analyser(With(Method::Fit));
  Collected sink;
  for (const int second : {0, 1, 3, 4}) {
    analyser.Feed(std::span(signal.Samples).subspan(second * 44100, 44100), second * 44100, sink);
  }
  ASSERT_EQ(sink.Readings.size(), 4u);
  const double starts[] = {0, 1, 3, 4};
  for (size_t k = 0; k < 4; ++k) {
    EXPECT_EQ(sink.Readings[k].Start, starts[k]);
    EXPECT_EQ(sink.Readings[k].Warnings.Has(Warning::Gap), k == 2);
    EXPECT_NEAR(sink.Readings[k].Frequency, 1000.25, 1e-4);
  }
  // After the hole the record starts again within its first cycle; elsewhere it counts every cycle.
  EXPECT_NEAR(sink.Readings[1].Phase - sink.Readings[0].Phase, 1000.25, 1e-3);
  EXPECT_GE(sink.Readings[2].Phase, 0);
  EXPECT_LT(sink.Readings[2].Phase, 1);
  EXPECT_NEAR(sink.Readings[3].Phase - sink.Readings[2].Phase, 1000.25, 1e-3);
}

TEST(GateAnalyserTest, AMovedTriggerChangesTheWarningsButNotThePhaseRecord) {
  // A slow triangle lingers in the band, where noise of 60 beats a level of 100.
  const auto signal = Tones::Make(Shape::Triangle, Tones::Steady(10.3), 2 * 44100, 10000, 60);
  GateAnalyser analyser(With(Method::Reciprocal));
  Collected sink;
  analyser.Feed(std::span(signal.Samples).first(44100), 0, sink);
  ASSERT_EQ(sink.Readings.size(), 1u);
  ASSERT_TRUE(sink.Readings[0].Warnings.Has(Warning::NoiseExits));
  analyser.SetTriggerLevel(sink.Readings[0].SafeTriggerLevel);
  analyser.Feed(std::span(signal.Samples).subspan(44100), 44100, sink);
  ASSERT_EQ(sink.Readings.size(), 2u);
  EXPECT_EQ(WarningNames(sink.Readings[1].Warnings), "-");
  EXPECT_NEAR(sink.Readings[1].Phase - sink.Readings[0].Phase, 10.3, 1e-2);
}

TEST(GateAnalyserTest, SignalWarningsSayWhatIsWrong) {
  struct Case {
    const char* Name;
    Method Using;
    Shape Waveform;
    double Hz, Amplitude, Noise, Offset;
    const char* Expected;
    double SafeFrom, SafeTo;  // the trigger level said to be safe, for "noise"
  } cases[] = {
      {"clean", Method::Reciprocal, Shape::Sine, 1000, 10000, 2, 0, "-", 0, 0},
      // Edge times set by the sampling are no noise.
      {"clean square", Method::Reciprocal, Shape::Square, 1000, 10000, 2, 0, "-", 0, 0},
      {"ringing square", Method::Reciprocal, Shape::RingingSquare, 1000.7, 10000, 2, 0, "-", 0, 0},
      {"clipped", Method::Fit, Shape::Sine, 1000, 40000, 0, 0, "clipped", 0, 0},
      // 130 cos(pi 15000 / 44100) = 62: sampled peaks can stay inside a band of 100.
      {"undersampled peak", Method::Reciprocal, Shape::Sine, 15000, 130, 0, 0, "weak", 0, 0},
      // A slow sine lingers in the band: noise of 60 beats 100 there (about 5 x 60 less half a step).
      {"noisy slow sine", Method::Reciprocal, Shape::Sine, 20, 10000, 60, 0, "noise", 200, 350},
      {"noisy slow triangle", Method::Reciprocal, Shape::Triangle, 10.3, 10000, 60, 0, "noise", 200, 350},
      // The fit reads a sine whatever the band; the main window still counts its exits.
      {"noisy slow sine, fitted", Method::Fit, Shape::Sine, 20, 10000, 60, 0, "noise", 200, 350},
      {"noisy slow sine, auto", Method::Auto, Shape::Sine, 20, 10000, 60, 0, "noise", 200, 350},
      // A 1 kHz sine steps 1425 a sample at its crossings: noise of 60 cannot turn it back.
      {"noisy fast sine", Method::Reciprocal, Shape::Sine, 1000, 10000, 60, 0, "-", 0, 0},
      {"noisy fast sine, fitted", Method::Fit, Shape::Sine, 1000, 10000, 60, 0, "-", 0, 0},
      // A square steps across the band at once: the noise must reach from its peaks.
      {"noisy square", Method::Reciprocal, Shape::Square, 1000, 10000, 60, 0, "-", 0, 0},
      {"very noisy square", Method::Reciprocal, Shape::Square, 1000, 10000, 2500, 0, "noise", 101, 20000},
      {"offset", Method::Reciprocal, Shape::Sine, 1000, 1000, 0, 3000, "weak|offset", 0, 0},
      {"silence", Method::Fit, Shape::Sine, 1000, 0, 0, 0, "weak", 0, 0},
      {"noise alone", Method::Fit, Shape::Sine, 1000, 0, 100, 0, "weak", 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    const auto signal = Tones::Make(c.Waveform, Tones::Steady(c.Hz), 44100, c.Amplitude, c.Noise, c.Offset);
    const auto readings = Measure(With(c.Using), signal.Samples);
    ASSERT_EQ(readings.size(), 1u);
    EXPECT_EQ(WarningNames(readings[0].Warnings), c.Expected);
    if (c.Amplitude == 0) {
      EXPECT_FALSE(readings[0].Valid);  // no reading made up from noise
    }
    if (readings[0].Warnings.Has(Warning::NoiseExits)) {
      EXPECT_GT(readings[0].SafeTriggerLevel, c.SafeFrom);
      EXPECT_LT(readings[0].SafeTriggerLevel, c.SafeTo);
    }
    if (readings[0].Warnings.Has(Warning::NoiseExits) && c.Using != Method::Reciprocal) {
      // What the fit sees does not depend on the band: at the level said to be safe, it is.
      GateSettings safe = With(c.Using);
      safe.TriggerLevel = readings[0].SafeTriggerLevel;
      EXPECT_EQ(WarningNames(Measure(safe, signal.Samples).at(0).Warnings), "-");
    }
  }
}

}  // namespace
}  // namespace Tavric
