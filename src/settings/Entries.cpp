/*
 * Handles the Prescaler and Calibrate menu commands. Each command asks for one line through the
 * dialogs and checks it, and a rejected value gets an error box. Only when every check passes does
 * it store the new value in the counting settings and clear the averaging history. Calibration
 * turns the entered exact frequency into a factor by dividing it by the latest raw measured
 * frequency.
 */
#include "settings/Entries.h"

#include "measurement/Averaging.h"
#include "measurement/CountingLimits.h"
#include "platform/numbers/Numbers.h"

namespace Tavric {

namespace {

bool IsBlank(char c) {
  return c == ' ' || c == '\t';
}

void ShowError(Dialogs& dialogs, const std::string& text) {
  static_cast<void>(dialogs.MessageDlg(text, MsgDlgType::mtError, MsgDlgButtons::mbOK));
}

// The entry was a number, but one that would take the counting past its range.
std::string OutOfRangeText(const char* invalidText) {
  return std::string(invalidText) + ": " + CountingRangeText;
}

}  // namespace

std::optional<double> ParseCalibrationEntry(std::string_view text, char decimalSeparator) {
  while (!text.empty() && IsBlank(text.front())) text.remove_prefix(1);
  while (!text.empty() && IsBlank(text.back())) text.remove_suffix(1);
  std::string number(text);
  // Each '.' or ',' becomes decimalSeparator, so "1.5" and "1,5" reach TextToFloat as the same
  // text; how many separators it accepts is left to TextToFloat.
  for (char& c : number) {
    if (c == '.' || c == ',') {
      c = decimalSeparator;
    } else if (c < '0' || c > '9') {
      return std::nullopt;  // a sign, a letter or a blank between digits
    }
  }
  return TextToFloat(number, decimalSeparator);
}

void PrescalerMenuClick(Dialogs& dialogs, MeasurementState& state, AveragingState& averaging,
                        const std::string& appTitle) {
  // The entry opens holding the current prescaler, so OK without editing stores the same value
  // again and still clears the history.
  std::string entry = std::to_string(state.Counting.Prescaler);
  if (!dialogs.InputQuery(appTitle, PrescalerPrompt, entry)) return;
  // A text that does not convert becomes 0, which is then judged by PrescalerValid like any other
  // value.
  const int32_t value = TextToInt(entry).value_or(0);
  if (!PrescalerValid(value)) {
    ShowError(dialogs, PrescalerInvalidText);
    return;
  }
  if (!WithinCountingRange(value, state.Counting.CalibrationFactor)) {
    ShowError(dialogs, OutOfRangeText(PrescalerInvalidText));
    return;
  }
  state.Counting.Prescaler = value;
  ClearHistory(averaging);
}

void CalibrateMenuClick(Dialogs& dialogs, MeasurementState& state, AveragingState& averaging,
                        const std::string& appTitle, char decimalSeparator) {
  std::string entry;
  if (!dialogs.InputQuery(appTitle, CalibrationPrompt, entry)) return;
  // An unparsable entry becomes 0.0 and is judged by CalibrationFactorValid like any other value.
  const double value = ParseCalibrationEntry(entry, decimalSeparator).value_or(0.0);
  if (!CalibrationFactorValid(value)) {
    ShowError(dialogs, CalibrationInvalidText);
    return;
  }
  // Read now: buffers analysed while the entry was open have changed it.
  const double rawFrequency = state.Latest.RawFrequency;
  if (rawFrequency == 0) throw CalibrationError(CalibrationNoFrequencyText);
  // Example: an entered 10000000 Hz against a measured raw 9999500 Hz gives a factor of 10000000 /
  // 9999500, about 1.00005.
  const double factor = value / rawFrequency;
  // The new factor is checked against the current prescaler, just as a new prescaler is checked
  // against the current factor, so neither command stores a pair outside the counting range.
  if (!WithinCountingRange(state.Counting.Prescaler, factor)) {
    ShowError(dialogs, OutOfRangeText(CalibrationInvalidText));
    return;
  }
  state.Counting.CalibrationFactor = factor;
  ClearHistory(averaging);
}

}  // namespace Tavric
