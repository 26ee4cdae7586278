/*
 * AnalyseBuffer runs the whole step for one buffer. It counts crossings and extremes, puts the
 * frequency in state.Latest, derives the level, adds an entry to the averaging history, and
 * formats the reading with the given decimal separator. Each test runs twice, once with '.' and
 * once with ','. The fixture's state and averaging are fresh for each test but carry over between
 * calls within one test, which the averaging tests rely on.
 */
#include <gtest/gtest.h>

#include <vector>

#include "measurement/Averaging.h"
#include "measurement/MeasurementStep.h"
#include "measurement/Signals.h"

namespace Tavric {
namespace {

// The pointer is valid only while the vector lives. A temporary passed straight into AnalyseBuffer
// lasts until the end of that call's statement.
const std::byte* Bytes(const std::vector<int16_t>& samples) {
  return reinterpret_cast<const std::byte*>(samples.data());
}

class MeasurementStepTest : public testing::TestWithParam<char> {
 protected:
  MeasurementState state;
  AveragingState averaging;
};
INSTANTIATE_TEST_SUITE_P(PointAndComma, MeasurementStepTest, testing::Values('.', ','),
                         [](const auto& info) { return info.param == '.' ? "Point" : "Comma"; });

TEST_P(MeasurementStepTest, SineGivesReadingLevelAndHistory) {
  const char sep = GetParam();
  const BufferResult result =
      AnalyseBuffer(Bytes(TestSignals::Sine(1000, 10000)), 1000, state, averaging, sep);
  EXPECT_EQ(result.CrossingCount, 2000);
  EXPECT_EQ(result.Range.MaxSample, 10000);
  EXPECT_EQ(result.Range.MinSample, -10000);
  // The progress equals the sine's peak of 10000, which lies in the green band.
  EXPECT_EQ(result.Level.Progress, 10000);
  EXPECT_EQ(result.Level.Colors.ForeColor, 0x00FF00u);  // the green band
  EXPECT_FALSE(result.Averaged);
  EXPECT_EQ(result.Reading.Text, std::string("1") + sep + "000");
  EXPECT_EQ(result.Reading.UnitPrefix, 'k');
  EXPECT_EQ(averaging.HistoryCount, 1);
  EXPECT_EQ(averaging.History[0].Frequency, 1000.0);
}

TEST_P(MeasurementStepTest, PrescalerAndCalibrationReachTheReading) {
  state.Counting.Prescaler = 100;
  state.Counting.CalibrationFactor = 1.001;
  const BufferResult result =
      AnalyseBuffer(Bytes(TestSignals::Sine(500, 10000)), 1000, state, averaging, GetParam());
  // A 500 Hz sine gives 1000 crossings. Raw is 1000·100/2 = 50000. The calibrated count 1001 gives
  // 1001·100/2 = 50050.
  EXPECT_EQ(result.CrossingCount, 1000);
  EXPECT_EQ(state.Latest.RawFrequency, 50000.0);
  EXPECT_EQ(state.Latest.Frequency, 50050.0);
  // 50.05 kHz with one decimal: the half that binary cannot hold still rounds up.
  EXPECT_EQ(result.Reading.Text, std::string("50") + GetParam() + "1");
  EXPECT_EQ(result.Reading.UnitPrefix, 'k');
}

TEST_P(MeasurementStepTest, TenthBufferWithAveragingOnIsAMeanWithOneMoreDecimal) {
  averaging.AverageSpan = AveragingOn;
  const auto low = TestSignals::Alternating(20000);
  const auto high = TestSignals::Sine(22050, 0);  // silence
  BufferResult result;
  for (int i = 0; i < 10; ++i) {
    // Even buffers give 44099 exits with trigger 1, which is 22049.5 Hz. Odd buffers give 0. Only
    // the tenth call reports an average.
    result = AnalyseBuffer(Bytes(i % 2 == 0 ? low : high), 1, state, averaging, GetParam());
    EXPECT_EQ(result.Averaged, i == 9) << "buffer " << i + 1;
  }
  // Five buffers of 22049.5 Hz and five of silence.
  EXPECT_EQ(state.Latest.Frequency, 11024.75);
  // The mean is shown as 11.0248 kHz, with four decimals against the three of a single kHz
  // reading.
  EXPECT_EQ(result.Reading.Text, std::string("11") + GetParam() + "0248");
}

// A card whose clock runs 200 ppm slow reads 15003 Hz for 15000: the scale from its reference
// reaches the history, the mean and the raw frequency a calibration divides by.
TEST_P(MeasurementStepTest, TheClockScaleReachesTheHistoryTheAverageAndTheRawFrequency) {
  averaging.AverageSpan = AveragingOn;
  // 15003 = 3·5001, so 15003·5000/5001 is exactly 15000.
  const double scale = 5000.0 / 5001.0;
  BufferResult result;
  for (int i = 0; i < 10; ++i)
    result = AnalyseBuffer(Bytes(TestSignals::Sine(15003, 10000)), 1000, state, averaging, GetParam(), scale);
  // The history stores the frequency already scaled, not the 15003 the card counted.
  EXPECT_EQ(averaging.History[9].Frequency, 15003 * scale);
  EXPECT_NEAR(state.Latest.Frequency, 15000, 1e-9);
  EXPECT_NEAR(state.Latest.RawFrequency, 15000, 1e-9);
  EXPECT_EQ(result.Reading.Text, std::string("15") + GetParam() + "0000");
}

TEST_P(MeasurementStepTest, EachBufferCountsOnlyItsOwnExits) {
  // A 1 kHz sine cut in two at an arbitrary sample: the second buffer starts mid-period.
  const auto sine = TestSignals::Sine(1000, 10000, 2 * TestSignals::Rate);
  // The first buffer starts 30 samples into the sine. The second takes the remaining 44070
  // samples, which are zero-padded to a full buffer.
  const std::vector<int16_t> first(sine.begin() + 30, sine.begin() + 30 + TestSignals::Rate);
  const std::vector<int16_t> second(sine.begin() + 30 + TestSignals::Rate, sine.end());
  const int32_t a = AnalyseBuffer(Bytes(first), 1000, state, averaging, GetParam()).CrossingCount;
  std::vector<int16_t> padded = second;
  padded.resize(TestSignals::Rate, 0);
  const int32_t b = AnalyseBuffer(Bytes(padded), 1000, state, averaging, GetParam()).CrossingCount;
  EXPECT_EQ(a, CountCrossings(first, 1000));
  // Each buffer must count as if alone, with no side carried over from the buffer before.
  EXPECT_EQ(b, CountCrossings(padded, 1000));
  EXPECT_EQ(averaging.HistoryCount, 2);
}

}  // namespace
}  // namespace Tavric
