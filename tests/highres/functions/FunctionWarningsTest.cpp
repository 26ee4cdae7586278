// What each function says about a signal it cannot measure honestly.

#include <gtest/gtest.h>

#include <vector>

#include "Pulses.h"
#include "highres/Tones.h"
#include "highres/functions/FunctionAnalyser.h"

namespace Tavric {
namespace {

struct Collected : FunctionSink {
  std::vector<FunctionReading> Readings;
  void Add(const FunctionReading& reading) override { Readings.push_back(reading); }
};

std::vector<FunctionReading> Analyse(CounterFunction function, const std::vector<double>& a,
                                     const std::vector<double>& b = {}) {
  FunctionSettings settings;
  settings.Function = function;
  settings.TriggerLevel = 2000;
  FunctionAnalyser analyser(settings);
  Collected sink;
  analyser.Feed(a, b, 0, sink);
  return sink.Readings;
}

std::vector<double> Sine(double hz, double amplitude, uint32_t seed = 1) {
  return Tones::Make(Tones::Shape::Sine, Tones::Steady(hz), 2 * 44100, amplitude, 10, 0, seed).Samples;
}

TEST(FunctionWarningsTest, PhaseOfTwoFrequenciesHasNoCommonFrequency) {
  for (const FunctionReading& reading :
       Analyse(CounterFunction::Phase, Sine(1000, 16000), Sine(1000.5, 16000, 2)))
    EXPECT_TRUE(reading.Flags.Has(FunctionFlag::NoCommonFrequency));
  for (const FunctionReading& reading :
       Analyse(CounterFunction::Phase, Sine(1000, 16000), Sine(1000, 9000, 2)))
    EXPECT_FALSE(reading.Flags.Has(FunctionFlag::NoCommonFrequency));
}

// Edges of B on top of A's: the next edge of B comes at about 0 or a whole period, by the noise.
// An edge's time noise here is its noise over its slope: 300 / 2280 per sample, 3 us.
TEST(FunctionWarningsTest, AnIntervalBetweenCoincidingEdgesIsFlagged) {
  const auto delayed = [](double cycles, uint32_t seed) {
    return Tones::Make(Tones::Shape::Sine, Tones::Steady(1000, -cycles), 2 * 44100, 16000, 300, 0, seed)
        .Samples;
  };
  const std::vector<double> a = delayed(0, 1);
  for (const double cycles : {0.0, 0.002, 0.998}) {  // B's edge on, 2 us after and 2 us before A's
    SCOPED_TRACE(cycles);
    for (const FunctionReading& reading : Analyse(CounterFunction::Interval, a, delayed(cycles, 2)))
      EXPECT_TRUE(reading.Flags.Has(FunctionFlag::Coinciding));
  }
  for (const double cycles : {0.05, 0.25, 0.95}) {  // 50, 250 and 950 us: the next edge is plain
    SCOPED_TRACE(cycles);
    for (const FunctionReading& reading : Analyse(CounterFunction::Interval, a, delayed(cycles, 2))) {
      EXPECT_FALSE(reading.Flags.Has(FunctionFlag::Coinciding));
      EXPECT_NEAR(reading.Value, cycles * 1e-3, 4 * reading.Uncertainty);
    }
  }
}

// A channel that never leaves the band gives no reading, whichever it is, and so does a
// missing one.
TEST(FunctionWarningsTest, OneSilentChannelGivesNoReading) {
  const std::vector<double> tone = Sine(1000, 16000), quiet = Sine(1000, 500);
  for (const CounterFunction function :
       {CounterFunction::Ratio, CounterFunction::Phase, CounterFunction::Interval}) {
    SCOPED_TRACE(ToString(function));
    for (const bool silentA : {false, true}) {
      const auto readings = silentA ? Analyse(function, quiet, tone) : Analyse(function, tone, quiet);
      ASSERT_EQ(readings.size(), 2u);
      EXPECT_TRUE(readings[0].Flags.Has(FunctionFlag::Silent));
      EXPECT_FALSE(readings[0].Valid);
    }
    // Fed no second channel at all.
    EXPECT_TRUE(Analyse(function, tone).at(0).Flags.Has(FunctionFlag::Silent));
  }
  const auto duty = Analyse(CounterFunction::Duty, quiet);
  EXPECT_TRUE(duty.at(0).Flags.Has(FunctionFlag::Silent));
  EXPECT_FALSE(Analyse(CounterFunction::Duty, tone).at(0).Flags.Has(FunctionFlag::Silent));
}

TEST(FunctionWarningsTest, DutyCycleWhoseEdgesRingIsFlagged) {
  Pulses::Train train;
  train.Hz = 500;
  train.Duty = 0.3;
  train.Delay = 10;
  train.Count = 2 * 44100;
  const auto clean = Analyse(CounterFunction::Duty, Pulses::Make(train));
  train.RingEvery = 1;
  const auto ringing = Analyse(CounterFunction::Duty, Pulses::Make(train));
  ASSERT_EQ(clean.size(), 2u);
  ASSERT_EQ(ringing.size(), 2u);
  EXPECT_FALSE(clean[0].Flags.Has(FunctionFlag::Ringing));
  EXPECT_TRUE(ringing[0].Flags.Has(FunctionFlag::Ringing));
  // Every rising edge rang; the run's last waits for samples after its end that never come.
  EXPECT_EQ(ringing[0].Doubtful + ringing[1].Doubtful, 999);
}

// A pulse too short to reach the level leaves no edge; one within two samples is flagged.
TEST(FunctionWarningsTest, PulsesTooShortToTimeAreFlagged) {
  Pulses::Train train;
  train.Hz = 1000;
  train.Count = 44100;
  train.Duty = 0.01;  // 0.44 samples: it never reaches the middle
  EXPECT_TRUE(
      Analyse(CounterFunction::WidthPositive, Pulses::Make(train)).at(0).Flags.Has(FunctionFlag::FewEdges));
  train.Duty = 0.04;  // 1.8 samples
  train.EdgeSigma = 0.5;
  EXPECT_TRUE(
      Analyse(CounterFunction::WidthPositive, Pulses::Make(train)).at(0).Flags.Has(FunctionFlag::Narrow));
}

}  // namespace
}  // namespace Tavric
