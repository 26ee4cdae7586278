/*
 * Tests the calibration and prescaler menu handlers by feeding scripted answers to ScriptedDialogs
 * and checking the recorded prompts, message boxes, measurement state and averaging history. An
 * accepted calibration sets the factor to the entered frequency divided by the latest raw
 * frequency and empties the history. A refused entry shows one error box and changes neither the
 * factor nor the history. A zero raw frequency throws CalibrationError instead of showing a box.
 * The last calibration test runs a generated square wave through AnalyseBuffer before and after
 * the entry, showing that the very next reading carries the entered frequency.
 */
#include "settings/Entries.h"

#include <gtest/gtest.h>

#include <cmath>
#include <optional>
#include <vector>

#include "measurement/MeasurementStep.h"
#include "platform/dialogs/ScriptedDialogs.h"

namespace Tavric {
namespace {

// Passed to every handler; the tests expect it back unchanged as the caption of the input dialog.
const std::string Title = "Tavric v1.00";

// A history with entries in it, so that clearing shows.
AveragingState FilledHistory() {
  // A HistoryCount of 4 is not zero, so a handler that empties the history visibly resets it to 0.
  AveragingState averaging;
  averaging.HistoryCount = 4;
  averaging.History[0] = {100.0, 100.0};
  return averaging;
}

// One entry text and the factor it must produce, or nullopt when the handler must refuse it.
struct Outcome {
  std::optional<double> Value;  // nothing: refused
  const char* Text;
};

TEST(CalibrateMenuClick, EntryTextsInBothLocales) {
  const Outcome cases[] = {
      {1.5, "1.5"},
      {1.5, "1,5"},
      {5000, " 5000 "},
      {5000, "\t5000"},
      {5000, "5000."},
      {5000, "5000,"},
      {0.5, ".5"},
      {1234.5, "1234.5"},
      {std::nullopt, "-5000"},    // a sign is not a separator
      {std::nullopt, "+5000"},    //
      {std::nullopt, "1E5"},      // nor is a letter
      {std::nullopt, "12 345"},   // nor a blank between digits
      {std::nullopt, "1.000,5"},  // two separators
      {std::nullopt, "1..5"},     //
      {std::nullopt, ""},         //
      {std::nullopt, "   "},      //
      {std::nullopt, "."},        //
      {std::nullopt, "0"},        //
      {std::nullopt, "0,000"},    //
  };
  // Every text is tried under both separators, and "1.5" and "1,5" give 1.5 either way, so both
  // '.' and ',' are accepted whatever separator is passed.
  for (const char separator : {'.', ','}) {
    for (const Outcome& c : cases) {
      SCOPED_TRACE(testing::Message() << '"' << c.Text << "\" with '" << separator << "'");
      MeasurementState state;
      state.Latest.RawFrequency = 1000.0;
      state.Counting.CalibrationFactor = 0.9;
      AveragingState averaging = FilledHistory();
      ScriptedDialogs dialogs;
      dialogs.AnswerInput(c.Text);
      // A refusal opens a message box, so its OK answer is scripted in advance.
      if (!c.Value) dialogs.AnswerMessage(ModalResult::mrOk);

      CalibrateMenuClick(dialogs, state, averaging, Title, separator);

      ASSERT_EQ(dialogs.Inputs.size(), 1u);
      EXPECT_EQ(dialogs.Inputs[0].Caption, Title);
      EXPECT_EQ(dialogs.Inputs[0].Prompt, "Calibration, enter the exact frequency in Hz : ");
      EXPECT_EQ(dialogs.Inputs[0].InitialText, "");
      if (c.Value) {
        // The raw frequency is 1000, so an entry of 1.5 gives a factor of 1.5 / 1000 = 0.0015.
        EXPECT_DOUBLE_EQ(state.Counting.CalibrationFactor, *c.Value / 1000.0);
        EXPECT_EQ(averaging.HistoryCount, 0);
        EXPECT_TRUE(dialogs.Messages.empty());
      } else {
        // A refusal leaves the factor at its preset 0.9 and the four history entries in place.
        EXPECT_EQ(state.Counting.CalibrationFactor, 0.9);
        EXPECT_EQ(averaging.HistoryCount, 4);
        ASSERT_EQ(dialogs.Messages.size(), 1u);
        EXPECT_EQ(dialogs.Messages[0].Text, "Calibration : entry not valid");
        EXPECT_EQ(dialogs.Messages[0].Type, MsgDlgType::mtError);
        EXPECT_EQ(dialogs.Messages[0].Buttons, MsgDlgButtons::mbOK);
      }
    }
  }
}

TEST(CalibrateMenuClick, CancelAndOutOfRangeFactorChangeNothing) {
  MeasurementState state;
  state.Latest.RawFrequency = 1000.0;
  state.Counting.Prescaler = 1000;
  AveragingState averaging = FilledHistory();
  ScriptedDialogs dialogs;
  // nullopt is the cancelled dialog; it must not show an error box.
  dialogs.AnswerInput(std::nullopt);
  CalibrateMenuClick(dialogs, state, averaging, Title, '.');
  EXPECT_TRUE(dialogs.Messages.empty());

  // 2e14 / 1000 Hz = factor 2e11; times the prescaler 1000 is beyond what the counting holds.
  dialogs.AnswerInput("200000000000000");
  dialogs.AnswerMessage(ModalResult::mrOk);
  CalibrateMenuClick(dialogs, state, averaging, Title, '.');
  ASSERT_EQ(dialogs.Messages.size(), 1u);
  EXPECT_EQ(dialogs.Messages[0].Text,
            "Calibration : entry not valid: the prescaler times the calibration factor must stay below 2E14");

  // Neither the cancel nor the refused entry moves the factor from 1.0, the value a fresh
  // MeasurementState starts with here.
  EXPECT_EQ(state.Counting.CalibrationFactor, 1.0);
  EXPECT_EQ(averaging.HistoryCount, 4);
}

// RawFrequency stays at its default here, and dividing the entry by it is expected to raise
// CalibrationError.
TEST(CalibrateMenuClick, ZeroRawFrequencyThrowsAndChangesNothing) {
  MeasurementState state;
  state.Counting.CalibrationFactor = 1.25;
  AveragingState averaging = FilledHistory();
  ScriptedDialogs dialogs;
  dialogs.AnswerInput("5000");
  try {
    CalibrateMenuClick(dialogs, state, averaging, Title, '.');
    ADD_FAILURE() << "no error raised";
  } catch (const CalibrationError& error) {
    EXPECT_STREQ(error.what(), "Calibration : no frequency measured yet (division by zero)");
  }
  EXPECT_EQ(state.Counting.CalibrationFactor, 1.25);
  EXPECT_EQ(averaging.HistoryCount, 4);
  EXPECT_TRUE(dialogs.Messages.empty());  // the application-wide box shows it, not this handler
}

// A square wave of `hertz` periods in one second of samples: two band exits a period. It starts
// at 0, inside the band, so that its first exit counts too.
std::vector<std::byte> SquareWave(int hertz) {
  // Sample 0 stays zero and each later sample is stored as 16-bit little-endian, low byte first.
  // The sign flips at every multiple of DefaultSampleRate / (2 * hertz), giving 2 * hertz
  // half-periods in the second.
  std::vector<std::byte> bytes(DefaultBufferBytes);
  for (int i = 1; i < AnalysisCapacity; ++i) {
    const int16_t sample = (static_cast<int64_t>(i) * hertz * 2 / DefaultSampleRate) % 2 == 0 ? 8000 : -8000;
    bytes[2 * i] = static_cast<std::byte>(sample & 0xFF);
    bytes[2 * i + 1] = static_cast<std::byte>((sample >> 8) & 0xFF);
  }
  return bytes;
}

TEST(CalibrateMenuClick, NextReadingShowsTheEnteredFrequency) {
  const std::vector<std::byte> signal = SquareWave(500);
  for (const int32_t span : {AveragingOff, AveragingOn}) {
    SCOPED_TRACE(span);
    MeasurementState state;
    AveragingState averaging;
    averaging.AverageSpan = span;
    // The same buffer is fed ten times, and the assertion below expects RawFrequency to be exactly
    // 500 afterwards.
    for (int i = 0; i < 10; ++i) static_cast<void>(AnalyseBuffer(signal.data(), 100, state, averaging, '.'));
    ASSERT_EQ(state.Latest.RawFrequency, 500.0);

    // The reference says 750 Hz: 1000 exits x 1.5 = 1500, halved.
    ScriptedDialogs dialogs;
    // The comma form is accepted under a '.' separator, as the table test requires.
    dialogs.AnswerInput("750,0");
    CalibrateMenuClick(dialogs, state, averaging, Title, '.');
    EXPECT_EQ(averaging.HistoryCount, 0);
    const BufferResult next = AnalyseBuffer(signal.data(), 100, state, averaging, '.');
    // The history was emptied by the calibration, so this first reading after it is not averaged,
    // even with averaging on.
    EXPECT_FALSE(next.Averaged);
    EXPECT_EQ(state.Latest.Frequency, 750.0);
    EXPECT_EQ(next.Reading.Text, "750");
  }
}

// Each case runs from a prescaler of 7 and a history of 4. Entries must be plain positive integers
// that fit int32: a leading blank or '+' is allowed, a trailing blank is not. Prescaler times
// factor must stay below 2E14, so 1e6 x 1e8 = 1e14 passes and 2e6 x 1e8 = 2e14 fails.
TEST(PrescalerMenuClick, EntryTexts) {
  const struct {
    const char* Text;
    std::optional<int32_t> Value;
    double CalibrationFactor = 1.0;
    const char* Refusal = "Prescaler : entry not valid";
  } cases[] = {
      {"100", 100},
      {"7", 7},  // the same ratio again still clears the history
      {"  12", 12},
      {"+12", 12},
      {"2147483647", 2147483647},
      {"0", std::nullopt},
      {"-5", std::nullopt},
      {"", std::nullopt},
      {"abc", std::nullopt},
      {"12 ", std::nullopt},
      {"1.5", std::nullopt},
      {"99999999999", std::nullopt},
      {"1000000", 1000000, 1.0e8},      // 1e14: within the counting
      {"2000000", std::nullopt, 1.0e8,  // 2e14: beyond it, and the box says so
       "Prescaler : entry not valid: the prescaler times the calibration factor must stay below 2E14"},
      {"1", std::nullopt, 1e300,  // a factor no prescaler fits with
       "Prescaler : entry not valid: the prescaler times the calibration factor must stay below 2E14"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Text);
    MeasurementState state;
    state.Counting.Prescaler = 7;
    state.Counting.CalibrationFactor = c.CalibrationFactor;
    AveragingState averaging = FilledHistory();
    ScriptedDialogs dialogs;
    dialogs.AnswerInput(c.Text);
    if (!c.Value) dialogs.AnswerMessage(ModalResult::mrOk);

    PrescalerMenuClick(dialogs, state, averaging, Title);

    ASSERT_EQ(dialogs.Inputs.size(), 1u);
    EXPECT_EQ(dialogs.Inputs[0].Caption, Title);
    EXPECT_EQ(dialogs.Inputs[0].Prompt, "Enter prescaler value : ");
    // The dialog opens with the current prescaler as its text.
    EXPECT_EQ(dialogs.Inputs[0].InitialText, "7");
    if (c.Value) {
      EXPECT_EQ(state.Counting.Prescaler, *c.Value);
      EXPECT_EQ(averaging.HistoryCount, 0);
      EXPECT_TRUE(dialogs.Messages.empty());
    } else {
      EXPECT_EQ(state.Counting.Prescaler, 7);
      EXPECT_EQ(averaging.HistoryCount, 4);
      ASSERT_EQ(dialogs.Messages.size(), 1u);
      EXPECT_EQ(dialogs.Messages[0].Text, c.Refusal);
      EXPECT_EQ(dialogs.Messages[0].Type, MsgDlgType::mtError);
    }
  }
}

TEST(PrescalerMenuClick, CancelChangesNothing) {
  MeasurementState state;
  state.Counting.Prescaler = 7;
  AveragingState averaging = FilledHistory();
  ScriptedDialogs dialogs;
  dialogs.AnswerInput(std::nullopt);
  PrescalerMenuClick(dialogs, state, averaging, Title);
  EXPECT_EQ(state.Counting.Prescaler, 7);
  EXPECT_EQ(averaging.HistoryCount, 4);
  EXPECT_TRUE(dialogs.Messages.empty());
}

}  // namespace
}  // namespace Tavric
