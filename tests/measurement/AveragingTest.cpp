/*
 * Checks the rolling mean kept by AddToHistory. Each buffer's Frequency and RawFrequency enter a
 * ten-entry history whether averaging is on or off. Once the history is full and AverageSpan is
 * AveragingOn, both values in state.Latest are replaced by the mean of the last ten. The fixture
 * clears the history first, so each test starts empty.
 */
#include <gtest/gtest.h>

#include <vector>

#include "measurement/Averaging.h"

namespace Tavric {
namespace {

class AveragingTest : public testing::Test {
 protected:
  AveragingTest() { ClearHistory(averaging); }

  // Enters one buffer's pair and gives whether the result is a mean.
  bool Enter(double frequency, double rawFrequency) {
    // AddToHistory reads the pair from state.Latest and may overwrite it in place, so tests check
    // state.Latest afterwards.
    state.Latest.Frequency = frequency;
    state.Latest.RawFrequency = rawFrequency;
    return AddToHistory(averaging, state);
  }
  bool Enter(double frequency) { return Enter(frequency, frequency); }

  MeasurementState state;
  AveragingState averaging;
};

TEST_F(AveragingTest, FirstNineAreSingleValuesAndTheTenthIsTheMean) {
  averaging.AverageSpan = AveragingOn;
  for (int i = 0; i < 9; ++i) {
    const double value = (i % 2 == 0) ? 1000.0 : 1000.5;
    EXPECT_FALSE(Enter(value)) << "buffer " << i + 1;
    EXPECT_EQ(state.Latest.Frequency, value);
  }
  EXPECT_TRUE(Enter(1000.5));
  // Five 1000.0 and five 1000.5 entries sum to 10002.5, a mean of 1000.25.
  EXPECT_EQ(state.Latest.Frequency, 1000.25);
  EXPECT_EQ(state.Latest.RawFrequency, 1000.25);
}

TEST_F(AveragingTest, TheMeanMovesWithEachBufferAndEntriesKeepSingleValues) {
  averaging.AverageSpan = AveragingOn;
  for (int i = 1; i <= 11; ++i) Enter(i * 10.0);
  EXPECT_EQ(state.Latest.Frequency, 65.0);  // buffers 2 to 11
  EXPECT_EQ(averaging.HistoryCount, HistoryLength);
  EXPECT_EQ(averaging.History.front().Frequency, 20.0);
  EXPECT_EQ(averaging.History.back().Frequency, 110.0);
}

TEST_F(AveragingTest, MeanIsSummedInOrderAsDoubles) {
  averaging.AverageSpan = AveragingOn;
  for (int i = 0; i < 9; ++i) Enter(1000.0);
  Enter(999.5);
  // Nine 1000.0 and 999.5 sum to 9999.5, so the mean is 999.95; the exact equality holds only if
  // the sum runs in order in doubles.
  EXPECT_EQ(state.Latest.Frequency, 999.95);
}

TEST_F(AveragingTest, MeanReplacesRawFrequencyToo) {
  averaging.AverageSpan = AveragingOn;
  for (int i = 0; i < 10; ++i) Enter(1000.0 + i, 900.0 + 2 * i);
  EXPECT_EQ(state.Latest.Frequency, 1004.5);
  EXPECT_EQ(state.Latest.RawFrequency, 909.0);
}

TEST_F(AveragingTest, SwitchingOnLateAveragesBuffersTakenWhileOff) {
  for (int i = 1; i <= 25; ++i) EXPECT_FALSE(Enter(i));
  averaging.AverageSpan = AveragingOn;
  EXPECT_TRUE(Enter(26));
  // History filled while averaging was off still counts: (17 + 26) / 2 = 21.5.
  EXPECT_EQ(state.Latest.Frequency, 21.5);  // buffers 17 to 26
}

TEST_F(AveragingTest, SwitchingOffGivesTheOwnValueAndTheHistoryGoesOnFilling) {
  averaging.AverageSpan = AveragingOn;
  for (int i = 0; i < 12; ++i) Enter(100.0);
  averaging.AverageSpan = AveragingOff;
  EXPECT_FALSE(Enter(300.0));
  EXPECT_EQ(state.Latest.Frequency, 300.0);
  averaging.AverageSpan = AveragingOn;
  EXPECT_TRUE(Enter(300.0));
  // The last ten are eight 100s and two 300s, 1400 / 10 = 140.
  EXPECT_EQ(state.Latest.Frequency, 140.0);
}

TEST_F(AveragingTest, ClearEmptiesTheHistorySoNineSingleValuesFollow) {
  averaging.AverageSpan = AveragingOn;
  for (int i = 0; i < 30; ++i) Enter(500.0);
  ClearHistory(averaging);
  EXPECT_EQ(averaging.HistoryCount, 0);
  for (const HistoryEntry& entry : averaging.History) {
    EXPECT_EQ(entry.Frequency, 0.0);
    EXPECT_EQ(entry.RawFrequency, 0.0);
  }
  for (int i = 0; i < 9; ++i) EXPECT_FALSE(Enter(700.0));
  EXPECT_TRUE(Enter(800.0));
  // Nine 700s and one 800 give 7100 / 10 = 710.
  EXPECT_EQ(state.Latest.Frequency, 710.0);
}

}  // namespace
}  // namespace Tavric
