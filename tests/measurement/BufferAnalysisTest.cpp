/*
 * Tests the first stage of the measurement. CountCrossings counts exits from the band from
 * -trigger to +trigger: a sample counts only when it lies strictly beyond an edge and on the other
 * side from the last exit, and the first sample only sets the starting side. ComputeFrequency
 * turns a count into Latest.Frequency and Latest.RawFrequency of a MeasurementState, using
 * Counting.CalibrationFactor and Counting.Prescaler. CountSamples reads 16-bit little-endian
 * bytes, as many as BufferBytes allows, and returns the crossings with the extremes. Most cases
 * sit in tables run in a loop, and each failure is labelled with its name or its inputs.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <initializer_list>
#include <vector>

#include "measurement/BufferAnalysis.h"
#include "measurement/Signals.h"

namespace Tavric {
namespace {

// A one-second buffer that starts with `head` and is 0 after it.
std::vector<int16_t> Buffer(std::initializer_list<int16_t> head) {
  // Every buffer is TestSignals::Rate (44100) samples long, a full second, whatever the head. The
  // head must not be longer than that, or the copy runs past the end.
  std::vector<int16_t> samples(TestSignals::Rate, 0);
  std::copy(head.begin(), head.end(), samples.begin());
  return samples;
}

TEST(CountCrossings, BandExitsFromShortPatterns) {
  struct Case {
    const char* name;
    std::vector<int16_t> samples;
    int32_t trigger;
    int32_t expected;
  };
  // Traced with trigger 100: ±100 lie inside, so in "band edges are inside" only 101 (up) and -101
  // (down) count. In "return into the band changes nothing", 50 does not reset the side, so the
  // second 101 adds nothing. In "one step across the whole band" the jump from -30000 to 30000
  // counts once.
  const Case cases[] = {
      {"silence", Buffer({}), 100, 0},
      {"band edges are inside", Buffer({0, 100, -100, 101, 100, -101}), 100, 2},
      {"first sample never counts", Buffer({101, -101}), 100, 1},
      {"from inside both count", Buffer({0, 101, -101}), 100, 2},
      {"first sample below the band", Buffer({-101, 101}), 100, 1},
      {"return into the band changes nothing", Buffer({0, 101, 50, 101, 0, -101, -50, -101}), 100, 2},
      {"one step across the whole band counts one", Buffer({0, -30000, 30000}), 100, 2},
      {"above the band throughout", std::vector<int16_t>(TestSignals::Rate, 500), 100, 0},
      {"below the band throughout", std::vector<int16_t>(TestSignals::Rate, -500), 100, 0},
      {"extremes of the sample range", Buffer({-32768, 32767, -32768}), 15000, 2},
      {"trigger 15000 ignores 15000", Buffer({0, 15000, -15000, 15001}), 15000, 1},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(CountCrossings(c.samples, c.trigger), c.expected) << c.name;
  }
}

TEST(CountCrossings, KnownSignals) {
  struct Case {
    const char* name;
    std::vector<int16_t> samples;
    int32_t trigger;
    int32_t expected;
  };
  const Case cases[] = {
      {"1 kHz sine", TestSignals::Sine(1000, 10000), 1000, 2000},
      {"440 Hz sine", TestSignals::Sine(440, 10000), 1000, 880},
      {"10 Hz sine", TestSignals::Sine(10, 20000), 100, 20},
      {"20 kHz sine", TestSignals::Sine(20000, 20000), 1000, 40000},
      // Starts above the band, so the first half period brings no exit.
      {"1 kHz square", TestSignals::Square(1000, 8000), 1000, 1999},
      {"sine too small for the band", TestSignals::Sine(1000, 999), 1000, 0},
      {"noise inside the band", TestSignals::Noise(1000), 1000, 0},
      {"alternating +-20000", TestSignals::Alternating(20000), 1, 44099},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(CountCrossings(c.samples, c.trigger), c.expected) << c.name;
  }
}

TEST(CountCrossings, EmptyAndSingleSampleCountNothing) {
  // With no sample after the first, nothing can be counted.
  EXPECT_EQ(CountCrossings({}, 100), 0);
  const int16_t one[] = {30000};
  EXPECT_EQ(CountCrossings(one, 100), 0);
}

TEST(ComputeFrequency, CountCalibrationAndPrescaler) {
  struct Case {
    int32_t count;
    double calibration;
    int32_t prescaler;
    double frequency;
    double raw;
  };
  // Frequency rounds count·calibration to a whole count, then multiplies by the prescaler and
  // halves. For {5, 1.5, 1}, 7.5 goes to 8, which gives 4.0. For {2000, 1.0006, 64}, 2001.2 goes
  // to 2001, which gives 64032. RawFrequency leaves out calibration: 5·1/2 = 2.5. 48696·44099 =
  // 2147444904 still fits in 32 bits. With prescaler 48697 it would not.
  const Case cases[] = {
      {0, 1.0, 1, 0.0, 0.0},
      {2000, 1.0, 1, 1000.0, 1000.0},
      {880, 1.0, 1, 440.0, 440.0},
      {1000, 1.0, 100, 50000.0, 50000.0},
      {44099, 1.0, 1, 22049.5, 22049.5},
      // Halves of the calibrated count go to the even neighbour.
      {3, 1.5, 1, 2.0, 1.5},
      {5, 1.5, 1, 4.0, 2.5},
      {2000, 1.0, 1000, 1000000.0, 1000000.0},
      // Calibration moves the reading in whole counts of the prescaler.
      {2000, 1.0001, 64, 64.0 * 2000 / 2, 64000.0},
      {2000, 1.0006, 64, 64.0 * 2001 / 2, 64000.0},
      // Largest count with the largest prescaler whose 32-bit product would still fit, and beyond.
      {44099, 1.0, 48696, 48696.0 * 44099 / 2, 48696.0 * 44099 / 2},
      {44099, 1.0, 2147483647, 2147483647.0 * 44099 / 2, 2147483647.0 * 44099 / 2},
      // A prescaler below 1 only comes from a damaged settings file; it counts as 1.
      {2000, 1.0, 0, 1000.0, 1000.0},
      {2000, 1.0, -5, 1000.0, 1000.0},
  };
  for (const Case& c : cases) {
    // A fresh state for each case, so no setting carries over from the case before.
    MeasurementState state;
    state.Counting.CalibrationFactor = c.calibration;
    state.Counting.Prescaler = c.prescaler;
    ComputeFrequency(c.count, state);
    EXPECT_EQ(state.Latest.Frequency, c.frequency)
        << c.count << " x " << c.calibration << " x " << c.prescaler;
    EXPECT_EQ(state.Latest.RawFrequency, c.raw) << c.count << " x " << c.calibration << " x " << c.prescaler;
  }
}

// 44099·1e15 alone already lies beyond the 64-bit integer range of about 9.2e18. The test still
// asks for a frequency within a relative 1e-12. The raw value ignores calibration, so it stays
// exact.
TEST(ComputeFrequency, ProductsBeyondSixtyFourBitsStayNearTheTrueValue) {
  MeasurementState state;
  state.Counting.Prescaler = 2147483647;
  state.Counting.CalibrationFactor = 1e15;
  ComputeFrequency(44099, state);
  const double expected = 2147483647.0 * 44099 * 1e15 / 2;
  EXPECT_NEAR(state.Latest.Frequency, expected, expected * 1e-12);
  EXPECT_EQ(state.Latest.RawFrequency, 2147483647.0 * 44099 / 2);
}

TEST(CountSamples, LittleEndianSamplesTheirExtremesAndExits) {
  MeasurementState state;
  // The default state analyses the whole DefaultBufferBytes, so the last two bytes are read.
  std::vector<std::byte> bytes(DefaultBufferBytes, std::byte{0});
  const uint8_t head[] = {0x34, 0x12, 0x00, 0x80, 0xFF, 0x7F, 0xFF, 0xFF};  // 0x1234, -32768, 32767, -1
  std::memcpy(bytes.data(), head, sizeof head);
  bytes[bytes.size() - 2] = std::byte{0x9C};  // -100 as the last sample: the extremes reach the end
  bytes[bytes.size() - 1] = std::byte{0xFF};
  // Trigger 99 puts -100 just beyond the lower edge. The first sample, 0x1234, is above the band
  // but only sets the starting side.
  const SampleCount count = CountSamples(bytes.data(), 99, state);
  EXPECT_EQ(count.Range.MinSample, -32768);
  EXPECT_EQ(count.Range.MaxSample, 32767);
  EXPECT_EQ(count.CrossingCount, 3);  // below, above, and below again at the end
}

TEST(CountSamples, ExtremesStartAtZero) {
  MeasurementState state;
  for (int16_t level : {int16_t{500}, int16_t{-500}}) {
    const std::vector<int16_t> samples(TestSignals::Rate, level);
    const SampleCount count = CountSamples(reinterpret_cast<const std::byte*>(samples.data()), 100, state);
    // Extremes start at 0, so a buffer all at 500 reports 0 as its minimum, not 500.
    EXPECT_EQ(count.Range.MinSample, level < 0 ? level : 0);
    EXPECT_EQ(count.Range.MaxSample, level > 0 ? level : 0);
    EXPECT_EQ(count.CrossingCount, 0);
  }
}

TEST(CountSamples, BufferSizeBoundsTheCount) {
  MeasurementState state;
  // Eight bytes allow four samples, so 30000 and -30000 are never read. With trigger 1, sample 1
  // lies inside, and -2, 3 and -4 give the three exits.
  state.BufferBytes = 8;
  const int16_t samples[] = {1, -2, 3, -4, 30000, -30000};
  const SampleCount count = CountSamples(reinterpret_cast<const std::byte*>(samples), 1, state);
  EXPECT_EQ(AnalysisSampleCount(state), 4);
  EXPECT_EQ(count.Range.MinSample, -4);
  EXPECT_EQ(count.Range.MaxSample, 3);
  EXPECT_EQ(count.CrossingCount, 3);  // the first sample lies inside the band

  // A negative size gives no samples, so the null pointer is never read and both extremes stay 0.
  state.BufferBytes = -2;
  EXPECT_EQ(AnalysisSampleCount(state), 0);
  EXPECT_EQ(CountSamples(nullptr, 1, state).Range.MaxSample, 0);
  // A size beyond the capacity is cut to AnalysisCapacity samples.
  state.BufferBytes = 4 * DefaultBufferBytes;
  EXPECT_EQ(AnalysisSampleCount(state), AnalysisCapacity);
}

}  // namespace
}  // namespace Tavric
